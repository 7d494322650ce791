/*
 * Turns the short names of the command line, a -target number or a preset name, into plain lists
 * of encoder options. TargetFor fills a settings struct from fixed tables. LoadPreset takes its
 * lines from the built-in table or from the first preset file that opens, and both ways pass
 * through TranslatePresetLine, so callers get names FFmpeg 5.1 accepts. ParseOptionLines reads
 * user text and does no translation. No state is kept between calls.
 */
#include "encoder/Presets.h"

#include <cstdlib>
#include <fstream>

namespace media {
namespace enc {

namespace {

// Carriage returns count as blanks, so lines of a file with CRLF endings come out clean; a line of
// blanks alone gives "".
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// The classic "libx264-default" preset, line by line.
const char* const kX264Default[][2] = {
    {"coder", "1"},          {"flags", "+loop"},
    {"cmp", "+chroma"},      {"partitions", "+parti8x8+parti4x4+partp8x8+partb8x8"},
    {"me_method", "hex"},    {"subq", "7"},
    {"me_range", "16"},      {"g", "250"},
    {"keyint_min", "25"},    {"sc_threshold", "40"},
    {"i_qfactor", "0.71"},   {"b_strategy", "1"},
    {"qcomp", "0.6"},        {"qmin", "10"},
    {"qmax", "51"},          {"qdiff", "4"},
    {"bf", "3"},             {"refs", "3"},
    {"directpred", "1"},     {"trellis", "1"},
    {"flags2", "+mixed_refs+wpred+dct8x8+fastpskip"},
    {"wpredp", "2"},
};

// False has two meanings: with *error untouched the file could not be opened, with *error set a
// line was malformed. LoadPreset relies on this to choose between trying the next file and giving
// up. Lines read before a malformed one are already in *out.
bool ReadPresetFile(const std::string& path, OptionList* out, std::string* error) {
  std::ifstream f(path);
  if (!f) return false;
  std::string line;
  while (std::getline(f, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) {
      *error = "Invalid line found in the preset file " + path + ": " + line;
      return false;
    }
    // The split is at the first "=", so a value may itself contain "=".
    for (auto& kv : TranslatePresetLine(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)))) out->push_back(kv);
  }
  return true;
}

}  // namespace

