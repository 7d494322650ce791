// Helpers for the encoder tests: an encoder with recorded events, source fixtures, output checks.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FFEncoder.h"
#include "FFOptions.h"
#include "MediaTypes.h"

namespace enctest {

struct End {
  int index;
  bool finished;
  bool error;
  std::string message;
};

// An encoder whose events are recorded as they are delivered on this (the test's) thread.
class EncoderRun {
 public:
  EncoderRun();
  media::TQueueDispatcher dispatcher;
  media::TFFEncoder encoder{dispatcher};
  std::map<int, std::vector<std::pair<int64_t, int64_t>>> progress;  // task → (reached, total)
  std::vector<End> ends;                                             // per task and the final -1
  bool runEnded = false;
  bool endAfterRun = false;  // an end report arrived after the final one (must never happen)

  // AddTask + SetOutputFile; -1 (with the reason in the test output) when either fails.
  int Add(const std::string& input, const media::TOutputOptions& oo, const media::TInputOptions& io = {});
  // Delivers events until cond holds or timeoutMs passes.
  bool WaitFor(const std::function<bool()>& cond, int timeoutMs = 180000);
  // Starts all tasks and waits for the end of the run.
  bool RunAll(int timeoutMs = 300000);
  const End* EndOf(int index) const;
  int64_t LastReached(int index) const;
};

// Output options with the record's defaults and the file name set.
media::TOutputOptions Out(const std::string& file);
// The iPad H.264 settings the option builder produces for the libx264 profiles.
media::TOutputOptions IpadH264(const std::string& file, const std::string& size = "320x240");

// Fixtures made with the ffmpeg command line (short, small).
std::string Clip2s();             // 320x240 25 fps + stereo 44.1k sine, 2 s mp4
std::string Clip10s();            // 320x240 25 fps + sound, 10 s (for pause and stop)
std::string TenBit422();          // 1 s 10-bit 4:2:2 h264 in mkv
std::string Surround96k();        // 1 s 5.1 at 96 kHz (flac in mkv) with a picture
std::string AnimatedGif();        // 1 s animated gif
std::string Rotated();            // 320x240 h264 flagged as rotated by 90 degrees
std::string Loud();               // 1 s sine + picture, for volume checks

// Mean volume in dB of the first audio stream (ffmpeg volumedetect).
double MeanVolume(const std::string& file);
// The RGB24 pixels of one frame (index from 0) as decoded by ffmpeg; empty when it cannot.
std::vector<uint8_t> FrameRgb(const std::string& file, int frameIndex, int* w, int* h);
// Number of video frames (ffprobe count_frames).
int CountFrames(const std::string& file);
double DurationOf(const std::string& file);
// A tag of the file's global metadata.
std::string Tag(const std::string& file, const std::string& key);

}  // namespace enctest
