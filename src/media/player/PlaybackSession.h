// One opened file of a player and the threads that play it.
//
// Reading thread: demuxes into one packet queue per stream, carries out seeks (new timeline, queues flushed) and,
// for media without video, reports the clock as the position. Video thread: decodes, drops pictures up to a seek
// target, waits for each picture's time on the clock, presents it. Audio thread: decodes, resamples to what the
// device takes, drops samples up to a seek target, feeds the sound output (which drives the clock).
// Each seek starts a new timeline ("serial"); anything of an older timeline still in flight is thrown away.
// A timeline carries the id of the seek that started it (0 for the open), so that the player can tell reports
// of the timeline the user asked for from those still on their way from an older one.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "FFPlayer.h"
#include "internal/AvCommon.h"
#include "player/AudioOutput.h"
#include "player/MediaClock.h"
#include "player/PacketQueue.h"
#include "player/VideoRenderer.h"

namespace media {
namespace player {

// The player's live settings, read by the session's threads as they go.
struct TLiveSettings {
  const std::atomic<float>& aspect;
  const std::atomic<int>& screenWidth;
  const std::atomic<int>& screenHeight;
  const std::atomic<int>& volume;
  const std::atomic<bool>& mute;
};

class TPlaybackSession {
 public:
  // position is called on the session's threads with each new media time to report, ended once when every
  // stream has played to its end, after the last position; both with the seek id of their timeline. Neither
  // may block.
  TPlaybackSession(const TLiveSettings& settings, IVideoSurface* surface,
                   std::function<void(int64_t, unsigned)> position, std::function<void(unsigned)> ended);
  // Aborts and joins.
  ~TPlaybackSession();
  TPlaybackSession(const TPlaybackSession&) = delete;
  TPlaybackSession& operator=(const TPlaybackSession&) = delete;

  // Opens the file, its decoders and the sound device. False with *error when the file cannot be played.
  bool Open(const std::string& file, std::string* error);
  int64_t Duration() const { return duration_; }
  bool HasVideo() const { return videoIndex_ >= 0; }
  // The picture size upright (rotation applied); -1 without video.
  int VideoWidth() const;
  int VideoHeight() const;
  const std::string& InfoText() const { return infoText_; }

  // Starts the threads.
  void Start(bool paused);
  void SetPaused(bool paused);
  // The timeline that this seek starts carries seekId.
  void Seek(int64_t us, unsigned seekId);
  // Asks every thread to end; Join waits for them. Both may be called more than once.
  void Abort();
  void Join();

  // Every stream has played to its end (until a seek starts a new timeline).
  bool Ended() const { return ended_.load(); }
  bool CurrentFrame(TBitmap& bmp) { return renderer_.CopyCurrent(bmp); }
  TPlayerStats Stats() const;

 private:
  enum class TStream { Video, Audio };

  // Open's steps: the container with its stream facts, the streams to play, one decoder.
  bool OpenContainer(const std::string& file, std::string* error);
  void PickStreams(int* video, int* audio) const;
  bool OpenDecoder(int index, av::CodecContextPtr& ctx);

  void ReadLoop();
  void VideoLoop();
  void AudioLoop();

  void DoSeek(int64_t target, unsigned seekId);
  bool QueuesFull() const;
  bool QueuesLow() const;
  void ReportClockPosition();
  void Report(int64_t pos, int serial);
  void StreamDone(TStream stream, int serial, int64_t endPts);
  bool Cancelled(int serial) const { return abort_.load() || serial != serial_.load(); }
  // Sleeps up to us microseconds or until a seek, pause change or abort wakes the threads.
  void Nap(int64_t us);

  // Sends a packet (null: the end of the stream) and hands each frame that comes out to handle.
  void Decode(AVCodecContext* ctx, AVPacket* pkt, AVFrame* frame, int serial,
              const std::function<void(AVFrame*)>& handle);
  // Video thread helpers.
  void HandleVideoFrame(AVFrame* frame, int serial);
  void PresentVideo(AVFrame* frame, int64_t pts, int64_t dur, int64_t late, int serial);
  // Audio thread helpers.
  void HandleAudioFrame(AVFrame* frame, int serial);
  bool ConfigureResampler(const AVFrame* frame);

  static int InterruptCallback(void* self);

  std::function<void(int64_t, unsigned)> position_;
  std::function<void(unsigned)> endReport_;

  av::InputFormatPtr ic_;
  av::CodecContextPtr videoCtx_;
  av::CodecContextPtr audioCtx_;
  int videoIndex_ = -1;
  int audioIndex_ = -1;
  int64_t duration_ = 0;
  int64_t startTime_ = 0;
  int64_t frameDurUs_ = 40000;
  AVRational sar_{0, 1};
  int rotation_ = 0;  // clockwise degrees that turn the pictures upright
  std::string infoText_;

  TMediaClock clock_;
  TAudioOutput audioOut_;
  TVideoRenderer renderer_;
  TPacketQueue videoQ_;
  TPacketQueue audioQ_;

  std::atomic<bool> abort_{false};
  std::atomic<bool> paused_{false};
  std::atomic<int> serial_{1};
  std::atomic<int64_t> seekTarget_{AV_NOPTS_VALUE};  // drop-until time of the newest timeline
  std::atomic<bool> ended_{false};

  // Seek requests from the UI thread to the reading thread.
  std::mutex seekMutex_;
  bool seekRequested_ = false;
  int64_t seekRequest_ = 0;
  unsigned seekRequestId_ = 0;

  std::mutex wakeMutex_;
  std::condition_variable wake_;

  // End of the timeline: which streams are done, and the media time they reached.
  std::mutex endMutex_;
  bool videoDone_ = false;
  bool audioDone_ = false;
  int64_t endPts_ = 0;

  // Monotonic position reports within a timeline. serial_ changes under this lock too, together with the id.
  std::mutex reportMutex_;
  unsigned timelineSeekId_ = 0;
  int reportSerial_ = 0;
  int64_t lastReported_ = INT64_MIN;
  int64_t lastClockReportAt_ = 0;  // system time, reading thread only

  // Video thread state.
  av::FramePtr held_;          // the last picture dropped on the way to a seek target
  int64_t heldPts_ = 0;
  int64_t dropUntil_ = AV_NOPTS_VALUE;
  int64_t timelineStart_ = 0;  // the seek target of the timeline: the media time of its first picture
  bool shownOnTimeline_ = false;
  int64_t nextVideoPts_ = 0;
  int64_t videoEnd_ = 0;
  int64_t lastPresentAt_ = 0;  // system time

  // Audio thread state.
  av::SwrPtr swr_;
  int swrInRate_ = 0;
  int swrInFormat_ = -1;
  AVChannelLayout swrInLayout_{};
  std::vector<uint8_t> audioBuf_;
  int64_t audioDropUntil_ = AV_NOPTS_VALUE;
  int64_t nextAudioPts_ = 0;
  int64_t audioEnd_ = 0;

  std::atomic<int64_t> presented_{0};
  std::atomic<int64_t> late_{0};
  std::atomic<int64_t> dropped_{0};

  std::thread readThread_;
  std::thread videoThread_;
  std::thread audioThread_;
};

}  // namespace player
}  // namespace media
