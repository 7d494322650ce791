/*
 * Runs encoder jobs for the tests and inspects what they wrote. The callbacks of EncoderRun append
 * each event to progress and ends while WaitFor pumps the dispatcher, so a test first calls Add,
 * then starts the run, and only then reads the records through EndOf and LastReached. The option
 * builders supply Add's output settings, and the clip builders pass ffmpeg arguments to
 * fixtures::Make and return the path of the source. The last group runs ffmpeg or ffprobe on a
 * finished file and turns its output into numbers, text or pixels.
 */
#include "support_encoder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "Fixtures.h"

namespace enctest {

EncoderRun::EncoderRun() {
  encoder.OnProgress = [this](int i, int64_t reached, int64_t total) { progress[i].push_back({reached, total}); };
  encoder.OnTerminate = [this](int i, bool finished, bool error, const std::string& msg) {
    // Tested before runEnded is set below, so the final report (negative index) does not count as
    // late itself, but a second one would.
    if (runEnded) endAfterRun = true;
    ends.push_back({i, finished, error, msg});
    if (i < 0) runEnded = true;
  };
}

int EncoderRun::Add(const std::string& input, const media::TOutputOptions& oo, const media::TInputOptions& io) {
  media::TInputOptions in = io;
  // The name goes into a copy, so one set of input options can serve several calls.
  in.FileName = input;
  int idx = encoder.AddTask(input, in);
  if (idx < 0) {
    std::cerr << "AddTask failed: " << encoder.LastErrMsg() << "\n";
    return -1;
  }
  if (!encoder.SetOutputFile(idx, oo.FileName, oo)) {
    std::cerr << "SetOutputFile failed: " << encoder.LastErrMsg() << "\n";
    // Without this the failed task would stay in the queue and be counted by RunAll.
    encoder.RemoveTask(idx);
    return -1;
  }
  return idx;
}

bool EncoderRun::WaitFor(const std::function<bool()>& cond, int timeoutMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The condition is tested before the clock, so one that already holds succeeds even with a
  // timeout of 0. A condition that is never true turns this into a timed pump, as the pause test
  // uses it.
  while (!cond()) {
    if (std::chrono::steady_clock::now() > until) return false;
    dispatcher.waitAndProcess(50);
  }
  return true;
}

// False means a refused start or a timeout. Nothing resets runEnded, so use a new EncoderRun for
// each run.
bool EncoderRun::RunAll(int timeoutMs) {
  if (!encoder.StartTask(encoder.TaskCount())) return false;
  return WaitFor([this] { return runEnded; }, timeoutMs);
}

// The pointer leads into ends, so it is valid only until another report is appended. Null means
// that no end was reported for this index.
const End* EncoderRun::EndOf(int index) const {
  for (const auto& e : ends)
    if (e.index == index) return &e;
  return nullptr;
}

int64_t EncoderRun::LastReached(int index) const {
  auto it = progress.find(index);
  // Looked up with find, so asking about a silent task adds no entry; -1 keeps "no report" apart
  // from a report of 0.
  if (it == progress.end() || it->second.empty()) return -1;
  return it->second.back().first;
}

media::TOutputOptions Out(const std::string& file) {
  media::TOutputOptions oo;
  oo.FileName = file;
  return oo;
}

media::TOutputOptions IpadH264(const std::string& file, const std::string& size) {
  media::TOutputOptions oo = Out(file);
  oo.VideoCodec = "libx264";
  oo.VideoPreset = "libx264-default";
  oo.FrameRate = "30";
  oo.FrameSize = size;
  oo.VideoBitrate = 500000;
  oo.AudioCodec = "aac";
  oo.AudioBitrate = 128000;
  oo.AudioSampleRate = 44100;
  oo.AudioChannels = 2;
  oo.AudioVolume = 256;
  return oo;
}

std::string Clip2s() { return fixtures::VideoWithSound(); }

std::string Clip10s() {
  return fixtures::Make("enc_320x240_10s.mp4",
                        "-f lavfi -i testsrc=size=320x240:rate=25:duration=10 -f lavfi -i sine=frequency=440:duration=10 "
                        "-ac 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
}

std::string TenBit422() {
  return fixtures::Make("enc_10bit_422.mkv",
                        "-f lavfi -i testsrc=size=320x240:rate=25:duration=1 -c:v libx264 -preset ultrafast "
                        "-pix_fmt yuv422p10le");
}

std::string Surround96k() {
  // pan copies the mono sine into all six channels. The quotes keep the shell from taking each |
  // as a pipe.
  return fixtures::Make("enc_51_96k.mkv",
                        "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -f lavfi -i "
                        "sine=frequency=1000:sample_rate=96000:duration=1 -af 'pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0' "
                        "-c:v libx264 -preset ultrafast -c:a flac -shortest");
}

std::string AnimatedGif() {
  return fixtures::Make("enc_anim.gif", "-f lavfi -i testsrc=size=160x120:rate=10:duration=1");
}

std::string Rotated() {
  // Left half red, right half blue, then flagged to be shown turned by 90 degrees.
  std::string plain = fixtures::Make(
      "enc_rot_plain.mp4",
      "-f lavfi -i color=c=red:s=160x240:d=1:r=25 -f lavfi -i color=c=blue:s=160x240:d=1:r=25 "
      "-filter_complex hstack -c:v libx264 -preset ultrafast -pix_fmt yuv420p");
  // Stream copy leaves the coded pixels at 320x240 and adds only the flag, so whoever reads the
  // file has to do the turning.
  return fixtures::Make("enc_rot90.mp4", "-i " + fixtures::Quote(plain) + " -c copy -metadata:s:v rotate=90");
}

std::string Loud() {
  return fixtures::Make("enc_loud.mp4",
                        "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -f lavfi -i "
                        "sine=frequency=440:duration=1:sample_rate=44100 -ac 2 -c:v libx264 -preset ultrafast "
                        "-pix_fmt yuv420p -c:a aac -b:a 192k -shortest");
}

double MeanVolume(const std::string& file) {
  std::string out;
  // volumedetect writes to the log on stderr, hence 2>&1.
  fixtures::Run("ffmpeg -nostdin -hide_banner -i " + fixtures::Quote(file) + " -map 0:a:0 -af volumedetect -f null - 2>&1",
                &out);
  size_t p = out.find("mean_volume:");
  // 1000 dB is out of reach for real sound, so a range check on the result fails when there was
  // nothing to measure.
  if (p == std::string::npos) return 1000;
  // 12 is the length of "mean_volume:"; atof skips the blank and stops at the unit, so
  // "mean_volume: -21.3 dB" gives -21.3.
  return std::atof(out.c_str() + p + 12);
}

std::vector<uint8_t> FrameRgb(const std::string& file, int frameIndex, int* w, int* h) {
  std::string dims = fixtures::Probe(file, "v:0", "width,height");
  std::istringstream ds(dims);
  ds >> *w >> *h;
  if (*w <= 0 || *h <= 0) return {};
  std::string out;
  // The backslash keeps the filter parser from splitting at the comma inside eq(). stderr is not
  // merged here, since messages would mix with the pixels.
  fixtures::Run("ffmpeg -nostdin -v error -i " + fixtures::Quote(file) + " -vf 'select=eq(n\\," +
                    std::to_string(frameIndex) + ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 -",
                &out);
  // An index past the last frame yields no bytes and ends here; a 320x240 frame must have exactly
  // 230400.
  if (out.size() != static_cast<size_t>(*w) * static_cast<size_t>(*h) * 3) return {};
  return std::vector<uint8_t>(out.begin(), out.end());
}

int CountFrames(const std::string& file) {
  std::string out;
  fixtures::Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                "-of default=nw=1:nk=1 " + fixtures::Quote(file) + " 2>/dev/null",
                &out);
  // Text that is not a number, or no text at all, counts as 0 frames.
  return std::atoi(out.c_str());
}

std::string Tag(const std::string& file, const std::string& key) {
  std::string out;
  fixtures::Run("ffprobe -v error -show_entries format_tags=" + key + " -of default=nw=1:nk=1 " +
                    fixtures::Quote(file) + " 2>/dev/null",
                &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// In seconds, and 0 when ffprobe prints no number.
double DurationOf(const std::string& file) { return std::atof(fixtures::Probe(file, "format", "duration").c_str()); }

}  // namespace enctest
