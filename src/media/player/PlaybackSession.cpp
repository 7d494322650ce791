/*
 * Plays one opened file with a reading thread and up to two decoding threads, joined by packet
 * queues, a shared clock and a serial that names the current timeline. Open runs on the caller's
 * thread and must succeed before Start launches the threads; Abort, then Join, ends them. A seek
 * is only noted by the caller; the reading thread carries it out and raises the serial, and work
 * begun under an older serial is then dropped. Packets flow from the reader through the queues to
 * the decoders, whose pictures wait for the clock and whose samples go to the sound output.
 */
#include "player/PlaybackSession.h"

#include <algorithm>
#include <chrono>

#include "FFLogger.h"
#include "internal/CpuBudget.h"
#include "internal/MediaInfoText.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

namespace media {
namespace player {

namespace {

// Buffering of the reading thread: stop reading when every stream has this much queued, or past the byte cap.
constexpr int kEnoughPackets = 25;
constexpr int64_t kEnoughQueuedUs = 1000000;
constexpr int64_t kMaxQueuedBytes = 16 * 1024 * 1024;
constexpr int64_t kRefillCheckUs = 40000;
// Position reports of media without video.
constexpr int64_t kClockReportEveryUs = 100000;
// A late picture is still shown when none has been shown for this long, so a slow machine still moves.
constexpr int64_t kMaxPictureGapUs = 150000;
// Without sound, a picture this far ahead of the clock is a jump in the timestamps, not a long wait.
constexpr int64_t kTimestampJumpUs = 10000000;

// Cover art is listed as a video stream too, but holds one still picture, so it does not count as
// video here.
bool IsUsableVideo(const AVStream* st) {
  return st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
         st->codecpar->width > 0 && st->codecpar->height > 0;
}

int DecoderThreads() { return cpu::PlayerDecoderThreads(cpu::UsableCpus()); }

}  // namespace

// audioOut_ is built on clock_, so clock_ has to stay declared before it in the class: members are
// initialised in declaration order, not in the order of this list.
TPlaybackSession::TPlaybackSession(const TLiveSettings& settings, IVideoSurface* surface,
                                   std::function<void(int64_t, unsigned)> position,
                                   std::function<void(unsigned)> ended)
    : position_(std::move(position)),
      endReport_(std::move(ended)),
      audioOut_(clock_, settings.volume, settings.mute),
      renderer_(surface, settings.aspect, settings.screenWidth, settings.screenHeight) {}

// The threads work on the members, so they are joined before any member is destroyed. swrInLayout_
// is a plain FFmpeg struct without a destructor; it is released by hand, and only after Join
// because the audio thread uses it.
TPlaybackSession::~TPlaybackSession() {
  Abort();
  Join();
  av_channel_layout_uninit(&swrInLayout_);
}

// FFmpeg polls this during blocking calls, and 1 makes the call give up with an error. This is how
// Abort gets the reading thread out of a stalled av_read_frame, or a caller out of a long Open.
int TPlaybackSession::InterruptCallback(void* self) {
  return static_cast<TPlaybackSession*>(self)->abort_.load() ? 1 : 0;
}

// A stream whose decoder cannot be opened is given up and the other plays alone. The indexes are
// stored once both decoders are settled; from Start on the threads read them without a lock, so
// they must not change after that.
bool TPlaybackSession::Open(const std::string& file, std::string* error) {
  // Refused before the open, which would wait for a pipe's writer with the caller's thread.
  if (av::CheckInputFile(file, error) != TInputProblem::None) return false;
  if (!OpenContainer(file, error)) return false;
  int v = -1, a = -1;
  PickStreams(&v, &a);
  if (v >= 0 && !OpenDecoder(v, videoCtx_)) v = -1;
  if (a >= 0 && !OpenDecoder(a, audioCtx_)) a = -1;
  if (v < 0 && a < 0) {
    *error = "No playable audio or video stream in " + file;
    return false;
  }
  videoIndex_ = v;
  audioIndex_ = a;
  for (unsigned i = 0; i < ic_->nb_streams; i++)
    if (static_cast<int>(i) != v && static_cast<int>(i) != a) ic_->streams[i]->discard = AVDISCARD_ALL;

  // Both values are in FFmpeg's microsecond time base. A duration of 0 means unknown and switches
  // off the clamping in DoSeek, Report and StreamDone. startTime_ is taken off every timestamp, so
  // in a file that starts at 1400000 a picture stamped 1440000 has media time 40000; DoSeek adds
  // it back.
  duration_ = (ic_->duration != AV_NOPTS_VALUE && ic_->duration > 0) ? ic_->duration : 0;
  startTime_ = ic_->start_time != AV_NOPTS_VALUE ? ic_->start_time : 0;
  if (v >= 0) {
    AVStream* st = ic_->streams[v];
    AVRational fr = av_guess_frame_rate(ic_.get(), st, nullptr);
    // Used for pictures without a usable duration of their own: 25/1 gives 40000, 30000/1001 gives
    // 33367. The clamp holds odd rates between 1 ms and 1 s, and with no rate at all the member
    // keeps its initial value.
    if (fr.num > 0 && fr.den > 0) frameDurUs_ = std::clamp<int64_t>(av_rescale(1000000, fr.den, fr.num), 1000, 1000000);
    sar_ = av_guess_sample_aspect_ratio(ic_.get(), st, nullptr);
    rotation_ = av::StreamRotation(st);
    renderer_.SetRotation(rotation_);
  }
  if (a >= 0) {
    std::string why;
    if (!audioOut_.Open(audioCtx_->sample_rate, audioCtx_->ch_layout.nb_channels, &why))
      LogMessage(llWarning, "Player: no sound device (" + why + "), playing on the system clock");
  }
  infoText_ = av::BuildInfoText(ic_.get(), file);
  return true;
}

bool TPlaybackSession::OpenContainer(const std::string& file, std::string* error) {
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) {
    *error = "Out of memory opening " + file;
    return false;
  }
  // Set before avformat_open_input, because opening can block as well and must be open to
  // interruption.
  raw->interrupt_callback.callback = &TPlaybackSession::InterruptCallback;
  raw->interrupt_callback.opaque = this;
  int ret = avformat_open_input(&raw, file.c_str(), nullptr, nullptr);
  if (ret < 0) {  // avformat_open_input frees the context on failure
    *error = av::ErrMsg("Cannot open " + file, ret);
    return false;
  }
  // Ownership passes to ic_ only here. After a failed open raw is already freed, so an earlier
  // hand-over would free it twice.
  ic_.reset(raw);
  ret = avformat_find_stream_info(ic_.get(), nullptr);
  if (ret < 0) {
    *error = av::ErrMsg("Cannot read the streams of " + file, ret);
    return false;
  }
  return true;
}

void TPlaybackSession::PickStreams(int* video, int* audio) const {
  int v = av_find_best_stream(ic_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  // The best stream by FFmpeg's measure can still be cover art; in that case the first usable
  // video stream is taken, or none.
  if (v < 0 || !IsUsableVideo(ic_->streams[v])) {
    v = -1;
    for (unsigned i = 0; i < ic_->nb_streams; i++)
      if (IsUsableVideo(ic_->streams[i])) {
        v = static_cast<int>(i);
        break;
      }
  }
  // Passing v makes FFmpeg prefer sound that belongs with the chosen video; with v at -1 there is
  // no such preference.
  int a = av_find_best_stream(ic_.get(), AVMEDIA_TYPE_AUDIO, -1, v, nullptr, 0);
  *video = v;
  *audio = a < 0 ? -1 : a;
}

bool TPlaybackSession::OpenDecoder(int index, av::CodecContextPtr& ctx) {
  AVStream* st = ic_->streams[index];
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) {
    LogMessage(llWarning, "Player: no decoder for stream #" + std::to_string(index) + " (" +
                              avcodec_get_name(st->codecpar->codec_id) + ")");
    return false;
  }
  av::CodecContextPtr c = av::MakeCodecContext(codec);
  if (!c) return false;
  int r = avcodec_parameters_to_context(c.get(), st->codecpar);
  if (r >= 0) {
    // The decoder reads these settings while it opens, so they have to be in place before
    // avcodec_open2.
    c->pkt_timebase = st->time_base;
    c->thread_count = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? DecoderThreads() : 1;
    r = avcodec_open2(c.get(), codec, nullptr);
  }
  if (r < 0) {
    LogMessage(llWarning, av::ErrMsg("Player: cannot open the decoder of stream #" + std::to_string(index), r));
    return false;
  }
  // ctx is touched only on success, so after a failure the caller's pointer is as it was.
  ctx = std::move(c);
  return true;
}

// The upright size: a phone's portrait clip stored as 1280x720 and turned by 90 is 720x1280.
int TPlaybackSession::VideoWidth() const {
  if (videoIndex_ < 0) return -1;
  const AVCodecParameters* par = ic_->streams[videoIndex_]->codecpar;
  return rotation_ == 90 || rotation_ == 270 ? par->height : par->width;
}

int TPlaybackSession::VideoHeight() const {
  if (videoIndex_ < 0) return -1;
  const AVCodecParameters* par = ic_->streams[videoIndex_]->codecpar;
  return rotation_ == 90 || rotation_ == 270 ? par->width : par->height;
}

// Does nothing while the reading thread exists. The clock, the sound output, the pause state and
// the low marks are set before the first thread is created, so no thread meets them half prepared.
void TPlaybackSession::Start(bool paused) {
  if (readThread_.joinable()) return;
  const int serial = serial_.load();
  clock_.Reset(serial);
  audioOut_.Flush(serial, videoIndex_ >= 0);
  SetPaused(paused);
  // 25 / 2 is 12, the same count at which QueuesLow asks for more. The two have to agree, or the
  // reader is woken only to find nothing to do and nap again.
  for (TPacketQueue* q : {&videoQ_, &audioQ_}) q->SetLowMark(kEnoughPackets / 2, [this] { wake_.notify_all(); });
  readThread_ = std::thread([this] { ReadLoop(); });
  if (videoIndex_ >= 0) videoThread_ = std::thread([this] { VideoLoop(); });
  if (audioIndex_ >= 0) audioThread_ = std::thread([this] { AudioLoop(); });
}

void TPlaybackSession::SetPaused(bool paused) {
  paused_.store(paused);
  clock_.SetPaused(paused);
  audioOut_.SetPaused(paused);
  // Notified last, so that a thread woken from its nap finds the new pause state already in the
  // clock.
  wake_.notify_all();
}

// There is one slot, not a list: a newer request overwrites one that the reading thread has not
// yet taken. Requests for 10 s, 20 s and 30 s in quick succession may end in a single seek to 30
// s, and the ids of the first two then never appear in a report.
void TPlaybackSession::Seek(int64_t us, unsigned seekId) {
  {
    std::lock_guard<std::mutex> lock(seekMutex_);
    seekRequested_ = true;
    seekRequest_ = us;
    seekRequestId_ = seekId;
  }
  wake_.notify_all();
}

void TPlaybackSession::Abort() {
  // The flag goes first. A thread woken before it was set would see no abort and could go back to
  // waiting.
  abort_.store(true);
  videoQ_.Abort();
  audioQ_.Abort();
  audioOut_.Wake();
  wake_.notify_all();
}

// Not to be called from the position or ended callback: those run on these threads, and a thread
// cannot join itself. The output is closed last because the audio thread may still be pushing
// samples until it is joined.
void TPlaybackSession::Join() {
  if (readThread_.joinable()) readThread_.join();
  if (videoThread_.joinable()) videoThread_.join();
  if (audioThread_.joinable()) audioThread_.join();
  audioOut_.Close();
}

TPlayerStats TPlaybackSession::Stats() const {
  TPlayerStats s;
  // The counters are read one after another, so during playback they may belong to slightly
  // different moments.
  s.Presented = presented_.load();
  s.Late = late_.load();
  s.Dropped = dropped_.load();
  return s;
}

// The wait has no condition of its own, so it can return early or for an unrelated event; callers
// loop and test again. A notification sent just before the wait begins is missed, which costs at
// most the length of the nap. The floor of 100 keeps a tiny remainder from turning into a busy
// loop.
void TPlaybackSession::Nap(int64_t us) {
  std::unique_lock<std::mutex> lock(wakeMutex_);
  wake_.wait_for(lock, std::chrono::microseconds(std::max<int64_t>(us, 100)));
}

// ---- reading thread ----

bool TPlaybackSession::QueuesFull() const {
  if (videoQ_.Bytes() + audioQ_.Bytes() > kMaxQueuedBytes) return true;
  auto enough = [](const TPacketQueue& q) {
    // Packets without durations leave the sum at 0, and then the count alone decides: 26 are
    // enough. With durations both must be met: 26 sound packets of 21 ms are only about 0.55 s, so
    // reading goes on until more than a second is queued.
    return q.Count() > kEnoughPackets && (q.DurationUs() == 0 || q.DurationUs() > kEnoughQueuedUs);
  };
  return (videoIndex_ < 0 || enough(videoQ_)) && (audioIndex_ < 0 || enough(audioQ_));
}

// Once full, the queues are refilled when one has run down to half (or empty): the reader then wakes a few
// times a second instead of for every packet the decoders take.
bool TPlaybackSession::QueuesLow() const {
  auto empty = [](int index, const TPacketQueue& q) { return index >= 0 && q.Count() == 0; };
  if (empty(videoIndex_, videoQ_) || empty(audioIndex_, audioQ_)) return true;
  // Half the cap, not the cap itself: the gap keeps the reader from stopping and starting around
  // the limit with every packet taken.
  if (videoQ_.Bytes() + audioQ_.Bytes() > kMaxQueuedBytes / 2) return false;
  auto low = [](int index, const TPacketQueue& q) {
    return index >= 0 && (q.Count() <= kEnoughPackets / 2 || (q.DurationUs() > 0 && q.DurationUs() <= kEnoughQueuedUs / 2));
  };
  return low(videoIndex_, videoQ_) || low(audioIndex_, audioQ_);
}

void TPlaybackSession::DoSeek(int64_t target, unsigned seekId) {
  if (target < 0) target = 0;
  if (duration_ > 0 && target > duration_) target = duration_;
  const int64_t ts = target + startTime_;
  // The upper bound equals the target, so the demuxer lands at or before it, usually on a key
  // frame. The decoding threads then drop what lies before the target. Demuxers that refuse this
  // call get the older one.
  int ret = avformat_seek_file(ic_.get(), -1, INT64_MIN, ts, ts, 0);
  if (ret < 0) ret = av_seek_frame(ic_.get(), -1, ts, AVSEEK_FLAG_BACKWARD);
  if (ret < 0) LogMessage(llWarning, av::ErrMsg("Player: seek to " + av::FormatTime(target) + " failed", ret));

  const int serial = serial_.load() + 1;
  // Stored before the queues are flushed, because the decoding threads read it when they take the
  // flush item.
  seekTarget_.store(target);
  clock_.Reset(serial);
  {
    // Where both locks are held, endMutex_ is taken first; keep that order. Changing the serial
    // under both means that a late StreamDone cannot mark the new timeline as done, and that
    // Report cannot pair an old position with the new seek id.
    std::lock_guard<std::mutex> lock(endMutex_);
    {
      std::lock_guard<std::mutex> reportLock(reportMutex_);
      serial_.store(serial);
      timelineSeekId_ = seekId;
    }
    videoDone_ = audioDone_ = false;
    // The end can only grow from here, so a timeline that yields nothing after the target still
    // ends at the target.
    endPts_ = target;
    ended_.store(false);
  }
  videoQ_.Flush(serial);
  audioQ_.Flush(serial);
  audioOut_.Flush(serial, videoIndex_ >= 0);
  wake_.notify_all();
}

// Requests are looked at first in each turn, also after the end of the file: the thread stays
// alive there, napping, so that a later seek can clear eof and start reading again.
void TPlaybackSession::ReadLoop() {
  av::PacketPtr pkt = av::MakePacket();
  if (!pkt) {
    videoQ_.PutEnd();
    audioQ_.PutEnd();
    return;
  }
  bool eof = false;
  bool refill = true;
  while (!abort_.load()) {
    bool seek = false;
    int64_t target = 0;
    unsigned seekId = 0;
    {
      std::lock_guard<std::mutex> lock(seekMutex_);
      if (seekRequested_) {
        seek = true;
        target = seekRequest_;
        seekId = seekRequestId_;
        seekRequested_ = false;
      }
    }
    if (seek) {
      DoSeek(target, seekId);
      eof = false;
      refill = true;
      continue;
    }
    if (videoIndex_ < 0) ReportClockPosition();
    if (eof) {
      Nap(50000);
      continue;
    }
    if (!refill) {
      // The low mark wakes this nap; its limit covers a queue that runs low by duration or bytes instead.
      if (!QueuesLow()) {
        Nap(kRefillCheckUs);
        continue;
      }
      refill = true;
    }
    if (QueuesFull()) {
      refill = false;
      continue;
    }
    int ret = av_read_frame(ic_.get(), pkt.get());
    // The demuxer has nothing to give at the moment; this is not the end, so no end marker is
    // queued.
    if (ret == AVERROR(EAGAIN)) {
      Nap(5000);
      continue;
    }
    if (ret < 0) {
      // The end, or data that cannot be read any further: play what came, then end.
      if (ret != AVERROR_EOF && !abort_.load() && !(ic_->pb && avio_feof(ic_->pb)))
        LogMessage(llWarning, av::ErrMsg("Player: reading stopped", ret));
      // The end marker makes each decoding thread drain its decoder and then report its stream as
      // done.
      videoQ_.PutEnd();
      audioQ_.PutEnd();
      eof = true;
      continue;
    }
    if (pkt->stream_index == videoIndex_) {
      videoQ_.Put(pkt.get(), av::ToMicros(pkt->duration, ic_->streams[videoIndex_]->time_base));
    } else if (pkt->stream_index == audioIndex_) {
      audioQ_.Put(pkt.get(), av::ToMicros(pkt->duration, ic_->streams[audioIndex_]->time_base));
    }
    // Also releases packets that belong to neither stream; on a packet that is already empty it
    // does nothing.
    av_packet_unref(pkt.get());
  }
}

void TPlaybackSession::ReportClockPosition() {
  if (ended_.load() || paused_.load()) return;
  const int64_t now = TMediaClock::NowUs();
  if (now - lastClockReportAt_ < kClockReportEveryUs) return;
  const int serial = serial_.load();
  bool valid = false;
  int64_t pos = clock_.Get(&valid);
  // The clock is reset separately from serial_, so its own serial is compared before its time is
  // taken as a position of this timeline.
  if (!valid || clock_.Serial() != serial) return;
  // Advanced only when a report is made: while the clock is not valid, the next turn tries again
  // instead of waiting another 100 ms.
  lastClockReportAt_ = now;
  Report(std::max<int64_t>(pos, 0), serial);
}

void TPlaybackSession::Report(int64_t pos, int serial) {
  if (duration_ > 0) pos = std::min(pos, duration_);
  unsigned seekId = 0;
  {
    std::lock_guard<std::mutex> lock(reportMutex_);
    // Checked under the lock that also covers the change of serial_, so position and seek id come
    // from the same timeline.
    if (serial != serial_.load()) return;
    // A new timeline may go backwards. Without this reset, a seek from 60 s to 10 s would have its
    // reports discarded until playback passed 60 s again.
    if (serial != reportSerial_) {
      reportSerial_ = serial;
      lastReported_ = INT64_MIN;
    }
    if (pos < lastReported_) return;  // the clock may step back a little when sound corrects it
    lastReported_ = pos;
    seekId = timelineSeekId_;
  }
  if (position_) position_(pos, seekId);
}

// Called by each decoding thread when its stream has been played out; the one that finishes last
// sends the reports. If video ends at 10000000, sound at 10023000 and the duration is 10010000,
// the final position is 10010000.
void TPlaybackSession::StreamDone(TStream stream, int serial, int64_t endPts) {
  int64_t final = 0;
  {
    std::lock_guard<std::mutex> lock(endMutex_);
    if (serial != serial_.load() || ended_.load()) return;
    (stream == TStream::Video ? videoDone_ : audioDone_) = true;
    endPts_ = std::max(endPts_, endPts);
    if ((videoIndex_ >= 0 && !videoDone_) || (audioIndex_ >= 0 && !audioDone_)) return;
    final = endPts_;
    if (duration_ > 0) final = std::min(final, duration_);
    ended_.store(true);  // before the last report, so that no clock report follows it
  }
  Report(final, serial);
  unsigned seekId = 0;
  {
    std::lock_guard<std::mutex> lock(reportMutex_);
    if (serial != serial_.load()) return;  // a seek came in between: that timeline has not ended
    seekId = timelineSeekId_;
  }
  if (endReport_) endReport_(seekId);
}

// ---- decoding threads ----

void TPlaybackSession::Decode(AVCodecContext* ctx, AVPacket* pkt, AVFrame* frame, int serial,
                              const std::function<void(AVFrame*)>& handle) {
  // A null packet starts draining; after that the decoder takes no input until
  // avcodec_flush_buffers, which comes with the flush item of a seek.
  int ret = avcodec_send_packet(ctx, pkt);
  if (pkt) av_packet_unref(pkt);
  if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) return;  // damaged data: skip the packet
  // Receiving until nothing is left makes room for the next packet. Frames of a cancelled timeline
  // are taken out as well, but not handled.
  while (avcodec_receive_frame(ctx, frame) == 0) {
    if (!Cancelled(serial)) handle(frame);
    av_frame_unref(frame);
  }
}


