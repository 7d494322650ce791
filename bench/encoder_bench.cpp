// The program's real path against the ffmpeg command line on the same work. Ours is video-convert with a
// catalogue profile (the option builder, batch runner and probe that the window uses too); the reference is the
// ffmpeg command built from ffprobe of our output: same size, rate, profile, level, bitrates, x264 options and
// x264 thread count. Each case prints what both outputs are; a ratio is given only when the frame counts and the
// x264 options strings are the same. Both sides pay their process start. "x264 alone" encodes the same scaled
// pictures, read raw from memory, with the same options; "limit" is that x264 alone while the rest of our work
// (decoding, scaling, the sound) runs beside it in another process at the same pace, until both have ended: what
// this machine allows.
//   bench_encoder_bench [runs=5] [case...]      cases: p720 n720 p1080 p2160 p720x50 sound four eight
//   PROFILE=name (default iPad-MP4), JOBS=n for ours in "eight" (default: the program's own).
// Run it under taskset to measure on fewer cores; the sources are made once in $TMPDIR/encoder_bench.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BenchTools.h"
#include "internal/CpuBudget.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct TCost {
  double wall = 0, cpu = 0;
  long switches = 0;  // voluntary context switches
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs the command through the shell (so several can run at once with & and wait); the cost is the shell's
// with every process it waited for.
TCost Run(const std::string& cmd) {
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage ru {};
  if (pid < 0 || wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "failed: %s\n", cmd.c_str());
    std::exit(1);
  }
  TCost c;
  c.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  c.cpu = ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  c.switches = ru.ru_nvcsw;
  return c;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// The options string libx264 writes into its first SEI ("x264 - core ... - options: ..."), or empty.
std::string X264Options(const std::string& file) {
  std::ifstream f(file, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t at = data.find("x264 - core");
  if (at == std::string::npos) return "";
  const size_t opt = data.find("options: ", at);
  if (opt == std::string::npos) return "";
  const size_t end = data.find('\0', opt);
  return data.substr(opt + 9, end == std::string::npos ? std::string::npos : end - opt - 9);
}

std::string X264Field(const std::string& opts, const std::string& key) {
  std::istringstream in(opts);
  std::string item;
  while (in >> item)
    if (item.rfind(key + "=", 0) == 0) return item.substr(key.size() + 1);
  return "";
}

// What ffprobe says of a file's first video and first audio stream (keys prefixed v. and a.).
std::map<std::string, std::string> Probe(const std::string& file) {
  std::map<std::string, std::string> m;
  for (const char* kind : {"v", "a"}) {
    const std::string out = bench::Capture(std::string("ffprobe -v error -count_packets -select_streams ") + kind +
                                    ":0 -show_entries stream=codec_name,profile,level,width,height,avg_frame_rate,"
                                    "nb_read_packets,bit_rate,sample_rate,channels,pix_fmt -of default=nw=1 " +
                                    Quote(file));
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
      const size_t eq = line.find('=');
      if (eq != std::string::npos) m[std::string(kind) + "." + line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  return m;
}

bool MoovFirst(const std::string& file) {
  std::ifstream f(file, std::ios::binary);
  std::string head(1 << 16, '\0');
  f.read(head.data(), head.size());
  const size_t moov = head.find("moov"), mdat = head.find("mdat");
  return moov != std::string::npos && (mdat == std::string::npos || moov < mdat);
}

std::string Kbit(const std::string& bps) {
  const long b = std::atol(bps.c_str());
  return std::to_string((b + 500) / 1000) + "k";
}

double Rate(const std::string& q) {
  const size_t slash = q.find('/');
  const double n = std::atof(q.c_str()), d = slash == std::string::npos ? 1 : std::atof(q.c_str() + slash + 1);
  return d > 0 ? n / d : 0;
}

struct TSource {
  std::string name, file;
  double rate = 25;
};

// A clip with a tone, made once; `noisy` lays moving grain over the pattern, as film has.
TSource MakeSource(const fs::path& dir, const std::string& name, const std::string& size, int rate, int seconds,
                   const std::string& bitrate, bool noisy) {
  TSource s{name, (dir / (name + ".mp4")).string(), static_cast<double>(rate)};
  if (fs::exists(s.file)) return s;
  std::printf("making %s (%s, %d fps, %d s)...\n", name.c_str(), size.c_str(), rate, seconds);
  std::fflush(stdout);
  const std::string t = std::to_string(seconds);
  Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + size + ":rate=" + std::to_string(rate) +
      ":duration=" + t + " -f lavfi -i sine=frequency=440:duration=" + t + ":sample_rate=48000 -ac 2 " +
      (noisy ? "-vf noise=alls=24:allf=t+u " : "") + "-c:v libx264 -preset fast -b:v " + bitrate +
      " -pix_fmt yuv420p -c:a aac -b:a 192k -shortest " + Quote(s.file + ".part.mp4"));
  fs::rename(s.file + ".part.mp4", s.file);
  return s;
}

std::string Ours(const std::string& profile, const std::vector<std::string>& files, const fs::path& out, int jobs = 0) {
  std::string cmd = "rm -rf " + Quote(out.string()) + " && " + Quote(bench::AppDir() + "video-convert") +
                    " --profile " + Quote(profile) + " --out " + Quote(out.string());
  if (jobs > 0) cmd += " --jobs " + std::to_string(jobs);
  for (const auto& f : files) cmd += " " + Quote(f);
  return cmd + " >/dev/null 2>&1";
}

std::string OnlyFile(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir)) return e.path().string();
  return "";
}

