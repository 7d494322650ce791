// How many conversions at a time convert a batch fastest, and what each choice costs in memory: the same clips
// through the item list's run (TBatchRunner, the iPad H.264 profile of the catalogue) with N = 1, 2, 3, ...
// Each N runs in a child process of its own, so that its peak memory is its own.
//   bench_batch_bench [clips=12] [seconds=4] [size=1280x720] [jobs=1,2,3,4,6,8]
#include <limits.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "BatchRunner.h"
#include "BenchTools.h"
#include "EntyMediaInfo.h"
#include "FFDecoder.h"
#include "ItemProbe.h"
#include "OptionBuilder.h"
#include "UnitPfDataService.h"
#include "UnitTools.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The child: converts every clip of the folder with N at a time; prints "wall cpu peakKb failures".
int Child(int jobs, const std::string& clipDir, const std::string& outDir) {
  profiles::TPfDataService catalogue;
  catalogue.BaseDir = bench::AppDir();
  catalogue.LoadCatalogue("Profile/", "general.xml");
  // The raw pointer belongs to the catalogue, which must stay alive as long as the profile is
  // used.
  profiles::TProfile* profile = catalogue.General->Categories.begin()->second->Profiles.front().get();
  std::vector<std::unique_ptr<profiles::TMediaInfo>> jobsList;
  for (const auto& e : fs::directory_iterator(clipDir)) {
    media::TFFDecoder dec;
    if (!dec.LoadFile(e.path().string())) continue;
    auto job = std::make_unique<profiles::TMediaInfo>();
    queue::ProbeIntoJob(dec, *job);
    profiles::ApplyProfile(*job, *profile);
    jobsList.push_back(std::move(job));
  }
  media::TQueueDispatcher dispatcher;
  queue::TBatchRunner runner(dispatcher);
  bool ended = false;
  int failures = 0;
  // Set before Start so that no report is missed. A task number of 0 or more reports one
  // conversion, a negative one the end of the whole run. The flag and the counter are plain
  // variables, which relies on the dispatcher loop below running this callback on its own thread.
  runner.OnTerminate = [&](int task, bool finished, bool, const std::string& message) {
    if (task < 0) ended = true;
    else if (!finished) {
      ++failures;
      std::cerr << "task " << task << ": " << message << "\n";
    }
  };
  // The clock starts after the catalogue and the probes, so the wall time covers the conversions,
  // while the CPU time and peak memory printed below count the process from its start.
  const auto t0 = Clock::now();
  // The task number is the index into jobsList, which is captured by reference and so must stay
  // unchanged until the run has ended.
  runner.Start(static_cast<int>(jobsList.size()), jobs, [&](int task, media::TFFEncoder& enc, std::string& reason) {
    media::TOutputOptions oo;
    media::TInputOptions io;
    queue::BuildOutputOptions(*jobsList[static_cast<size_t>(task)], outDir, oo);
    queue::BuildInputOptions(*jobsList[static_cast<size_t>(task)], io);
    int index = -1;
    return queue::CreateTask(enc, io, oo, index, &reason) == queue::TCreateTaskResult::Created;
  });
  while (!ended) dispatcher.waitAndProcess(100);
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  // The parent reads these four numbers in this order with fscanf, so both formats must change
  // together. Failure messages go to stderr, which keeps them out of that pipe.
  std::printf("%.3f %.3f %ld %d\n", wall, bench::CpuSeconds(), bench::StatusField("VmHWM:"), failures);
  return 0;
}

