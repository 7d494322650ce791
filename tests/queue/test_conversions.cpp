// Real conversions through the builder and the encoder, checked with ffprobe.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>

#include "ConvertRunner.h"
#include "Fixtures.h"

namespace {

// A job as ApplyProfile leaves it, on the 2 s 320x240@25 fixture with stereo sound.
struct Job {
  // Setups change these two members in place and the changes reach the job through its Profile and
  // VideoCodc pointers. For the same reason a Job must stay where it was built: a copy's job would
  // still point into the first one.
  profiles::TProfile profile;
  profiles::TVideoCodc ventry;
  profiles::TMediaInfo job;
  // A failed probe is an EXPECT because gtest's ASSERT macros return from a void function and
  // can't be used in a constructor. The test is then marked failed but carries on.
  explicit Job(const std::string& source = fixtures::VideoWithSound()) {
    profile.Name = "MP4";
    profile.VCodecs.push_back(std::make_unique<profiles::TVideoCodc>());  // the profile offers video
    ventry.Name = "Normal";
    job.Profile = &profile;
    job.VideoCodc = &ventry;
    EXPECT_TRUE(convert::ProbeInto(job, source));
    // Written after the probe, so these settings hold whatever ProbeInto put into the job. Table
    // rows change only what differs from them.
    job.OutExt = "mp4";
    job.VCodec = "mpeg4";
    job.FrameSize = "320x240";
    job.VBitrate = "768K";
    job.Aspect = "4:3";
    job.FrameRate = "25";
    job.ACodec = "aac";
    job.ABitrate = "128K";
    job.SampleRate = "44100";
    job.Channels = "2";
    // In percent: 100 leaves the level alone, and HalfVolumeIsSixDecibelsDown sets 50.
    job.Volume = 100;
  }
};

// What ffprobe must report, in ffprobe's own words and not the encoder's: a job set to libx264 is
// expected as "h264", libmp3lame as "mp3".
struct Expect {
  const char* format;  // ffprobe format_name (exact)
  const char* vcodec;
  const char* acodec;
  const char* size;    // WxH
  double fps;          // avg_frame_rate, 0: not checked
  const char* dar;     // "" not checked
  int sampleRate;
  int channels;
  const char* vtag;    // "" not checked
};

// One table row. The name becomes part of the gtest test name, so it must be unique in the table
// and hold only letters, digits and underscores.
struct Case {
  const char* name;
  std::function<void(Job&)> setup;
  Expect expect;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Turns the default job into a disc job. Aspect, Channels and Volume keep the constructor's
// values, which is why the SVCD and DVD rows expect 4:3 and each disc row two channels.
void Disc(Job& j, const char* ext, const char* norm, const char* vcodec, const char* size, const char* rate,
          const char* vbitrate, const char* acodec, const char* abitrate, const char* sampleRate) {
  j.profile.Name = "Disc";
  // The TV norm travels as the name of the video entry, not as a field of the job.
  j.ventry.Name = norm;
  j.job.OutExt = ext;
  j.job.VCodec = vcodec;
  j.job.FrameSize = size;
  j.job.FrameRate = rate;
  j.job.VBitrate = vbitrate;
  j.job.ACodec = acodec;
  j.job.ABitrate = abitrate;
  j.job.SampleRate = sampleRate;
}

// About 29.97. The rate check allows 0.01, so a plain 30 fps output, 0.03 away, fails an NTSC row.
const double kNtsc = 30000.0 / 1001.0;

// Several rows expect something other than what they ask for, because the container or the source
// has the last word: flv and swf must give flv1 whatever codec was set, and rm turns libmp3lame
// into ac3 and a rate of 15 into 25.
const Case kCases[] = {
    {"x264_mp4_source_rate_16x9",
     [](Job& j) { j.job.VCodec = "libx264"; j.job.FrameSize = "480x360"; j.job.Aspect = "16:9"; },
     // The 320x240 source is within the 480x360 frame: it keeps its size, shown at the asked aspect.
     {"mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac", "320x240", 25, "16:9", 44100, 2, ""}},
    {"divx_avi_tag",
     [](Job& j) { j.profile.Name = "DivX"; j.job.OutExt = "avi"; j.job.ACodec = "libmp3lame"; },
     {"avi", "mpeg4", "mp3", "320x240", 25, "4:3", 44100, 2, "DIVX"}},
    {"mono_rate_fallback",
     [](Job& j) { j.job.Channels = "1"; j.job.SampleRate = "auto"; j.job.FrameSize = "ignore_me"; },
     {"mov,mp4,m4a,3gp,3g2,mj2", "mpeg4", "aac", "320x240", 25, "", 22050, 1, ""}},
    {"mpeg2_mpg_rate_25",
     [](Job& j) {
       j.profile.Name = "MPEG-2";
       j.job.OutExt = "mpg";
       j.job.VCodec = "mpeg2video";
       j.job.FrameSize = "352x288";
       // Asked for 30 but expected at 25, the rate of the source.
       j.job.FrameRate = "30";
       j.job.ACodec = "mp2";
       j.job.ABitrate = "192K";
     },
     {"mpeg", "mpeg2video", "mp2", "352x288", 25, "", 44100, 2, ""}},
    {"vcd_pal", [](Job& j) { Disc(j, "vcd", "PAL", "mpeg1video", "352x288", "25", "1150K", "mp2", "224K", "44100"); },
     {"mpeg", "mpeg1video", "mp2", "352x288", 25, "", 44100, 2, ""}},
    {"vcd_ntsc",
     [](Job& j) { Disc(j, "vcd", "NTSC", "mpeg1video", "352x240", "30000/1001", "1150K", "mp2", "224K", "44100"); },
     {"mpeg", "mpeg1video", "mp2", "352x240", kNtsc, "", 44100, 2, ""}},
    {"svcd_pal",
     [](Job& j) { Disc(j, "svcd", "PAL", "mpeg2video", "480x576", "25", "2040K", "mp2", "224K", "44100"); },
     {"mpeg", "mpeg2video", "mp2", "480x576", 25, "4:3", 44100, 2, ""}},
    {"svcd_ntsc",
     [](Job& j) { Disc(j, "svcd", "NTSC", "mpeg2video", "480x480", "30000/1001", "2040K", "mp2", "224K", "44100"); },
     {"mpeg", "mpeg2video", "mp2", "480x480", kNtsc, "4:3", 44100, 2, ""}},
    {"dvd_pal", [](Job& j) { Disc(j, "dvd", "PAL", "mpeg2video", "720x576", "25", "6000K", "ac3", "448K", "48000"); },
     {"mpeg", "mpeg2video", "ac3", "720x576", 25, "4:3", 48000, 2, ""}},
    {"dvd_ntsc",
     [](Job& j) { Disc(j, "dvd", "NTSC", "mpeg2video", "720x480", "30000/1001", "6000K", "ac3", "448K", "48000"); },
     {"mpeg", "mpeg2video", "ac3", "720x480", kNtsc, "4:3", 48000, 2, ""}},
    {"flv_container_video_codec",
     [](Job& j) { j.job.OutExt = "flv"; j.job.VCodec = "libx264"; j.job.ACodec = "libmp3lame"; },
     {"flv", "flv1", "mp3", "320x240", 0, "", 44100, 2, ""}},
    {"swf_container_video_codec",
     [](Job& j) { j.job.OutExt = "swf"; j.job.VCodec = "mpeg4"; j.job.ACodec = "libmp3lame"; },
     {"swf", "flv1", "mp3", "320x240", 0, "", 44100, 2, ""}},
    {"rm_container_audio_codec",
     [](Job& j) { j.job.OutExt = "rm"; j.job.VCodec = "rv10"; j.job.ACodec = "libmp3lame"; j.job.FrameRate = "15"; },
     {"rm", "rv10", "ac3", "320x240", 25, "", 44100, 2, ""}},
};

class Conversions : public ::testing::TestWithParam<Case> {};

// Runs one row end to end. The ASSERTs follow the life of a task, from created through ended and
// finished to a file on disk, and stop at the first stage that failed, since the probes below need
// the file.
TEST_P(Conversions, OutputAsConfigured) {
  Job j;
  GetParam().setup(j);
  const Expect& e = GetParam().expect;
  std::string dir = fixtures::TempDir("conv_");
  convert::Result r = convert::Run(j.job, dir);
  ASSERT_EQ(r.created, queue::TCreateTaskResult::Created) << r.createError;
  ASSERT_TRUE(r.ended) << r.message;
  ASSERT_TRUE(r.finished) << r.message;
  ASSERT_TRUE(std::filesystem::exists(r.output));
  // The std::string makes this compare text, not two pointers. For these rows the builder must
  // leave the codec empty although the setup named one, so flv1 comes from a later choice and not
  // from the options.
  if (e.vcodec == std::string("flv1")) {
    EXPECT_EQ(r.options.VideoCodec, "");
  }

  EXPECT_EQ(fixtures::Probe(r.output, "format", "format_name"), e.format);
  EXPECT_EQ(fixtures::Probe(r.output, "v:0", "codec_name"), e.vcodec);
  EXPECT_EQ(fixtures::Probe(r.output, "a:0", "codec_name"), e.acodec);
  EXPECT_EQ(fixtures::Probe(r.output, "v:0", "width") + "x" + fixtures::Probe(r.output, "v:0", "height"), e.size);
  // ffprobe gives the rate as a fraction such as 30000/1001, which Ratio turns into a number.
  if (e.fps > 0) {
    EXPECT_NEAR(convert::Ratio(fixtures::Probe(r.output, "v:0", "avg_frame_rate")), e.fps, 0.01);
  }
  // Tests the first character: an empty string starts with its terminator, so the check is
  // skipped.
  if (*e.dar) {
    EXPECT_EQ(fixtures::Probe(r.output, "v:0", "display_aspect_ratio"), e.dar);
  }
  EXPECT_EQ(fixtures::Probe(r.output, "a:0", "sample_rate"), std::to_string(e.sampleRate));
  EXPECT_EQ(fixtures::Probe(r.output, "a:0", "channels"), std::to_string(e.channels));
  if (*e.vtag) {
    EXPECT_EQ(fixtures::Probe(r.output, "v:0", "codec_tag_string"), e.vtag);
  }
  // The whole 2 s clip went through (an swf file states no duration).
  if (std::string(e.format) != "swf") {
    // Passes from 1.65 to 2.35 s, so a conversion that stopped halfway is caught.
    EXPECT_NEAR(std::atof(fixtures::Probe(r.output, "format", "duration").c_str()), 2.0, 0.35);
  }
  // A failed ASSERT returns before this line, and the folder then stays on disk.
  std::filesystem::remove_all(dir);
}

// The last argument names each test after its row, as in
// Table/Conversions.OutputAsConfigured/vcd_pal, in place of a bare index.
INSTANTIATE_TEST_SUITE_P(Table, Conversions, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(ConversionEffects, TrimKeepsTheSelectedSecond) {
  Job j;
  j.job.DurationEft = std::make_unique<profiles::TDurationEft>();
  j.job.DurationEft->Enabled = true;
  // Microseconds: the kept part runs from 0.5 s to 1.5 s of the 2 s clip. Ignoring the length
  // would leave 1.5 s and ignoring the whole effect 2 s, both outside the tolerances below.
  j.job.DurationEft->StartTime = 500000;
  j.job.DurationEft->Duration = 1000000;
  std::string dir = fixtures::TempDir("conv_");
  convert::Result r = convert::Run(j.job, dir);
  ASSERT_TRUE(r.finished) << r.createError << r.message;
  EXPECT_NEAR(std::atof(fixtures::Probe(r.output, "v:0", "duration").c_str()), 1.0, 0.1);
  EXPECT_NEAR(std::atof(fixtures::Probe(r.output, "format", "duration").c_str()), 1.0, 0.15);
  std::filesystem::remove_all(dir);
}

// A blue 160x120 centre in a red 320x240 frame: cropping 25 % on every side leaves only blue, scaled up.
TEST(ConversionEffects, CropCutsTheMarginsBeforeScaling) {
  std::string src = fixtures::Make("blue_in_red_320x240.mp4",
                                   "-f lavfi -i color=c=blue:s=160x120:r=25:d=1,pad=320:240:80:60:red "
                                   "-f lavfi -i sine=frequency=440:duration=1 -ac 2 -c:v libx264 -preset ultrafast "
                                   "-pix_fmt yuv420p -c:a aac -shortest");
  Job j(src);
  j.job.FrameSize = "320x240";
  j.job.CropEft = std::make_unique<profiles::TCropEft>();
  j.job.CropEft->Enabled = true;
  // Percent of each side: 25 % of 320 is 80 columns and 25 % of 240 is 60 rows, the very offsets
  // that pad gave the blue centre. What remains is 160x120, which the frame size then doubles.
  j.job.CropEft->Left = j.job.CropEft->Right = j.job.CropEft->Top = j.job.CropEft->Bottom = 25;
  std::string dir = fixtures::TempDir("conv_");
  convert::Result r = convert::Run(j.job, dir);
  ASSERT_TRUE(r.finished) << r.createError << r.message;
  // Checked apart from the pixels, so a failure tells whether the percentages were lost on the way
  // to the encoder or misapplied by it. The right and bottom sides are covered by the corner
  // samples below.
  EXPECT_DOUBLE_EQ(r.options.CropLeftPct, 25);
  EXPECT_DOUBLE_EQ(r.options.CropTopPct, 25);
  EXPECT_EQ(fixtures::Probe(r.output, "v:0", "width") + "x" + fixtures::Probe(r.output, "v:0", "height"), "320x240");
  std::string rgb;
  ASSERT_EQ(fixtures::Run("ffmpeg -v error -i " + fixtures::Quote(r.output) +
                              " -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null",
                          &rgb),
            0);
  // Three bytes per pixel, 230400 in all. It must be an ASSERT because the loop below indexes into
  // the buffer.
  ASSERT_EQ(rgb.size(), 320u * 240u * 3u);
  // Four points just inside the corners, where a margin left on any side would show as red, and
  // the centre.
  for (auto [x, y] : {std::pair{4, 4}, std::pair{315, 4}, std::pair{4, 235}, std::pair{315, 235}, std::pair{160, 120}}) {
    // Read as unsigned, since plain char may be signed and a full blue of 255 would then be -1.
    // The point 315,235 starts at byte (235 * 320 + 315) * 3 = 226545.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (y * 320 + x) * 3;
    EXPECT_LT(p[0], 60) << "red at " << x << "," << y;
    EXPECT_GT(p[2], 180) << "blue at " << x << "," << y;
  }
  std::filesystem::remove_all(dir);
}

// volumedetect reports through ffmpeg's log, hence the 2>&1. When no mean_volume line is found the
// result is 1000, far above any real reading, so the caller's checks fail instead of comparing
// nonsense.
double MeanVolume(const std::string& file) {
  std::string log;
  fixtures::Run("ffmpeg -nostdin -hide_banner -i " + fixtures::Quote(file) + " -vn -af volumedetect -f null - 2>&1",
                &log);
  std::smatch m;
  if (!std::regex_search(log, m, std::regex(R"(mean_volume: (-?[0-9.]+) dB)"))) return 1000;
  return std::atof(m[1].str().c_str());
}

// Halving the amplitude is 20 * log10(0.5) = -6.02 dB. Only the difference of two conversions is
// judged, so the fixture's own loudness and what the codec does to both drop out.
TEST(ConversionEffects, HalfVolumeIsSixDecibelsDown) {
  std::string dir = fixtures::TempDir("conv_");
  Job full, half;
  half.job.Volume = 50;
  convert::Result a = convert::Run(full.job, dir);
  convert::Result b = convert::Run(half.job, dir);
  ASSERT_TRUE(a.finished && b.finished) << a.message << b.message;
  // Both files are measured after both runs into one folder, so the two outputs need different
  // names: with a shared one the difference would be 0.
  double va = MeanVolume(a.output), vb = MeanVolume(b.output);
  ASSERT_LT(va, 0);
  EXPECT_NEAR(vb - va, -6.02, 1.0) << va << " " << vb;
  std::filesystem::remove_all(dir);
}

// Calls the queue functions directly, without convert::Run, to see the result code of each failing
// step. The three cases share one encoder, so a task left behind by one would show in TaskCount.
TEST(ConversionTasks, FailuresAreReportedAndUndone) {
  std::string dir = fixtures::TempDir("conv_");
  // Declared before the encoder, which is constructed with it, and so destroyed after it.
  media::TQueueDispatcher dispatcher;
  media::TFFEncoder encoder(dispatcher);
  if (!encoder.AVLibLoaded()) encoder.LoadAVLib("LibAV");
  Job j;
  media::TInputOptions io;
  media::TOutputOptions oo;

  // A missing input: AddTask fails with a reason.
  profiles::TMediaInfo missing;
  missing.FileName = dir + "/no such file.mp4";
  queue::BuildInputOptions(missing, io);
  queue::BuildOutputOptions(j.job, dir, oo);
  int task = -1;
  std::string error;
  EXPECT_EQ(queue::CreateTask(encoder, io, oo, task, &error), queue::TCreateTaskResult::AddTaskFailed);
  EXPECT_FALSE(error.empty());

  // An output folder that does not exist: SetOutputFile fails and the task is removed again.
  queue::BuildInputOptions(j.job, io);
  queue::BuildOutputOptions(j.job, dir + "/missing/folder", oo);
  EXPECT_EQ(queue::CreateTask(encoder, io, oo, task, &error), queue::TCreateTaskResult::SetOutputFailed);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(encoder.TaskCount(), 0);

  // An encoder name that does not exist.
  j.job.VCodec = "no_such_encoder";
  // The options have to be built again for the new codec name to get into them. The folder is the
  // existing one this time, which leaves the encoder name as the only cause of failure.
  queue::BuildOutputOptions(j.job, dir, oo);
  EXPECT_EQ(queue::CreateTask(encoder, io, oo, task, &error), queue::TCreateTaskResult::SetOutputFailed);
  EXPECT_EQ(encoder.TaskCount(), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