void TPlaybackSession::VideoLoop() {
  av::PacketPtr pkt = av::MakePacket();
  av::FramePtr frame = av::MakeFrame();
  held_ = av::MakeFrame();
  if (!pkt || !frame || !held_) return;
  int serial = serial_.load();
  for (;;) {
    int newSerial = 0;
    TPacketQueue::TItem item = videoQ_.Pop(pkt.get(), &newSerial);
    if (item == TPacketQueue::TItem::Aborted) return;
    if (item == TPacketQueue::TItem::Flush) {
      // Clears the reference pictures of the old position and ends a drain, so that packets from
      // the new position can be decoded.
      avcodec_flush_buffers(videoCtx_.get());
      serial = newSerial;
      dropUntil_ = seekTarget_.load();
      timelineStart_ = dropUntil_ != AV_NOPTS_VALUE ? dropUntil_ : 0;
      shownOnTimeline_ = false;
      av_frame_unref(held_.get());
      videoEnd_ = dropUntil_ != AV_NOPTS_VALUE ? dropUntil_ : 0;
      continue;
    }
    // serial is captured by value: frames are measured against the timeline their packet came
    // from, even if a seek arrives while they are handled.
    auto handle = [this, serial](AVFrame* f) { HandleVideoFrame(f, serial); };
    if (item == TPacketQueue::TItem::Packet) {
      Decode(videoCtx_.get(), pkt.get(), frame.get(), serial, handle);
      continue;
    }
    // End of the stream: drain the decoder, make sure something of the end is on display, wait out the last one.
    Decode(videoCtx_.get(), nullptr, frame.get(), serial, handle);
    // Say a seek goes to 9990000 and the last picture ends at 9950000: every picture was dropped
    // as too early, and the held one is shown in their place.
    if (!shownOnTimeline_ && held_->data[0] && !Cancelled(serial))
      PresentVideo(held_.get(), heldPts_, frameDurUs_, 0, serial);
    while (!Cancelled(serial)) {
      bool valid = false;
      int64_t now = clock_.Get(&valid);
      // Without a running clock there would be nothing to wait for. Starting it at videoEnd_ lets
      // the next pass find the end reached.
      if (!valid) clock_.SetIfInvalid(videoEnd_, serial);
      if (valid && now >= videoEnd_) break;
      Nap(valid ? std::min<int64_t>(videoEnd_ - now, 20000) : 20000);
    }
    if (!Cancelled(serial)) StreamDone(TStream::Video, serial, videoEnd_);
  }
}

