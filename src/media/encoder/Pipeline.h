// Runs one configured task: a reading stage (demux, decode and the video filters) feeding, through a bounded queue,
// the stage that encodes the pictures and writes the file; when there are pictures, the sound is filtered and
// encoded beside it on a thread of its own.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "FFEncoder.h"

namespace media {
namespace enc {

struct InputFile;
struct OutputFile;
class LibErrors;
class TaskControl;

struct RunHooks {
  // Output time reached and the total (µs, total <= 0 when unknown); called on the encoding thread.
  std::function<void(int64_t, int64_t)> progress;
  int progressIntervalMs = 500;
  // The video output hook, null when the task has none; hookMutex makes calls one at a time across tasks.
  std::function<void(THookPicture&, int64_t)> hook;
  std::mutex* hookMutex = nullptr;
};

struct RunResult {
  bool finished = false;  // ran to its end without being stopped
  bool error = false;
  std::string message;
  TShortfall shortfall;   // for a finished task
};

// The progress total of a task: the -t duration, else the input's length after the start points.
int64_t TotalDuration(const InputFile& in, const OutputFile& out);

// Never throws. On error the incomplete output file is deleted.
RunResult RunTask(InputFile& in, OutputFile& out, TaskControl& ctl, const RunHooks& hooks, LibErrors& errs);

}  // namespace enc
}  // namespace media
