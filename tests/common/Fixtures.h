// Media fixtures made at test time with the ffmpeg command line, and ffprobe queries on outputs.
#pragma once
#include <string>

namespace fixtures {

// Runs a shell command, returns its exit code; stdout goes to *out when given.
int Run(const std::string& cmd, std::string* out = nullptr);

// Quotes a text for the shell.
std::string Quote(const std::string& s);

// Returns the path of TEST_FIXTURE_DIR/name, creating it with `ffmpeg -y <args> <path>` when it is missing.
// Safe when several test programs ask for the same fixture at once (written under a temporary name, then renamed).
std::string Make(const std::string& name, const std::string& ffmpegArgs);

// Common fixtures.
std::string VideoWithSound();   // 2 s, 320x240 @25 fps testsrc + 440 Hz stereo, mp4 (h264/aac)
std::string AudioOnly();        // 2 s 440 Hz stereo mp3
std::string Picture();          // a 320x240 png
std::string AviPal();           // 2 s, 352x288 @25, mpeg4 + mp3 in avi (stream time base 1/25)

// ffprobe: one entry of one stream ("v:0", "a:0") or of the format ("format"), e.g. Probe(f, "v:0", "codec_name").
std::string Probe(const std::string& file, const std::string& stream, const std::string& entry);

// The standard output of a shell command, without its trailing line ends.
std::string Output(const std::string& cmd);

// Pixels lighter than `level` (grey, 0-255) in the lower third of the picture shown at second t: where subtitles
// drawn into a dark clip stand.
int LightPixelsBelow(const std::string& file, double t, int level);

// A fresh empty folder under the system temp folder; it is removed with its content when the test program ends.
std::string TempDir(const std::string& prefix);

}  // namespace fixtures
