// Adding many files through the item list's add path (probes on worker threads, rows in order) against the
// command line getting the same information from the same files: ffprobe's format and streams, and for a file
// with a picture its first picture scaled into the list's thumbnail box (ffmpeg -frames:v 1), one file after
// another and 15 at a time. Prints what both sides found for one file of each kind first. Also the longest time
// the window's event loop went without running while the files were added.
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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchTools.h"
#include "FRMVideoItem.h"
#include "FRMVideoList.h"
#include "ItemProbe.h"
#include "internal/CpuBudget.h"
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

// The command line's side for one file ($1): ffprobe's format and streams, then, when there is a picture, the
// first one scaled into the thumbnail box as RGB ($2: where it goes).
std::string ReferenceScript(const fs::path& dir) {
  const fs::path script = dir / "reference.sh";
  std::ofstream f(script);
  f << "out=$(ffprobe -v error -show_format -show_streams \"$1\") || exit 1\n"
       "case \"$out\" in *codec_type=video*)\n"
       "  ffmpeg -nostdin -v error -y -i \"$1\" -map 0:v:0 -frames:v 1 -vf scale=w="
    << TVidoeItemFrm::kThumbWidth << ":h=" << TVidoeItemFrm::kThumbHeight
    << ":force_original_aspect_ratio=decrease -pix_fmt rgb24 -f rawvideo \"$2\" || exit 1;;\n"
       "esac\n";
  return script.string();
}

// Seconds for the command line's side over the files, `parallel` at a time.
double Reference(const std::string& script, const std::vector<std::string>& files, int parallel) {
  const fs::path list = fs::temp_directory_path() / ("add_bench_list_" + std::to_string(getpid()));
  {
    FILE* f = std::fopen(list.c_str(), "w");
    for (const std::string& s : files) std::fprintf(f, "%s%c", s.c_str(), '\0');
    std::fclose(f);
  }
  const auto t0 = Clock::now();
  const std::string cmd = "xargs -0 -n 1 -P " + std::to_string(parallel) + " sh -c 'sh " + script +
                          " \"$0\" /dev/null' < '" + list.string() + "' > /dev/null";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "the command line reported errors\n");
  const double s = Since(t0);
  fs::remove(list);
  return s;
}

// A key=value of ffprobe's output, the first at or after `from`.
std::string Field(const std::string& text, const std::string& key, size_t from = 0) {
  const size_t at = text.find("\n" + key + "=", from);
  if (at == std::string::npos) return "-";
  const size_t begin = at + key.size() + 2;
  return text.substr(begin, text.find('\n', begin) - begin);
}

// What each side found in one file: the list's probe (its job fields and thumbnail) and the command line's.
void Compare(const std::string& script, const fs::path& dir, const std::string& file) {
  const queue::TItemProbe p = queue::ProbeFile(file, TVidoeItemFrm::kThumbWidth, TVidoeItemFrm::kThumbHeight);
  std::printf("  %s\n", fs::path(file).filename().c_str());
  const size_t lead = p.Job.FormatName.find_first_not_of(' ');
  const std::string format = lead == std::string::npos ? "-" : p.Job.FormatName.substr(lead);
  std::printf("    list:    format %s, size %s, length %s, thumbnail %dx%d\n", format.c_str(),
              p.Job.SourceSize.empty() ? "-" : p.Job.SourceSize.c_str(), p.Job.LengthText.c_str(),
              p.Thumbnail.Width, p.Thumbnail.Height);
  const std::string probe = "\n" + bench::Capture("ffprobe -v error -show_format -show_streams '" + file + "'");
  const fs::path thumb = dir / "thumb.rgb";
  fs::remove(thumb);
  bench::Shell("sh " + script + " '" + file + "' '" + thumb.string() + "' >/dev/null");
  const auto bytes = fs::exists(thumb) ? fs::file_size(thumb) : 0;
  // The scaled picture's width from ffmpeg's own choice: bytes / 3 / height, the height from the box and aspect.
  const std::string w = Field(probe, "width"), h = Field(probe, "height");
  std::string shown = "none";
  if (bytes > 0 && w != "-" && h != "-") {
    const double sw = std::atof(w.c_str()), sh = std::atof(h.c_str());
    const double k = std::min(TVidoeItemFrm::kThumbWidth / sw, TVidoeItemFrm::kThumbHeight / sh);
    const long th = std::lround(sh * k);
    shown = std::to_string(th > 0 ? bytes / 3 / th : 0) + "x" + std::to_string(th);
  }
  const size_t formatAt = probe.find("[FORMAT]");
  std::printf("    ffprobe: format %s, size %s, length %s s, thumbnail %s (%ju bytes of RGB)\n",
              Field(probe, "format_name").c_str(), w == "-" ? "-" : (w + "x" + h).c_str(),
              Field(probe, "duration", formatAt == std::string::npos ? 0 : formatAt).c_str(),
              shown.c_str(), static_cast<uintmax_t>(bytes));
  fs::remove(thumb);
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
  const std::string script = ReferenceScript(work);
  // Warm the page cache for both sides alike.
  Reference(script, same, 16);
  Reference(script, mix, 16);

  std::printf("cores: %d usable (of %ld online)\n\n", media::cpu::UsableCpus(), sysconf(_SC_NPROCESSORS_ONLN));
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
  std::printf("what each side found (the list's probe; ffprobe and ffmpeg's first picture in the %dx%d box)\n",
              TVidoeItemFrm::kThumbWidth, TVidoeItemFrm::kThumbHeight);
  for (const std::string& f : {mp4, avi, mp3, png, jpg, mkv}) Compare(script, work, f);
  std::printf("\n");

  const TAddResult a = AddThroughTheList(same);
  const double s1 = Reference(script, same, 1);
  std::printf("%d 720p mp4 files\n", count);
  std::printf("  the list's add path        %7.2f s  (%d rows, longest stall of the window %.0f ms)\n", a.Seconds,
              a.Rows, a.LongestStallMs);
  std::printf("  removing them all          %7.3f s\n", a.RemoveSeconds);
  std::printf("  command line, one by one   %7.2f s  (ffprobe, ffmpeg's first picture)\n", s1);
  std::printf("  ratio                      %7.2f\n\n", a.Seconds / s1);

  const TAddResult b = AddThroughTheList(mix);
  const double s15 = Reference(script, mix, 15);
  std::printf("%d mixed files (720p mp4, avi, mp3, 1080p png, 12 MP jpeg, 1080p mkv)\n", mixed);
  std::printf("  the list's add path        %7.2f s  (%d rows, longest stall of the window %.0f ms)\n", b.Seconds,
              b.Rows, b.LongestStallMs);
  std::printf("  command line, 15 at a time %7.2f s\n", s15);
  std::printf("  ratio                      %7.2f\n", b.Seconds / s15);
  fs::remove_all(work);
  return 0;
}