// Splits at commas, so "1,2,8" gives 1, 2 and 8. An empty text gives an empty list, and an item
// that is not a number becomes 0 through atoi.
std::vector<int> ParseList(const std::string& s) {
  std::vector<int> out;
  std::stringstream ss(s);
  std::string item;
  while (std::getline(ss, item, ',')) out.push_back(std::atoi(item.c_str()));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // A full normal call also has four arguments, so only the word --child tells the two apart.
  if (argc == 5 && std::string(argv[1]) == "--child") return Child(std::atoi(argv[2]), argv[3], argv[4]);
  const int clips = argc > 1 ? std::atoi(argv[1]) : 12;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 4;
  const std::string size = argc > 3 ? argv[3] : "1280x720";
  const std::vector<int> jobs = ParseList(argc > 4 ? argv[4] : "1,2,3,4,6,8");

  const fs::path work = fs::temp_directory_path() / ("batch_bench_" + std::to_string(getpid()));
  const fs::path clipDir = work / "clips";
  fs::create_directories(clipDir);
  std::cout << "making " << clips << " clips of " << seconds << " s at " << size << "...\n" << std::flush;
  const std::string first = (clipDir / "clip0.mp4").string();
  const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size + ":rate=30:duration=" +
                           std::to_string(seconds) + " -f lavfi -i sine=frequency=440:duration=" +
                           std::to_string(seconds) + " -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest '" +
                           first + "'";
  if (std::system(make.c_str()) != 0) {
    std::cerr << "ffmpeg failed\n";
    return 1;
  }
  // Copying one encoded clip gives each task the same work and saves encoding the source again.
  for (int i = 1; i < clips; ++i) fs::copy_file(first, clipDir / ("clip" + std::to_string(i) + ".mp4"));

  cpu_set_t set;
  // Counts the cores this process may run on, which can be fewer than the machine has; 1 when the
  // call fails.
  const int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  const int64_t memory = static_cast<int64_t>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
  std::cout << "machine: " << cores << " cores, " << memory / (1024 * 1024) << " MB; memory budget "
            << queue::RunMemoryBudget(memory) / (1024 * 1024) << " MB\n\n";
  std::printf("%6s %9s %10s %9s %12s %13s\n", "jobs", "wall s", "clips/min", "CPU s", "peak RSS MB", "MB per job");
  double best = 1e30;
  int bestJobs = 0;
  for (int n : jobs) {
    const fs::path outDir = work / ("out" + std::to_string(n));
    fs::create_directories(outDir);
    const std::string cmd = "'" + bench::SelfPath() + "' --child " + std::to_string(n) + " '" + clipDir.string() + "' '" +
                            outDir.string() + "'";
    FILE* p = popen(cmd.c_str(), "r");
    double wall = 0, cpu = 0;
    long peak = 0;
    // Stays -1 when the child cannot be started or ends before printing all four numbers, which
    // sets that case apart from a count of failed conversions.
    int failures = -1;
    if (p) {
      if (std::fscanf(p, "%lf %lf %ld %d", &wall, &cpu, &peak, &failures) != 4) failures = -1;
      pclose(p);
    }
    fs::remove_all(outDir);
    if (failures != 0) {
      std::printf("%6d   failed (%d)\n", n, failures);
      continue;
    }
    // With 12 clips in 30 s at 4 jobs and a peak of 819200 kB, the row shows 24.0 clips/min, 800
    // MB and 200 MB per job. The last figure divides the whole process, so it includes the memory
    // that does not grow with the jobs.
    std::printf("%6d %9.2f %10.1f %9.1f %12.0f %13.0f\n", n, wall, clips * 60.0 / wall, cpu, peak / 1024.0,
                peak / 1024.0 / n);
    std::fflush(stdout);
    if (wall < best) {
      best = wall;
      bestJobs = n;
    }
  }
  fs::remove_all(work);
  std::cout << "\nfastest here: " << bestJobs << " at a time\n";
  std::cout << "default (DefaultJobs) here: " << queue::DefaultJobs() << "\n";
  // The 64-bit gb keeps the byte count below from overflowing: 64 GB is 68719476736 bytes.
  const struct {
    int cores;
    int64_t gb;
  } machines[] = {{2, 7}, {4, 8}, {8, 16}, {16, 32}, {32, 64}};
  for (const auto& m : machines)
    std::cout << "default for " << m.cores << " cores, " << m.gb << " GB: "
              << queue::DefaultJobs(m.cores, m.gb * 1024 * 1024 * 1024) << "\n";
  return 0;
}