void TPlaybackSession::HandleVideoFrame(AVFrame* frame, int serial) {
  const AVRational tb = ic_->streams[videoIndex_]->time_base;
  int64_t dur = frame->pkt_duration > 0 ? av::ToMicros(frame->pkt_duration, tb) : frameDurUs_;
  // Missing or implausible durations, above one second, would upset the drop test and the end
  // time, so the stream's usual frame duration replaces them.
  if (dur <= 0 || dur > 1000000) dur = frameDurUs_;
  int64_t pts = frame->best_effort_timestamp;
  // A picture without a timestamp is placed where the previous one ended.
  pts = pts == AV_NOPTS_VALUE ? nextVideoPts_ : av::ToMicros(pts, tb) - startTime_;
  nextVideoPts_ = pts + dur;

  if (dropUntil_ != AV_NOPTS_VALUE) {
    // The test uses the picture's end, not its start. With a target of 2000000 and 40000 per
    // picture, one at 1960000 ends exactly there and is dropped; one at 1970000 covers the target
    // and is shown, with the clock started at 2000000.
    if (pts + dur <= dropUntil_) {
      // Before the seek target: keep it only in case nothing at or after the target ever comes.
      av_frame_unref(held_.get());
      av_frame_move_ref(held_.get(), frame);
      heldPts_ = pts;
      return;
    }
    dropUntil_ = AV_NOPTS_VALUE;
  }

  const bool first = !shownOnTimeline_;
  // The first picture after a seek stands for the target time (it is the one on display then): the clock, and
  // so the sound, starts there.
  const int64_t start = first ? std::max(pts, timelineStart_) : pts;
  if (first) clock_.SetIfInvalid(start, serial);
  int64_t now = 0;
  for (;;) {
    if (Cancelled(serial)) return;
    bool valid = false;
    now = clock_.Get(&valid);
    if (!valid) {
      clock_.SetIfInvalid(start, serial);
      continue;
    }
    if (first) break;  // the first picture of a timeline is shown at once, even when paused
    const int64_t delay = pts - now;
    if (delay <= 0) break;
    // Only done without sound, where no samples set the pace. A picture 30 s ahead moves the clock
    // to its own time, and the next pass shows it at once.
    if (audioIndex_ < 0 && delay > kTimestampJumpUs) {
      clock_.Set(pts, serial);
      continue;
    }
    // Slept in slices of at most 20 ms, because a pause, a seek or a correction of the clock
    // changes how long is left.
    Nap(std::min<int64_t>(delay, 20000));
  }
  const int64_t late = now - pts;
  // With 40000 per picture, one that is 50000 late is dropped if another was shown 60 ms ago, but
  // shown if the last was 200 ms ago. The first picture of a timeline is never dropped, since the
  // sound waits for it.
  if (!first && late > dur && TMediaClock::NowUs() - lastPresentAt_ < kMaxPictureGapUs) {
    dropped_++;
    videoEnd_ = std::max(videoEnd_, pts + dur);
    return;
  }
  PresentVideo(frame, pts, dur, late, serial);
}

