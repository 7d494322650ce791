#include "FFPlayer.h"

#include <mutex>
#include <vector>

#include "FFLogger.h"
#include "player/AudioOutput.h"
#include "player/PlaybackSession.h"

namespace media {

namespace {

// The newest position of one opened file with the seek id of its timeline, and whether a delivery of it is
// already queued: the player's threads post at most one position event at a time, so a busy user interface gets
// the latest value, never a backlog.
struct TPositionChannel {
  void Store(int64_t pos, unsigned seekId) {
    std::lock_guard<std::mutex> lock(mutex);
    latest = pos;
    latestSeekId = seekId;
  }
  int64_t Load(unsigned* seekId = nullptr) {
    std::lock_guard<std::mutex> lock(mutex);
    if (seekId) *seekId = latestSeekId;
    return latest;
  }
  std::mutex mutex;
  int64_t latest = 0;
  unsigned latestSeekId = 0;
  std::atomic<bool> posted{false};
};

}  // namespace

struct TFFPlayer::Impl {
  explicit Impl(IDispatcher& disp) : dispatcher(disp) {}

  IDispatcher& dispatcher;
  // Posted events hold a weak reference: once the player is gone they find it expired and do nothing.
  std::shared_ptr<int> alive = std::make_shared<int>(0);
  std::unique_ptr<player::TPlaybackSession> session;
  std::shared_ptr<TPositionChannel> channel;
  // Sessions stopped without waiting; joined by the next Open, Stop or the destructor.
  std::vector<std::unique_ptr<player::TPlaybackSession>> retired;
  IVideoSurface* surface = nullptr;
  TPlayState state = psStop;
  int64_t duration = 0;
  std::string infoText;
  std::string lastError;
  TPlayerStats lastStats;
  unsigned generation = 0;  // counts opened files
  unsigned seeks = 0;       // seeks asked for on the opened file: the id of the newest one
};

TFFPlayer::TFFPlayer(IDispatcher& dispatcher) : d(std::make_unique<Impl>(dispatcher)) {}

TFFPlayer::~TFFPlayer() {
  d->alive.reset();
  Stop(true);
}

bool TFFPlayer::AVLibLoaded() { return media::AVLibLoaded(); }

bool TFFPlayer::LoadAVLib(const std::string& dir) {
  std::string error;
  if (!media::LoadAVLib(dir, &error)) {
    d->lastError = error;
    return false;
  }
  std::string why;
  if (!player::EnsureSdlAudio(&why)) LogMessage(llWarning, "Player: no sound (" + why + "), playing on the system clock");
  return true;
}

bool TFFPlayer::Open(const std::string& file, IVideoSurface* surface, bool paused) {
  Stop(true);
  d->lastError.clear();
  if (!media::AVLibLoaded()) {
    d->lastError = "The media libraries are not loaded";
    return false;
  }

  auto channel = std::make_shared<TPositionChannel>();
  std::weak_ptr<int> alive = d->alive;
  IDispatcher* dispatcher = &d->dispatcher;
  // Reports of a timeline older than the newest seek are dropped: once the user has asked for a place, only
  // that place and what plays on from it are reported.
  auto report = [this, channel, alive, dispatcher](int64_t pos, unsigned seekId) {
    channel->Store(pos, seekId);
    if (channel->posted.exchange(true)) return;
    dispatcher->post([this, channel, alive] {
      channel->posted.store(false);
      if (alive.expired() || d->channel != channel) return;  // the player is gone, or this file was closed
      unsigned seekId = 0;
      const int64_t pos = channel->Load(&seekId);
      if (seekId != d->seeks) return;
      auto handler = OnPosition;  // the handler may detach or stop the player
      if (handler) handler(pos);
    });
  };
  auto ended = [this, channel, alive, dispatcher](unsigned seekId) {
    dispatcher->post([this, channel, alive, seekId] {
      if (alive.expired() || d->channel != channel || seekId != d->seeks) return;
      if (!d->session || !d->session->Ended()) return;  // a seek has started the file again
      auto handler = OnEnd;
      if (handler) handler();
    });
  };
  player::TLiveSettings settings{AspectRatio, ScreenWidth, ScreenHeight, AudioVolume, Mute};
  auto session = std::make_unique<player::TPlaybackSession>(settings, surface, report, ended);
  std::string error;
  if (!session->Open(file, &error)) {
    d->lastError = error;
    return false;
  }

  d->duration = session->Duration();
  d->infoText = session->InfoText();
  d->surface = surface;
  d->channel = channel;
  d->state = paused ? psPause : psPlay;
  d->seeks = 0;
  d->lastStats = TPlayerStats();
  const bool hasVideo = session->HasVideo();
  const int width = session->VideoWidth();
  const int height = session->VideoHeight();
  player::TPlaybackSession* opened = session.get();
  const unsigned generation = ++d->generation;
  d->session = std::move(session);

  if (OnFileOpen) {
    int screenWidth = ScreenWidth.load();
    int screenHeight = ScreenHeight.load();
    auto handler = OnFileOpen;
    handler(d->duration, width, height, screenWidth, screenHeight);
    ScreenWidth.store(screenWidth);
    ScreenHeight.store(screenHeight);
    if (d->generation != generation || !d->session) return true;  // the handler closed or replaced the file; nothing to start
  }
  if (surface && !hasVideo) surface->Clear();
  opened->Start(paused);
  return true;
}

void TFFPlayer::Stop(bool wait) {
  if (d->session) {
    d->lastStats = d->session->Stats();
    d->session->Abort();
    d->retired.push_back(std::move(d->session));
  }
  d->channel.reset();
  d->duration = 0;
  d->infoText.clear();
  if (d->state != psStop) d->state = psStop;
  if (!wait) return;
  const bool hadSessions = !d->retired.empty();
  d->retired.clear();  // each session joins its threads as it goes
  if (hadSessions && d->surface) d->surface->Clear();
  d->surface = nullptr;
}

void TFFPlayer::TogglePause() {
  if (!d->session || d->session->Ended()) return;
  const bool pause = d->state != psPause;
  d->session->SetPaused(pause);
  d->state = pause ? psPause : psResume;
}

void TFFPlayer::Seek(int64_t us) {
  if (!d->session) return;
  ++d->seeks;
  d->session->Seek(us, d->seeks);
}

int64_t TFFPlayer::Position() { return d->channel ? d->channel->Load() : 0; }

int64_t TFFPlayer::Duration() { return d->duration; }

TPlayState TFFPlayer::State() {
  if (d->session && d->session->Ended()) return psEnd;
  return d->state;
}

bool TFFPlayer::CurrentFrame(TBitmap& bmp) {
  if (!d->session) {
    bmp = TBitmap();
    return false;
  }
  return d->session->CurrentFrame(bmp);
}

std::string TFFPlayer::FileInfoText() { return d->infoText; }

std::string TFFPlayer::LastErrMsg() { return d->lastError; }

TPlayerStats TFFPlayer::Stats() { return d->session ? d->session->Stats() : d->lastStats; }

void TFFPlayer::DetachEvents() {
  OnFileOpen = nullptr;
  OnPosition = nullptr;
  OnEnd = nullptr;
}

}  // namespace media