// Unlike ReadPresetFile, a malformed line is no error here. "a=1<CRLF>junk<CRLF>b=" gives {a,1}
// and {b,""}: an empty value is kept, an empty name is not.
OptionList ParseOptionLines(const std::string& text) {
  std::string t = text;
  for (size_t p; (p = t.find("<CRLF>")) != std::string::npos;) t.replace(p, 6, "\n");
  OptionList out;
  size_t start = 0;
  // start may equal the size when the text is empty or ends in a line break; substr then gives ""
  // and the missing line break ends the loop.
  while (start <= t.size()) {
    size_t nl = t.find('\n', start);
    std::string line = Trim(t.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    size_t eq = line.find('=');
    if (!line.empty() && eq != std::string::npos && eq > 0)
      out.push_back({Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))});
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

// Fields a case leaves alone keep the defaults of TargetSettings, which stand for "not chosen".
// Every target other than 1 and 2 gets the dvd settings.
TargetSettings TargetFor(int target, Norm norm) {
  TargetSettings t;
  const bool pal = norm == Norm::PAL;
  t.rateNum = pal ? 25 : 30000;
  t.rateDen = pal ? 1 : 1001;
  // Both norms get a group of about 0.6 s: 15 pictures at 25 per second, or 18 at 30000/1001.
  t.videoOptions.push_back({"g", pal ? "15" : "18"});
  switch (target) {
    case 1:  // vcd
      t.muxer = "vcd";
      t.videoCodec = "mpeg1video";
      t.audioCodec = "mp2";
      t.width = 352;
      t.height = pal ? 288 : 240;
      // Rate, maximum and minimum are equal, which asks for a constant bit rate; the other two
      // targets set the minimum to 0 and let it vary.
      t.videoOptions.push_back({"b", "1150000"});
      t.videoOptions.push_back({"maxrate", "1150000"});
      t.videoOptions.push_back({"minrate", "1150000"});
      t.videoOptions.push_back({"bufsize", "327680"});
      t.audioOptions.push_back({"b", "224000"});
      t.audioRate = 44100;
      t.audioChannels = 2;
      t.packetSize = 2324;
      t.muxRate = 1411200;
      t.preloadUs = 440000;
      break;
    case 2:  // svcd
      t.muxer = "svcd";
      t.videoCodec = "mpeg2video";
      t.audioCodec = "mp2";
      t.forceYuv420 = true;
      t.width = 480;
      t.height = pal ? 576 : 480;
      t.videoOptions.push_back({"b", "2040000"});
      t.videoOptions.push_back({"maxrate", "2516000"});
      t.videoOptions.push_back({"minrate", "0"});
      t.videoOptions.push_back({"bufsize", "1835008"});
      t.videoOptions.push_back({"scan_offset", "1"});
      t.audioOptions.push_back({"b", "224000"});
      t.audioRate = 44100;
      t.packetSize = 2324;
      break;
    default:  // dvd
      t.muxer = "dvd";
      t.videoCodec = "mpeg2video";
      t.audioCodec = "ac3";
      t.forceYuv420 = true;
      t.width = 720;
      t.height = pal ? 576 : 480;
      t.videoOptions.push_back({"b", "6000000"});
      t.videoOptions.push_back({"maxrate", "9000000"});
      t.videoOptions.push_back({"minrate", "0"});
      t.videoOptions.push_back({"bufsize", "1835008"});
      t.audioOptions.push_back({"b", "448000"});
      t.audioRate = 48000;
      t.packetSize = 2048;
      t.muxRate = 10080000;
      break;
  }
  return t;
}

// An unknown number gives "" here, although TargetFor treats it as dvd.
const char* TargetName(int target) {
  switch (target) {
    case 1: return "vcd";
    case 2: return "svcd";
    case 3: return "dvd";
    default: return "";
  }
}

// The result may be empty, when a flags2 value holds none of the known flags, so callers must loop
// over it instead of taking its first entry.
OptionList TranslatePresetLine(const std::string& key, const std::string& value) {
  // Lines that FFmpeg 5.1 rejects, and their present equivalents.
  if (key == "directpred") {
    // The old number becomes a word: "1" gives "spatial". A number outside 0 to 3 is passed on
    // unchanged, which leaves the encoder to judge it.
    static const char* const modes[] = {"none", "spatial", "temporal", "auto"};
    int v = std::atoi(value.c_str());
    return {{"direct-pred", (v >= 0 && v <= 3) ? modes[v] : value}};
  }
  if (key == "flags2") {
    OptionList out;
    auto has = [&](const char* f) { return value.find(std::string("+") + f) != std::string::npos; };
    if (has("mixed_refs")) out.push_back({"mixed-refs", "1"});
    if (has("wpred")) out.push_back({"weightb", "1"});
    if (has("dct8x8")) out.push_back({"8x8dct", "1"});
    if (has("fastpskip")) out.push_back({"fast-pskip", "1"});
    return out;
  }
  if (key == "partitions") {
    // "+parti8x8+partp8x8..." → "i8x8,p8x8"
    std::string list;
    size_t pos = 0;
    // Each pass takes the text between "part" and the next "+". For "+parti8x8+parti4x4" the first
    // match ends at 5 and the next "+" is at 9, giving "i8x8"; the second pass adds ",i4x4".
    while ((pos = value.find("part", pos)) != std::string::npos) {
      pos += 4;
      size_t end = value.find('+', pos);
      std::string p = value.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      if (!p.empty()) list += (list.empty() ? "" : ",") + p;
      if (end == std::string::npos) break;
      pos = end;
    }
    // A value without "part" in it is kept as it stands.
    return {{"partitions", list.empty() ? value : list}};
  }
  return {{key, value}};
}

// Appends to *out, so options already there stay in front. Nothing is appended on failure.
bool LoadPreset(const std::string& name, const std::string& codecName, OptionList* out, std::string* error) {
  if (name == "libx264-default") {
    for (auto& line : kX264Default)
      for (auto& kv : TranslatePresetLine(line[0], line[1])) out->push_back(kv);
    return true;
  }
  std::vector<std::string> dirs;
  if (const char* d = std::getenv("FFMPEG_DATADIR")) dirs.push_back(d);
  if (const char* h = std::getenv("HOME")) dirs.push_back(std::string(h) + "/.ffmpeg");
  dirs.push_back("/usr/share/ffmpeg");
  // A reason left over from an earlier call would look like a malformed line after the first file
  // that fails to open.
  error->clear();
  for (const auto& dir : dirs) {
    std::vector<std::string> files = {dir + "/" + name + ".ffpreset"};
    // Within a folder the plain name is tried before the codec's own, and a plain file in an
    // earlier folder beats a codec file in a later one.
    if (!codecName.empty()) files.push_back(dir + "/" + codecName + "-" + name + ".ffpreset");
    for (const auto& file : files) {
      // A separate list per file keeps the first half of a malformed preset out of *out.
      OptionList lines;
      if (ReadPresetFile(file, &lines, error)) {
        out->insert(out->end(), lines.begin(), lines.end());
        return true;
      }
      if (!error->empty()) return false;
    }
  }
  *error = "File for preset '" + name + "' not found";
  return false;
}

}  // namespace enc
}  // namespace media