void TPlaybackSession::PresentVideo(AVFrame* frame, int64_t pts, int64_t dur, int64_t late, int serial) {
  if (Cancelled(serial)) return;
  const bool first = !shownOnTimeline_;
  // A picture that could not be drawn is not counted, yet the steps below still run, so it holds
  // up neither the sound nor the end of the timeline.
  if (renderer_.Show(frame, sar_)) {
    presented_++;
    if (late > dur) late_++;
  }
  lastPresentAt_ = TMediaClock::NowUs();
  if (!shownOnTimeline_) audioOut_.Release(serial);  // sound starts with the first picture
  shownOnTimeline_ = true;
  videoEnd_ = std::max(videoEnd_, pts + dur);
  // The first picture of a seek reports the target: the position the user asked for, not the picture's start.
  Report(std::max<int64_t>(first ? std::max(pts, timelineStart_) : pts, 0), serial);
}

// ---- audio thread ----

void TPlaybackSession::AudioLoop() {
  av::PacketPtr pkt = av::MakePacket();
  av::FramePtr frame = av::MakeFrame();
  if (!pkt || !frame) return;
  int serial = serial_.load();
  for (;;) {
    int newSerial = 0;
    TPacketQueue::TItem item = audioQ_.Pop(pkt.get(), &newSerial);
    if (item == TPacketQueue::TItem::Aborted) return;
    if (item == TPacketQueue::TItem::Flush) {
      avcodec_flush_buffers(audioCtx_.get());
      serial = newSerial;
      audioDropUntil_ = seekTarget_.load();
      audioEnd_ = audioDropUntil_ != AV_NOPTS_VALUE ? audioDropUntil_ : 0;
      swr_.reset();  // drops what the resampler still holds of the old position
      continue;
    }
    auto handle = [this, serial](AVFrame* f) { HandleAudioFrame(f, serial); };
    if (item == TPacketQueue::TItem::Packet) {
      Decode(audioCtx_.get(), pkt.get(), frame.get(), serial, handle);
      continue;
    }
    Decode(audioCtx_.get(), nullptr, frame.get(), serial, handle);
    // Wait until what was queued has been heard. A device that stopped pulling cannot hold the end up: the
    // clock runs on from its last stamp, and past the end the samples are taken as heard.
    while (!Cancelled(serial)) {
      bool valid = false;
      int64_t now = clock_.Get(&valid);
      if (!valid) clock_.SetIfInvalid(audioEnd_, serial);
      if (valid && now >= audioEnd_ && (audioOut_.Drained() || now >= audioEnd_ + 1000000)) break;
      Nap(20000);
    }
    if (!Cancelled(serial)) StreamDone(TStream::Audio, serial, audioEnd_);
  }
}

