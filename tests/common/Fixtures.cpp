/*
 * Builds small media clips on demand by composing ffmpeg command lines, and reads facts back from
 * output files through ffprobe and shell pipelines. External commands go through one popen
 * wrapper, which yields an exit code and the captured text. Clips are cached by file name in
 * TEST_FIXTURE_DIR, so a clip that is already there is not encoded again. Temporary folders are
 * recorded in one process-wide registry, whose destructor deletes them at normal process exit.
 */
#include "Fixtures.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace fixtures {

// Returns -1 both when the pipe cannot be opened and when the shell ends by a signal. Error output
// is captured only if cmd itself redirects it.
int Run(const std::string& cmd, std::string* out) {
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::array<char, 4096> buf{};
  std::string text;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) text.append(buf.data(), n);
  // The pipe is drained to its end first; closing it earlier could break off a command that is
  // still writing.
  int rc = pclose(p);
  if (out) *out = text;
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Inside single quotes the shell treats only the quote itself specially, so each one closes the
// string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string r = "'";
  for (char c : s) {
    if (c == '\'') r += "'\\''";
    else r += c;
  }
  return r + "'";
}

// The cache key is the name alone: after a change of ffmpegArgs an existing file is still
// returned, so new arguments need a new name. ffmpegArgs goes in unquoted because it holds many
// separate options.
std::string Make(const std::string& name, const std::string& ffmpegArgs) {
  fs::path dir = TEST_FIXTURE_DIR;
  fs::create_directories(dir);
  fs::path target = dir / name;
  if (fs::exists(target)) return target.string();
  // The process id goes in front so that the extension, from which ffmpeg picks the container,
  // stays last. Staying in the same folder keeps the rename within one file system.
  fs::path tmp = dir / ("tmp" + std::to_string(getpid()) + "_" + name);
  std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y " + ffmpegArgs + " " + Quote(tmp.string()) + " 2>&1";
  std::string log;
  if (Run(cmd, &log) != 0) throw std::runtime_error("fixture " + name + " failed: " + log);
  fs::rename(tmp, target);
  return target.string();
}

std::string VideoWithSound() {
  return Make("av_320x240_25.mp4",
              "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i sine=frequency=440:duration=2 "
              "-ac 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
}

std::string AudioOnly() {
  return Make("tone_2s.mp3", "-f lavfi -i sine=frequency=440:duration=2 -ac 2 -c:a libmp3lame");
}

std::string Picture() {
  return Make("picture_320x240.png", "-f lavfi -i testsrc=size=320x240:rate=1 -frames:v 1");
}

std::string AviPal() {
  return Make("pal_352x288_25.avi",
              "-f lavfi -i testsrc=size=352x288:rate=25:duration=2 -f lavfi -i sine=frequency=440:duration=2 "
              "-ac 2 -c:v mpeg4 -c:a libmp3lame -shortest");
}

std::string Output(const std::string& cmd) {
  std::string out;
  Run(cmd, &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Each grey pixel becomes one decimal number on its own line, and awk counts those strictly above
// level. For a 320x240 picture the crop keeps 320x80 from row 160 down, so 25600 values are
// compared.
int LightPixelsBelow(const std::string& file, double t, int level) {
  return std::atoi(Output("ffmpeg -nostdin -v error -ss " + std::to_string(t) + " -i " + Quote(file) +
                          " -frames:v 1 -vf crop=iw:ih/3:0:ih*2/3,format=gray -f rawvideo - | od -An -v -tu1 | "
                          "tr -s ' ' '\\n' | awk '$1>" + std::to_string(level) + "{n++}END{print n+0}'")
                       .c_str());
}

// Only the bare value is printed, without section header or key. Errors are discarded, so a failed
// query shows up as an empty string.
std::string Probe(const std::string& file, const std::string& stream, const std::string& entry) {
  std::string cmd;
  if (stream == "format")
    cmd = "ffprobe -v error -show_entries format=" + entry + " -of default=nw=1:nk=1 " + Quote(file);
  else
    cmd = "ffprobe -v error -select_streams " + stream + " -show_entries stream=" + entry +
          " -of default=nw=1:nk=1 " + Quote(file);
  std::string out;
  Run(cmd + " 2>/dev/null", &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

namespace {

// Tests take rights away from folders to see a write fail; a user who is not root could not empty them again.
void MakeRemovable(const fs::path& dir) {
  std::error_code ec;
  // Rights come before the listing, since a folder without them cannot be read. Links are skipped
  // below to keep the walk inside this tree.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec)) MakeRemovable(it->path());
}

// Every folder TempDir made in this process, removed with everything in it when the process ends, so that a test
// which keeps its output folder for later checks, or fails before its own clean-up, leaves nothing behind.
class TTempDirs {
 public:
  ~TTempDirs() {
    if (getpid() != Owner) return;  // a forked child must not take the parent's folders away
    std::error_code ec;
    for (const std::string& d : Dirs) {
      // Plain removal comes first; only a folder that survives it gets its rights widened and a
      // second try. The error_code overloads report file system errors without throwing out of the
      // destructor.
      fs::remove_all(d, ec);
      if (!fs::exists(fs::symlink_status(d, ec))) continue;
      MakeRemovable(d);
      fs::remove_all(d, ec);
    }
  }
  void Add(const std::string& dir) {
    std::lock_guard<std::mutex> guard(Lock);
    Dirs.push_back(dir);
  }

 private:
  std::mutex Lock;
  std::vector<std::string> Dirs;
  pid_t Owner = getpid();
};

TTempDirs& MadeDirs() {
  static TTempDirs dirs;
  return dirs;
}

}  // namespace

std::string TempDir(const std::string& prefix) {
  TTempDirs& made = MadeDirs();  // constructed before the first folder, so destroyed after its last user
  // mkdtemp overwrites the six X in place, so afterwards tmpl holds the real folder name.
  std::string tmpl = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  made.Add(tmpl);
  return tmpl;
}

}  // namespace fixtures
