// What a batch leaves behind: resident memory before, at the peak of and after a run of the item list's path
// (probes on worker threads, then TBatchRunner with the default number of tasks at a time), and after the
// process has handed its free heap back (ReleaseFreeMemory, what the list does after a run and a clear).
//   bench_memory_bench [clips=30] [seconds=2] [size=1280x720] [jobs=default]
#include <limits.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "BatchRunner.h"
#include "BenchTools.h"
#include "EntyMediaInfo.h"
#include "ItemProbe.h"
#include "OptionBuilder.h"
#include "UnitPfDataService.h"

namespace fs = std::filesystem;

namespace {

// Reads the resident memory of this moment, not a high-water mark, so successive rows can fall as
// well as rise. /proc gives kB, hence the division.
void Print(const char* when) {
  std::printf("%-34s RSS %7.1f MB   threads %ld\n", when, bench::StatusField("VmRSS:") / 1024.0, bench::StatusField("Threads:"));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int clips = argc > 1 ? std::atoi(argv[1]) : 30;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 2;
  const std::string size = argc > 3 ? argv[3] : "1280x720";
  const int jobs = argc > 4 ? std::atoi(argv[4]) : queue::DefaultJobs();

  const fs::path work = fs::temp_directory_path() / ("memory_bench_" + std::to_string(getpid()));
  fs::create_directories(work / "clips");
  fs::create_directories(work / "out");
  const std::string first = (work / "clips" / "clip0.mp4").string();
  const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size + ":rate=30:duration=" +
                           std::to_string(seconds) + " -f lavfi -i sine=duration=" + std::to_string(seconds) +
                           " -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest '" + first + "'";
  if (std::system(make.c_str()) != 0) return 1;
  std::vector<std::string> files{first};
  for (int i = 1; i < clips; ++i) {
    files.push_back((work / "clips" / ("clip" + std::to_string(i) + ".mp4")).string());
    fs::copy_file(first, files.back());
  }
  Print("start");
  media::TQueueDispatcher startDispatcher;
  queue::TBatchRunner first0(startDispatcher);  // as in the program, the list's runner exists before any probe

  profiles::TPfDataService catalogue;
  catalogue.BaseDir = bench::AppDir();
  catalogue.LoadCatalogue("Profile/", "general.xml");
  profiles::TProfile* profile = catalogue.General->Categories.begin()->second->Profiles.front().get();
  Print("catalogue read");

  // Sized in full before the threads start: each thread then writes only its own elements, and the
  // vector never reallocates under them, so no lock is needed.
  std::vector<queue::TItemProbe> probes(files.size());
  {
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 8; ++t)
      threads.emplace_back([&, t] {
        // Thread t takes every eighth file from t on. With 30 files, thread 0 probes 0, 8, 16 and
        // 24, and thread 7 probes 7, 15 and 23; with fewer than 8 files some threads find nothing
        // to do.
        for (size_t i = t; i < files.size(); i += 8) probes[i] = queue::ProbeFile(files[i], 62, 41);
      });
    for (auto& t : threads) t.join();
  }
  Print("probed");

  {
    // The runner is declared after the dispatcher it refers to, so it is destroyed first. Both are
    // gone at the end of this block, before the probes are cleared.
    media::TQueueDispatcher dispatcher;
    queue::TBatchRunner runner(dispatcher);
    bool ended = false;
    long peak = 0;
    // Sampled at progress reports, so a short spike between two of them is not seen. VmHWM would
    // also count the stages before the run.
    runner.OnProgress = [&](int, int64_t, int64_t) { peak = std::max(peak, bench::StatusField("VmRSS:")); };
    runner.OnTerminate = [&](int task, bool, bool, const std::string&) { ended = task < 0; };
    for (auto& p : probes) profiles::ApplyProfile(p.Job, *profile);
    // Tasks read their job from probes by index, so the vector must stay as it is until the run
    // has ended.
    runner.Start(static_cast<int>(probes.size()), jobs, [&](int task, media::TFFEncoder& enc, std::string& reason) {
      media::TOutputOptions oo;
      media::TInputOptions io;
      queue::BuildOutputOptions(probes[static_cast<size_t>(task)].Job, (work / "out").string(), oo);
      queue::BuildInputOptions(probes[static_cast<size_t>(task)].Job, io);
      int index = -1;
      return queue::CreateTask(enc, io, oo, index, &reason) == queue::TCreateTaskResult::Created;
    });
    while (!ended) dispatcher.waitAndProcess(100);
    std::printf("%-34s RSS %7.1f MB   (%d at a time)\n", "peak while converting", peak / 1024.0, jobs);
    Print("run ended");
  }
  // clear destroys the elements but keeps the vector's storage; shrink_to_fit asks for that to be
  // released too.
  probes.clear();
  probes.shrink_to_fit();
  Print("rows gone");
  // The drop from the row before to the row after is memory already freed by the code but still
  // held by the heap.
  queue::ReleaseFreeMemory();
  Print("after ReleaseFreeMemory");
  fs::remove_all(work);
  // Keeps the process alive for 30 s after its last row, so that its memory can be looked at from
  // outside.
  if (std::getenv("MEMORY_BENCH_HOLD")) std::this_thread::sleep_for(std::chrono::seconds(30));
  return 0;
}
