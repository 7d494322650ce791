// The -target tables (vcd, svcd, dvd with their norms) and the codec presets (-vpre/-apre).
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace media {
namespace enc {

using OptionList = std::vector<std::pair<std::string, std::string>>;

enum class Norm { PAL, NTSC };

// What one -target with its norm chooses; applied before every explicit option.
struct TargetSettings {
  std::string muxer;        // chosen by name: vcd, svcd, dvd
  std::string videoCodec;
  std::string audioCodec;
  int width = 0;
  int height = 0;
  int rateNum = 0;
  int rateDen = 1;
  bool forceYuv420 = false;
  int audioRate = 0;
  int audioChannels = 0;    // 0: as the input has it
  int packetSize = 0;
  int muxRate = 0;          // 0: let the muxer compute it
  int preloadUs = -1;       // -1: the muxer's default
  OptionList videoOptions;  // g, b, maxrate, minrate, bufsize, codec private options
  OptionList audioOptions;  // b
};

// target: 1 vcd, 2 svcd, 3 dvd.
TargetSettings TargetFor(int target, Norm norm);
const char* TargetName(int target);

// The settings of a preset name for a codec, in the form the libraries take (classic lines translated).
// "libx264-default" is built in; other names are looked up as NAME.ffpreset and CODEC-NAME.ffpreset in
// $FFMPEG_DATADIR, $HOME/.ffmpeg and /usr/share/ffmpeg. False with the reason when no file is found or a line
// cannot be read.
bool LoadPreset(const std::string& name, const std::string& codecName, OptionList* out, std::string* error);

// "name=value" lines (the text "<CRLF>" also breaks lines); blank lines and lines without "=" are skipped.
OptionList ParseOptionLines(const std::string& text);

// Translates one classic preset line into what FFmpeg 5.1 accepts (one line may become several).
OptionList TranslatePresetLine(const std::string& key, const std::string& value);

}  // namespace enc
}  // namespace media
