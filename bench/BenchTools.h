// Small helpers the benchmark programs share: running a command and reading its output, CPU time and memory of this process, and where
// the build put this program and the program folder.
#pragma once
#include <limits.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

// The command's exit code, or -1 when it did not exit normally.
inline int Shell(const std::string& cmd) {
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// What the command writes to its standard output.
inline std::string Capture(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// CPU seconds (user + system) used so far by this process (RUSAGE_SELF) or by its finished children
// (RUSAGE_CHILDREN).
inline double CpuSeconds(int who = RUSAGE_SELF) {
  struct rusage ru {};
  getrusage(who, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// A number field of /proc/self/status, such as "VmRSS:" or "VmHWM:" (in kB) or "Threads:"; 0 when missing.
inline long StatusField(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  return 0;
}

inline std::string SelfPath() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  buf[n] = '\0';
  return buf;
}

// The program folder (catalogue, pictures) beside the bench folder of the build, with a trailing slash.
inline std::string AppDir() {
  return std::filesystem::path(SelfPath()).parent_path().parent_path().string() + "/app/";
}

}  // namespace bench