bool TPlaybackSession::ConfigureResampler(const AVFrame* frame) {
  AVChannelLayout in{};
  if (frame->ch_layout.nb_channels > 0 && frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
    av_channel_layout_copy(&in, &frame->ch_layout);
  else
    av_channel_layout_default(&in, frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels : 2);
  // The resampler is kept while rate, format and layout stay the same, and rebuilt when a stream
  // changes any of them midway. After a seek swr_ is empty, so this test fails and a fresh one is
  // made.
  if (swr_ && swrInRate_ == frame->sample_rate && swrInFormat_ == frame->format &&
      av_channel_layout_compare(&in, &swrInLayout_) == 0) {
    av_channel_layout_uninit(&in);
    return true;
  }
  AVChannelLayout out{};
  av_channel_layout_default(&out, audioOut_.Channels());
  SwrContext* s = nullptr;
  int ret = swr_alloc_set_opts2(&s, &out, AV_SAMPLE_FMT_S16, audioOut_.Rate(), &in,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
  av_channel_layout_uninit(&out);
  if (ret >= 0) ret = swr_init(s);
  if (ret < 0) {
    swr_free(&s);
    av_channel_layout_uninit(&in);
    return false;
  }
  swr_.reset(s);
  swrInRate_ = frame->sample_rate;
  swrInFormat_ = frame->format;
  av_channel_layout_uninit(&swrInLayout_);
  swrInLayout_ = in;  // takes over what in owned
  return true;
}

void TPlaybackSession::HandleAudioFrame(AVFrame* frame, int serial) {
  if (frame->nb_samples <= 0 || frame->sample_rate <= 0 || !ConfigureResampler(frame)) return;
  const AVRational tb = ic_->streams[audioIndex_]->time_base;
  int64_t pts = frame->best_effort_timestamp;
  pts = pts == AV_NOPTS_VALUE ? nextAudioPts_ : av::ToMicros(pts, tb) - startTime_;

  const int channels = audioOut_.Channels();
  const int rate = audioOut_.Rate();
  // An upper bound that includes samples the resampler still holds; the number really written is
  // got.
  const int capacity = swr_get_out_samples(swr_.get(), frame->nb_samples);
  if (capacity <= 0) return;
  // The output is interleaved 16-bit samples, so two bytes per channel and a single plane.
  audioBuf_.resize(static_cast<size_t>(capacity) * channels * 2);
  uint8_t* out[1] = {audioBuf_.data()};
  const int got = swr_convert(swr_.get(), out, capacity, const_cast<const uint8_t**>(frame->extended_data),
                              frame->nb_samples);
  if (got <= 0) return;
  const int64_t dur = static_cast<int64_t>(got) * 1000000 / rate;
  nextAudioPts_ = pts + dur;

  int skip = 0;
  if (audioDropUntil_ != AV_NOPTS_VALUE) {
    // Target 2000000, 1024 samples at 48000 from 1990000: the block lasts 21333 and reaches past
    // the target, so 480 samples are skipped and 544 pushed with pts 2000000. A block that gets
    // past this test always keeps at least one sample.
    if (pts + dur <= audioDropUntil_) return;
    if (pts < audioDropUntil_) {
      skip = static_cast<int>((audioDropUntil_ - pts) * rate / 1000000);
      pts = audioDropUntil_;
    }
    audioDropUntil_ = AV_NOPTS_VALUE;
  }
  const int bytesPerSample = channels * 2;
  const int bytes = (got - skip) * bytesPerSample;
  audioEnd_ = std::max(audioEnd_, pts + static_cast<int64_t>(got - skip) * 1000000 / rate);
  // The callback lets the output give up on these samples once a seek or an abort has made them
  // stale.
  audioOut_.Push(audioBuf_.data() + static_cast<size_t>(skip) * bytesPerSample, bytes, pts, serial,
                        [this, serial] { return Cancelled(serial); });
}

}  // namespace player
}  // namespace media