// The x264 and sound options of the command line that does what our output shows was done.
struct TReference {
  std::string video, audio, muxer;  // option groups of the ffmpeg command
  std::string x264;                 // our x264 options string
  std::string size;
};

TReference ReferenceFor(const std::string& ours, double sourceRate) {
  const auto p = Probe(ours);
  TReference r;
  r.x264 = X264Options(ours);
  auto get = [&p](const std::string& k) {
    auto it = p.find(k);
    return it == p.end() ? std::string() : it->second;
  };
  if (!get("v.codec_name").empty()) {
    r.size = get("v.width") + "x" + get("v.height");
    const double rate = Rate(get("v.avg_frame_rate"));
    std::string vf;
    // The command line's own order: a lower rate is taken before the scaler.
    if (rate > 0 && rate < sourceRate - 0.01) vf = "fps=" + get("v.avg_frame_rate") + ",";
    vf += "scale=" + get("v.width") + ":" + get("v.height");
    std::string profile = get("v.profile");
    std::transform(profile.begin(), profile.end(), profile.begin(), ::tolower);
    const std::string level = get("v.level");
    const std::string lvl = level.size() >= 2 ? level.substr(0, level.size() - 1) + "." + level.substr(level.size() - 1) : level;
    r.video = "-vf " + vf + " -c:v libx264 -coder 1 -flags +loop -cmp +chroma -partitions i8x8,i4x4,p8x8,b8x8 "
              "-me_method hex -subq 7 -me_range 16 -g 250 -keyint_min 25 -sc_threshold 40 -i_qfactor 0.71 "
              "-b_strategy 1 -qcomp 0.6 -qmin 10 -qmax 51 -qdiff 4 -bf 3 -refs 3 -direct-pred spatial -trellis 1 "
              "-mixed-refs 1 -weightb 1 -8x8dct 1 -fast-pskip 1 -wpredp 2 -b:v " +
              X264Field(r.x264, "bitrate") + "k -profile:v " + profile + " -level " + lvl + " -threads:v " +
              X264Field(r.x264, "threads") + " -pix_fmt " + get("v.pix_fmt");
  } else {
    r.video = "-vn";
  }
  if (!get("a.codec_name").empty()) {
    const std::string codec = get("a.codec_name") == "mp3" ? "libmp3lame" : get("a.codec_name");
    r.audio = "-c:a " + codec + " -b:a " + Kbit(get("a.bit_rate")) + " -ar " + get("a.sample_rate") + " -ac " +
              get("a.channels");
  } else {
    r.audio = "-an";
  }
  if (MoovFirst(ours)) r.muxer = "-movflags +faststart";
  return r;
}

std::string Ffmpeg(const std::string& src, const TReference& r, const std::string& out) {
  return "ffmpeg -nostdin -v error -y -i " + Quote(src) + " -map 0:v:0? -map 0:a:0? " + r.video + " " + r.audio +
         " " + r.muxer + " " + Quote(out);
}

struct TSummary {
  std::string what;
  double wall = 0, cpu = 0, alone = 0, beside = 0;
  bool same = false;
  double goal = 0;
};

void Line(const TSummary& s) {
  if (!s.same) {
    std::printf("  %-44s no ratio: the outputs differ\n", s.what.c_str());
    return;
  }
  std::printf("  %-44s wall %.3f  cpu %.3f", s.what.c_str(), s.wall, s.cpu);
  if (s.alone > 0) std::printf("  over x264 alone %.3f", s.alone);
  if (s.beside > 0) std::printf(" (limit %.3f)", s.beside);
  if (s.goal > 0) std::printf("  (goal wall <= %.2f: %s)", s.goal, s.wall <= s.goal ? "met" : "NOT met");
  std::printf("\n");
}

