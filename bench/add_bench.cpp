// Adding many files through the item list's add path (probes on worker threads, rows in order) against the
// ffprobe command line on the same files: one after another, and 15 at a time. Also the longest time the
// window's event loop went without running while the files were added.
//   bench_add_bench [files=500] [mixed=300]
//   ADD_BENCH_ONLY_LIST=1|mixed bench_add_bench   only the list's add path, on the same or the mixed files
//   ADD_BENCH_MEMORY=40 bench_add_bench   resident memory of the program over a batch of 40 720p clips: added,
//                                         converted, the list cleared
// Runs headless (QT_QPA_PLATFORM=offscreen is set when no display is given).
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchTools.h"
#include "FRMVideoList.h"
#include "MainActions.h"
#include "UnitPfDataAdapter.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

class TBenchDispatcher : public media::IDispatcher {
 public:
  void post(std::function<void()> fn) override {
    QMetaObject::invokeMethod(&Context, [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
  }
  void processPending() override { QCoreApplication::processEvents(); }

 private:
  QObject Context;
};

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

bool Make(const std::string& out, const std::string& args) {
  return std::system(("ffmpeg -v error -y " + args + " '" + out + "'").c_str()) == 0;
}

// Seconds for ffprobe over the files, `parallel` processes at a time.
double Ffprobe(const std::vector<std::string>& files, int parallel) {
  const fs::path list = fs::temp_directory_path() / ("add_bench_list_" + std::to_string(getpid()));
  {
    FILE* f = std::fopen(list.c_str(), "w");
    for (const std::string& s : files) std::fprintf(f, "%s%c", s.c_str(), '\0');
    std::fclose(f);
  }
  const auto t0 = Clock::now();
  const std::string cmd = "xargs -0 -n 1 -P " + std::to_string(parallel) +
                          " ffprobe -v error -show_format -show_streams < '" + list.string() + "' > /dev/null";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "ffprobe reported errors\n");
  const double s = Since(t0);
  fs::remove(list);
  return s;
}

struct TAddResult {
  double Seconds = 0;
  double LongestStallMs = 0;
  int Rows = 0;
  double RemoveSeconds = 0;
};

TAddResult AddThroughTheList(const std::vector<std::string>& files) {
  profiles::TPfDataAdapter adapter;
  TMainActions main;
  TBenchDispatcher dispatcher;
  TVideoListFrm list(nullptr, adapter, main, dispatcher);
  list.resize(954, 400);
  list.show();
  QCoreApplication::processEvents();
  // A timer that should tick every 5 ms: the longest gap is how long the window could not react.
  QElapsedTimer gap;
  double longest = 0;
  QTimer tick;
  tick.setInterval(5);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longest = std::max(longest, static_cast<double>(gap.nsecsElapsed()) / 1e6);
    gap.restart();
  });
  gap.start();
  tick.start();
  const auto t0 = Clock::now();
  list.AddFiles(files);
  TAddResult r;
  r.Seconds = Since(t0);
  tick.stop();
  r.LongestStallMs = longest;
  r.Rows = list.RowCount();
  // Removing them all again, selected from the top.
  list.SelectAll();
  const auto t1 = Clock::now();
  list.RemoveSelected();
  r.RemoveSeconds = Since(t1);
  return r;
}

long RssMb() { return bench::StatusField("VmRSS:") / 1024; }

void Settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The program's memory over a batch: the list made, files added, all converted at the default number at a time,
// then the list cleared.
void MemoryOverABatch(const std::vector<std::string>& files, const fs::path& outDir) {
  long peak = 0;
  std::printf("\nmemory over a batch of %zu files through the list (%d at a time)\n", files.size(),
              queue::DefaultJobs());
  std::printf("  before the list          %6ld MB\n", RssMb());
  profiles::TPfDataAdapter adapter;
  adapter.OutputDir = outDir.string();
  TMainActions main;
  TBenchDispatcher dispatcher;
  TVideoListFrm list(nullptr, adapter, main, dispatcher);
  list.resize(954, 400);
  list.show();
  Settle(200);
  std::printf("  list shown               %6ld MB\n", RssMb());
  list.AddFiles(files);
  Settle(300);
  std::printf("  %3d rows                 %6ld MB\n", list.RowCount(), RssMb());
  list.SelectAll();
  profiles::TProfile* profile = adapter.DataService->General->Categories.begin()->second->Profiles.front().get();
  main.PopupForItem = false;
  adapter.SetCurrentProfile(profile);
  bool ended = false;
  QObject::connect(&list, &TVideoListFrm::RunFinished, [&](const TRunReport&) { ended = true; });
  QObject::connect(&list, &TVideoListFrm::RunProgress, [&](int) { peak = std::max(peak, RssMb()); });
  const auto t0 = Clock::now();
  list.StartConversion();
  while (!ended) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  std::printf("  peak while converting    %6ld MB  (%.1f s)\n", peak, Since(t0));
  Settle(600);
  std::printf("  after the run            %6ld MB\n", RssMb());
  list.ClearAll();
  Settle(600);
  std::printf("  after clearing the list  %6ld MB\n", RssMb());
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const int count = argc > 1 ? std::atoi(argv[1]) : 500;
  const int mixed = argc > 2 ? std::atoi(argv[2]) : 300;
  // The list reads its pictures and the catalogue from the program's folder.
  const fs::path self = fs::canonical("/proc/self/exe");
  fs::current_path(self.parent_path().parent_path() / "app");
  QApplication app(argc, argv);

  const fs::path work = fs::temp_directory_path() / ("add_bench_" + std::to_string(getpid()));
  fs::create_directories(work);
  const std::string mp4 = (work / "a.mp4").string(), avi = (work / "b.avi").string(),
                    mp3 = (work / "c.mp3").string(), png = (work / "d.png").string(),
                    jpg = (work / "e.jpg").string(), mkv = (work / "f.mkv").string();
  bool ok = Make(mp4, "-f lavfi -i testsrc2=size=1280x720:rate=30:duration=5 -f lavfi -i sine=duration=5 "
                      "-c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest") &&
            Make(avi, "-f lavfi -i testsrc=size=640x480:rate=25:duration=5 -f lavfi -i sine=duration=5 "
                      "-c:v mpeg4 -c:a libmp3lame -shortest") &&
            Make(mp3, "-f lavfi -i sine=duration=30 -c:a libmp3lame") &&
            Make(png, "-f lavfi -i testsrc2=size=1920x1080 -frames:v 1") &&
            Make(jpg, "-f lavfi -i testsrc2=size=4000x3000 -frames:v 1 -q:v 3") &&
            Make(mkv, "-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=5 -c:v libx264 -preset ultrafast "
                      "-pix_fmt yuv420p");
  if (!ok) return 1;

  auto copies = [&](const std::vector<std::string>& kinds, int n, const std::string& prefix) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
      const std::string& src = kinds[static_cast<size_t>(i) % kinds.size()];
      const fs::path to = work / (prefix + std::to_string(i) + fs::path(src).extension().string());
      fs::copy_file(src, to);
      out.push_back(to.string());
    }
    return out;
  };
  const std::vector<std::string> same = copies({mp4}, count, "v");
  const std::vector<std::string> mix = copies({mp4, avi, mp3, png, jpg, mkv}, mixed, "m");
  // Warm the page cache for both sides alike.
  Ffprobe(same, 16);
  Ffprobe(mix, 16);

  std::printf("cores: %u\n\n", std::thread::hardware_concurrency());
  if (std::getenv("ADD_BENCH_MEMORY")) {
    const int n = std::atoi(std::getenv("ADD_BENCH_MEMORY"));
    const std::vector<std::string> clips = copies({mp4}, n > 0 ? n : 40, "c");
    fs::create_directories(work / "out");
    MemoryOverABatch(clips, work / "out");
    fs::remove_all(work);
    return 0;
  }
  if (std::getenv("ADD_BENCH_ONLY_LIST")) {
    const TAddResult r = AddThroughTheList(std::string(std::getenv("ADD_BENCH_ONLY_LIST")) == "mixed" ? mix : same);
    std::printf("list only: %.2f s, stall %.0f ms\n", r.Seconds, r.LongestStallMs);
    fs::remove_all(work);
    return 0;
  }
  const TAddResult a = AddThroughTheList(same);
  const double s1 = Ffprobe(same, 1);
  std::printf("%d 720p mp4 files\n", count);
  std::printf("  the list's add path     %7.2f s  (%d rows, longest stall of the window %.0f ms)\n", a.Seconds, a.Rows,
              a.LongestStallMs);
  std::printf("  removing them all       %7.3f s\n", a.RemoveSeconds);
  std::printf("  ffprobe one at a time   %7.2f s\n", s1);
  std::printf("  ratio                   %7.2f\n\n", a.Seconds / s1);

  const TAddResult b = AddThroughTheList(mix);
  const double s15 = Ffprobe(mix, 15);
  std::printf("%d mixed files (720p mp4, avi, mp3, 1080p png, 12 MP jpeg, 1080p mkv)\n", mixed);
  std::printf("  the list's add path     %7.2f s  (%d rows, longest stall of the window %.0f ms)\n", b.Seconds, b.Rows,
              b.LongestStallMs);
  std::printf("  ffprobe 15 at a time    %7.2f s\n", s15);
  std::printf("  ratio                   %7.2f\n", b.Seconds / s15);
  fs::remove_all(work);
  return 0;
}
