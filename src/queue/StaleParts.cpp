/*
 * Deletes leftover ".part" files from one folder in two passes. The first picks candidates by
 * name, file type and modification time; the second drops those listed as open under /proc. The
 * walk over /proc is made once, and only if there are candidates. A folder that cannot be opened
 * gives an empty result.
 */
#include "StaleParts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <ctime>
#include <filesystem>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace queue {
namespace {

// Taken when the program is loaded: a file written before it cannot be one of this process's.
const time_t kProcessStart = std::time(nullptr);

// Every file some process of this user holds open, by its path.
std::set<std::string> OpenFiles() {
  std::set<std::string> open;
  std::error_code ec;
  for (const fs::directory_entry& p : fs::directory_iterator("/proc", ec)) {
    const std::string pid = p.path().filename().string();
    if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0]))) continue;
    std::error_code fdEc;
    for (const fs::directory_entry& fd : fs::directory_iterator(p.path() / "fd", fdEc)) {
      char buf[PATH_MAX];
      const ssize_t n = ::readlink(fd.path().c_str(), buf, sizeof buf - 1);
      // readlink writes no terminator, so the length goes along with the buffer.
      if (n > 0) open.emplace(buf, static_cast<size_t>(n));
    }
  }
  return open;
}

}  // namespace

std::vector<std::string> RemoveStalePartFiles(const std::string& dir) {
  std::vector<std::string> removed;
  std::error_code ec;
  std::vector<fs::path> candidates;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() <= 5 || name.compare(name.size() - 5, 5, ".part") != 0) continue;
    struct stat sb {};
    // lstat looks at a symbolic link itself, so a link named like a part file is passed over.
    if (::lstat(e.path().c_str(), &sb) != 0 || !S_ISREG(sb.st_mode) || sb.st_mtime >= kProcessStart) continue;
    candidates.push_back(e.path());
  }
  if (candidates.empty()) return removed;
  const std::set<std::string> open = OpenFiles();
  for (const fs::path& p : candidates) {
    std::error_code cec;
    // The links under /proc hold resolved absolute paths; a relative dir, or one reached through a
    // link, would match none of them without this step.
    const fs::path canonical = fs::canonical(p, cec);
    if (cec || open.count(canonical.string())) continue;
    if (fs::remove(p, cec)) removed.push_back(p.string());
  }
  return removed;
}

}  // namespace queue