// Medians of interleaved pairs: which side goes first alternates, so neither always meets a warm or busy machine.
TSummary Compare(const std::string& what, int runs, const std::string& ours, const std::string& theirs,
                 double goal) {
  std::vector<double> wall, cpu, ow, tw, oc, tc, os, ts;
  for (int i = 0; i < runs; ++i) {
    TCost a, b;
    if (i % 2 == 0) {
      a = Run(ours);
      b = Run(theirs);
    } else {
      b = Run(theirs);
      a = Run(ours);
    }
    wall.push_back(a.wall / b.wall);
    cpu.push_back(a.cpu / b.cpu);
    ow.push_back(a.wall), tw.push_back(b.wall), oc.push_back(a.cpu), tc.push_back(b.cpu);
    os.push_back(a.switches), ts.push_back(b.switches);
  }
  std::printf("  ours %.2f s wall, %.2f s cpu, %.0f switches; ffmpeg %.2f s wall, %.2f s cpu, %.0f switches\n",
              Median(ow), Median(oc), Median(os), Median(tw), Median(tc), Median(ts));
  TSummary s;
  s.what = what;
  s.wall = Median(wall);
  s.cpu = Median(cpu);
  s.goal = goal;
  return s;
}

bool SameWork(const std::string& ours, const std::string& theirs) {
  const auto a = Probe(ours), b = Probe(theirs);
  bool same = true;
  for (const char* k : {"v.width", "v.height", "v.avg_frame_rate", "v.nb_read_packets", "v.profile", "v.level",
                        "a.codec_name", "a.sample_rate", "a.channels", "a.nb_read_packets"}) {
    auto ia = a.find(k), ib = b.find(k);
    const std::string va = ia == a.end() ? "-" : ia->second, vb = ib == b.end() ? "-" : ib->second;
    if (va != vb) {
      std::printf("  %s: ours %s, ffmpeg %s\n", k, va.c_str(), vb.c_str());
      if (std::string(k) != "a.nb_read_packets") same = false;
    }
  }
  auto get = [](const std::map<std::string, std::string>& m, const char* k) {
    auto it = m.find(k);
    return it == m.end() ? std::string("-") : it->second;
  };
  std::printf("  both: %sx%s %s fps, %s frames, %s level %s, video %s bit/s (ffmpeg %s), audio %s %s Hz %s ch %s bit/s\n",
              get(a, "v.width").c_str(), get(a, "v.height").c_str(), get(a, "v.avg_frame_rate").c_str(),
              get(a, "v.nb_read_packets").c_str(), get(a, "v.profile").c_str(), get(a, "v.level").c_str(),
              get(a, "v.bit_rate").c_str(), get(b, "v.bit_rate").c_str(), get(a, "a.codec_name").c_str(),
              get(a, "a.sample_rate").c_str(), get(a, "a.channels").c_str(), get(a, "a.bit_rate").c_str());
  const std::string xa = X264Options(ours), xb = X264Options(theirs);
  if (xa != xb) {
    std::printf("  x264 options DIFFER\n    ours:   %s\n    ffmpeg: %s\n", xa.c_str(), xb.c_str());
    same = false;
  } else if (!xa.empty()) {
    std::printf("  x264 options the same (threads=%s lookahead_threads=%s)\n", X264Field(xa, "threads").c_str(),
                X264Field(xa, "lookahead_threads").c_str());
  }
  std::printf("  sizes: ours %ju bytes, ffmpeg %ju bytes\n", static_cast<uintmax_t>(fs::file_size(ours)),
              static_cast<uintmax_t>(fs::file_size(theirs)));
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::vector<std::string> only(argv + std::min(argc, 2), argv + argc);
  auto wanted = [&only](const std::string& c) { return only.empty() || std::find(only.begin(), only.end(), c) != only.end(); };
  const std::string profile = std::getenv("PROFILE") ? std::getenv("PROFILE") : "iPad-MP4";
  const fs::path dir = fs::temp_directory_path() / "encoder_bench";
  const fs::path shm = fs::exists("/dev/shm") ? fs::path("/dev/shm/encoder_bench") : dir / "raw";
  fs::create_directories(dir);
  fs::create_directories(shm);
  const fs::path oursDir = dir / "ours", theirs = dir / "ffmpeg.mp4";
  std::printf("%d CPUs usable (of %ld online), %d runs per side, profile %s; %s\n", media::cpu::UsableCpus(),
              sysconf(_SC_NPROCESSORS_ONLN), runs, profile.c_str(), bench::Capture("date -u '+%F %H:%M UTC'").c_str());
  std::printf("load average before: %s\n", bench::Capture("cut -d' ' -f1-3 /proc/loadavg").c_str());

  struct TCase {
    std::string name, what;
    std::string size;
    int rate, seconds;
    std::string bitrate;
    bool noisy;
    double goal;
  };
  const TCase cases[] = {
      {"p720", "720p pattern", "1280x720", 25, 20, "4M", false, 0.90},
      {"n720", "720p film-like (noisy)", "1280x720", 25, 20, "8M", true, 0.95},
      {"p1080", "1080p pattern", "1920x1080", 25, 10, "8M", false, 0.90},
      {"p2160", "4K pattern (decode-bound)", "3840x2160", 25, 4, "20M", false, 0.95},
      {"p720x50", "720p 50 fps", "1280x720", 50, 10, "6M", false, 0.85},
  };
  std::vector<TSummary> table;
  // On two cores the goal is to be no slower than the command line.
  const bool twoCores = media::cpu::UsableCpus() <= 2;
  for (const TCase& c : cases) {
    if (!wanted(c.name)) continue;
    const TSource src = MakeSource(dir, c.name, c.size, c.rate, c.seconds, c.bitrate, c.noisy);
    std::printf("\n%s: %s\n", c.name.c_str(), c.what.c_str());
    Run(Ours(profile, {src.file}, oursDir));
    const std::string ours = OnlyFile(oursDir);
    const auto p = Probe(ours);
    const TReference ref = ReferenceFor(ours, src.rate);
    const std::string ff = Ffmpeg(src.file, ref, theirs.string());
    std::printf("  ffmpeg %s %s %s\n", ref.video.c_str(), ref.audio.c_str(), ref.muxer.c_str());
    Run(ff);
    const bool same = SameWork(ours, theirs.string());
    TSummary s{c.what};
    if (same) {
      s = Compare(c.what, runs, Ours(profile, {src.file}, oursDir), ff, c.goal);
      // x264 alone: the same pictures, scaled once beforehand and read raw from memory.
      const std::string raw = (shm / "pictures.yuv").string();
      std::string vf = ref.video.substr(4, ref.video.find(' ', 4) - 4);
      Run("ffmpeg -nostdin -v error -y -i " + Quote(src.file) + " -an -vf " + vf + " -pix_fmt yuv420p -f rawvideo " +
          Quote(raw));
      std::string enc = ref.video.substr(ref.video.find(" -c:v"));
      const std::string alone = (shm / "alone.mp4").string();
      const std::string aloneCmd = "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt yuv420p -s " + ref.size +
                                   " -r " + p.at("v.avg_frame_rate") + " -i " + Quote(raw) + enc + " -an " + Quote(alone);
      std::vector<double> ratio, aloneWalls;
      for (int i = 0; i < runs; ++i) {
        TCost a, b;
        if (i % 2 == 0) {
          a = Run(Ours(profile, {src.file}, oursDir));
          b = Run(aloneCmd);
        } else {
          b = Run(aloneCmd);
          a = Run(Ours(profile, {src.file}, oursDir));
        }
        ratio.push_back(a.wall / b.wall);
        aloneWalls.push_back(b.wall);
      }
      // The limit on this machine: x264 alone while the rest of our work (decoding, scaling, the sound) runs
      // beside it in another process, paced to x264's own speed, on the same cores; pairs as above.
      const double seconds = std::atof(bench::Capture("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                                                      Quote(src.file)).c_str());
      const int64_t pixels = std::atoll(c.size.c_str()) * std::atoll(c.size.c_str() + c.size.find('x') + 1);
      const media::cpu::TTaskThreads threads = media::cpu::TaskThreads(media::cpu::UsableCpus(), 0, pixels);
      const std::string rest = "ffmpeg -nostdin -v error -threads " + std::to_string(threads.decoder) +
                               " -filter_threads " + std::to_string(threads.filter) + " -readrate " +
                               std::to_string(seconds / Median(aloneWalls)) + " -i " + Quote(src.file) + " -vf " + vf +
                               " " + ref.audio + " -f null -";
      // Until both have ended: a source that decodes slower than x264 encodes (4K) holds the limit up itself.
      const std::string both = "s=$(date +%s%N); " + rest + " & " + aloneCmd + "; wait; e=$(date +%s%N); echo $((e - s))";
      std::vector<double> besideRatio;
      for (int i = 0; i < runs; ++i) {
        double a = 0, b = 0;
        if (i % 2 == 0) {
          a = std::atof(bench::Capture(both).c_str()) / 1e9;
          b = Run(aloneCmd).wall;
        } else {
          b = Run(aloneCmd).wall;
          a = std::atof(bench::Capture(both).c_str()) / 1e9;
        }
        if (a > 0) besideRatio.push_back(a / b);
      }
      if (X264Options(alone) == ref.x264) {
        s.alone = Median(ratio);
        s.beside = Median(besideRatio);
        std::printf("  over x264 alone on the same pictures: %.3f; x264 alone with our other work beside it: %.3f\n",
                    s.alone, s.beside);
      } else {
        std::printf("  x264 alone: its options string differs, no ratio\n");
      }
      fs::remove(raw);
      fs::remove(alone);
    }
    s.same = same;
    s.what = c.what;
    s.goal = twoCores ? 1.00 : c.goal;
    table.push_back(s);
  }

  if (wanted("sound")) {
    std::printf("\nsound: 120 s AAC into MP3 (iPad-MP3)\n");
    const std::string snd = (dir / "sound.m4a").string();
    if (!fs::exists(snd))
      Run("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=120 -ac 2 "
          "-c:a aac -b:a 128k " + Quote(snd));
    Run(Ours("iPad-MP3", {snd}, oursDir));
    const std::string ours = OnlyFile(oursDir);
    const TReference ref = ReferenceFor(ours, 0);
    const std::string out = (dir / "ffmpeg.mp3").string();
    const std::string ff = Ffmpeg(snd, ref, out);
    std::printf("  ffmpeg %s\n", ref.audio.c_str());
    Run(ff);
    const bool same = SameWork(ours, out);
    TSummary s{"sound only, AAC to MP3 (goal: cpu)"};
    if (same) s = Compare("sound only, AAC to MP3 (cpu goal <= 1.00)", runs, Ours("iPad-MP3", {snd}, oursDir), ff, 0);
    s.same = same;
    table.push_back(s);
  }

  // Several files: ours in one process against ffmpeg processes four at a time, the same x264 threads each.
  auto many = [&](const std::string& name, int files, int oursJobs, const char* what, double goal) {
    const TSource src = MakeSource(dir, "p720", "1280x720", 25, 20, "4M", false);
    std::vector<std::string> inputs;
    for (int i = 0; i < files; ++i) {
      const fs::path link = dir / (name + std::to_string(i) + ".mp4");
      if (!fs::exists(link)) fs::create_symlink(src.file, link);
      inputs.push_back(link.string());
    }
    std::printf("\n%s: %s\n", name.c_str(), what);
    const std::string oursCmd = Ours(profile, inputs, oursDir, oursJobs);
    Run(oursCmd);
    const std::string one = OnlyFile(oursDir);
    const TReference ref = ReferenceFor(one, src.rate);
    std::string ff = "printf '%s\\n'";
    for (int i = 0; i < files; ++i) ff += " " + std::to_string(i);
    ff += " | xargs -P 4 -I{} " + Ffmpeg(src.file, ref, (dir / "many_{}.mp4").string());
    Run(ff);
    const bool same = SameWork(one, (dir / "many_0.mp4").string());
    TSummary s;
    if (same) s = Compare(what, runs, oursCmd, ff, goal);
    s.same = same;
    s.what = what;
    table.push_back(s);
    for (int i = 0; i < files; ++i) fs::remove(dir / ("many_" + std::to_string(i) + ".mp4"));
  };
  if (wanted("four")) many("four", 4, 4, "four at once, against 4 ffmpeg processes", 0.95);
  const int jobs = std::getenv("JOBS") ? std::atoi(std::getenv("JOBS")) : 0;
  if (wanted("eight")) many("eight", 8, jobs, "eight, default tasks, against ffmpeg 4 at a time", 0.95);

  std::printf("\nratios, ours over the ffmpeg command line (medians of %d interleaved pairs; lower is better), %d CPUs\n",
              runs, media::cpu::UsableCpus());
  for (const TSummary& s : table) Line(s);
  std::printf("load average after: %s\n", bench::Capture("cut -d' ' -f1-3 /proc/loadavg").c_str());
  fs::remove_all(oursDir);
  fs::remove(theirs);
  return 0;
}
