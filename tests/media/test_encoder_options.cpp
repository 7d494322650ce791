// Output options take effect as the FFmpeg options they stand for; outputs are checked with ffprobe.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "Fixtures.h"
#include "support_encoder.h"

using enctest::EncoderRun;
using fixtures::Probe;

namespace {

// Converts one input with the given options; fails the test when the task does not finish.
void Convert(const std::string& input, const media::TOutputOptions& oo, const media::TInputOptions& io = {}) {
  EncoderRun r;
  // An ASSERT macro returns from this helper only. After a failure here the calling test goes on
  // to its own checks, which may then fail as well.
  ASSERT_EQ(r.Add(input, oo, io), 0);
  ASSERT_TRUE(r.RunAll());
  const enctest::End* e = r.EndOf(0);
  ASSERT_NE(e, nullptr);
  ASSERT_FALSE(e->error) << e->message;
  ASSERT_TRUE(e->finished);
}

// Gives the mean absolute difference per byte: {10, 20} against {13, 19} is (3 + 1) / 2 = 2. Empty
// pictures or pictures of different size give 1e9, so a check for a small difference fails instead
// of passing by accident.
double Mean(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / double(a.size());
}

}  // namespace

TEST(EncoderOptions, IpadMp4WithSizeRateAspectAndMetadata) {
  std::string dir = fixtures::TempDir("enc_ipad_");
  auto oo = enctest::IpadH264(dir + "/o.mp4", "640x360");
  oo.FrameAspectRatio = "16:9";
  oo.Title = "A title";
  oo.Author = "Someone";
  oo.Year = 2011;
  // The value counts days, and its fraction is the time of day, so .5 stands for noon.
  oo.Timestamp = 40544.5;  // 2011-01-01 12:00 local time
  Convert(enctest::Clip2s(), oo);
  const std::string f = dir + "/o.mp4";
  EXPECT_EQ(Probe(f, "v:0", "codec_name"), "h264");
  EXPECT_EQ(Probe(f, "v:0", "profile"), "High");
  EXPECT_EQ(Probe(f, "v:0", "pix_fmt"), "yuv420p");
  EXPECT_EQ(Probe(f, "v:0", "width"), "640");
  EXPECT_EQ(Probe(f, "v:0", "height"), "360");
  EXPECT_EQ(Probe(f, "v:0", "avg_frame_rate"), "30/1");
  EXPECT_EQ(Probe(f, "v:0", "display_aspect_ratio"), "16:9");
  EXPECT_EQ(Probe(f, "a:0", "codec_name"), "aac");
  EXPECT_EQ(Probe(f, "a:0", "profile"), "LC");
  EXPECT_EQ(Probe(f, "a:0", "sample_rate"), "44100");
  EXPECT_EQ(Probe(f, "a:0", "channels"), "2");
  EXPECT_EQ(enctest::Tag(f, "title"), "A title");
  EXPECT_EQ(enctest::Tag(f, "artist"), "Someone");
  EXPECT_EQ(enctest::Tag(f, "date"), "2011");
  // Only the year and month are compared, because the hour in the tag depends on the time zone of
  // the machine.
  EXPECT_EQ(enctest::Tag(f, "creation_time").substr(0, 7), "2011-01");
  EXPECT_NEAR(enctest::DurationOf(f), 2.0, 0.15);
  // ABR at the asked bitrate (500 kbit/s) rather than x264's quality default.
  double kbps = std::atof(Probe(f, "v:0", "bit_rate").c_str()) / 1000;
  // The window around 500 is wide because a 2 s clip gives the rate control little time to settle.
  EXPECT_GT(kbps, 150);
  EXPECT_LT(kbps, 900);
}

TEST(EncoderOptions, CropBeforeScaleMatchesFfmpeg) {
  std::string dir = fixtures::TempDir("enc_crop_");
  auto oo = enctest::IpadH264(dir + "/c.mp4", "320x240");
  // From a 320x240 source these values leave 320 - 16 - 16 = 288 columns and 240 - 48 = 192 rows,
  // starting at x 16 and y 48. That is the crop=288:192:16:48 of the reference command.
  oo.CropTop = 48;
  oo.CropLeft = 16;
  oo.CropRight = 16;
  Convert(enctest::Clip2s(), oo);
  std::string ref = dir + "/ref.mp4";
  ASSERT_EQ(fixtures::Run("ffmpeg -nostdin -v error -y -i " + fixtures::Quote(enctest::Clip2s()) +
                          " -vf crop=288:192:16:48,scale=320:240 -r 30 -c:v libx264 -crf 10 -an " + ref),
            0);
  EXPECT_EQ(Probe(dir + "/c.mp4", "v:0", "width"), "320");
  // Stretching a 3:2 crop to a 4:3 frame makes the pixels non-square. Comparing with FFmpeg's own
  // result checks that the aspect ratio follows the crop first and the scaling second.
  EXPECT_EQ(Probe(dir + "/c.mp4", "v:0", "sample_aspect_ratio"), Probe(ref, "v:0", "sample_aspect_ratio"));
  int w, h, rw, rh;
  auto ours = enctest::FrameRgb(dir + "/c.mp4", 15, &w, &h);
  auto theirs = enctest::FrameRgb(ref, 15, &rw, &rh);
  // The two files are encoded with different settings, so they can only be close, not equal. A
  // difference in frame size also fails here, as Mean then returns 1e9.
  EXPECT_LT(Mean(ours, theirs), 12.0);
}

// Times are in microseconds, and AV_NO_TIME leaves a limit unset. An input start skips ahead in
// the source, while an output start drops what comes before it in the result; for the same clip
// both must give the same length.
TEST(EncoderOptions, StartAndDurationCutTheClip) {
  std::string dir = fixtures::TempDir("enc_cut_");
  struct Case {
    const char* name;
    int64_t inputStart, outputStart, duration;
    double expect;
  };
  // With a 2 s clip, a start at 1 s leaves 1.0 s. In the last case the cut runs from 0.5 s to 1.2
  // s, so the duration of 0.7 s is the limit and not the end of the clip.
  const Case cases[] = {
      {"t", media::AV_NO_TIME, media::AV_NO_TIME, 1000000, 1.0},
      {"input ss", 1000000, media::AV_NO_TIME, media::AV_NO_TIME, 1.0},
      {"output ss", media::AV_NO_TIME, 1000000, media::AV_NO_TIME, 1.0},
      {"ss and t", 500000, media::AV_NO_TIME, 700000, 0.7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto oo = enctest::IpadH264(dir + "/" + c.name + ".mp4");
    oo.StartTime = c.outputStart;
    oo.Duration = c.duration;
    media::TInputOptions io;
    io.StartTime = c.inputStart;
    EncoderRun r;
    ASSERT_EQ(r.Add(enctest::Clip2s(), oo, io), 0);
    ASSERT_TRUE(r.RunAll());
    ASSERT_TRUE(r.EndOf(0)->finished) << r.EndOf(0)->message;
    EXPECT_NEAR(enctest::DurationOf(oo.FileName), c.expect, 0.12);
    // The total in the progress reports must follow the cut and not the input: 0.7 s has to appear
    // as about 700000, not 2000000.
    EXPECT_NEAR(r.progress[0].back().second, int64_t(c.expect * 1e6), 60000);  // the progress total
  }
}

TEST(EncoderOptions, HalfVolumeIsSixDecibelsDown) {
  std::string dir = fixtures::TempDir("enc_vol_");
  auto full = enctest::IpadH264(dir + "/full.mp4");
  auto half = enctest::IpadH264(dir + "/half.mp4");
  // Full volume is 256, so 128 halves the amplitude: 20 * log10(0.5) is about -6.02 dB.
  half.AudioVolume = 128;
  Convert(enctest::Loud(), full);
  Convert(enctest::Loud(), half);
  // Both files pass through the same encoder, so its own effect on the level largely cancels out
  // in the difference.
  double diff = enctest::MeanVolume(half.FileName) - enctest::MeanVolume(full.FileName);
  EXPECT_NEAR(diff, -6.0, 0.6);
}

TEST(EncoderOptions, VideoTagInAvi) {
  std::string dir = fixtures::TempDir("enc_tag_");
  auto oo = enctest::Out(dir + "/d.avi");
  oo.VideoCodec = "mpeg4";
  // Without a tag FFmpeg would write its own default for MPEG-4 in AVI, so finding DIVX shows that
  // the option reached the muxer.
  oo.VideoTag = "DIVX";
  oo.AudioCodec = "libmp3lame";
  oo.FrameSize = "320x240";
  Convert(enctest::Clip2s(), oo);
  EXPECT_EQ(Probe(oo.FileName, "v:0", "codec_tag_string"), "DIVX");
  EXPECT_EQ(Probe(oo.FileName, "a:0", "codec_name"), "mp3");
}

TEST(EncoderOptions, FlvWithoutCodecsUsesTheContainersOwn) {
  std::string dir = fixtures::TempDir("enc_flv_");
  auto oo = enctest::Out(dir + "/f.flv");
  oo.FrameSize = "320x240";
  // MP3 in FLV is limited to a few sample rates, and 22050 is one of them.
  oo.AudioSampleRate = 22050;
  oo.AudioChannels = 2;
  oo.AudioBitrate = 64000;
  Convert(enctest::Clip2s(), oo);
  EXPECT_EQ(Probe(oo.FileName, "v:0", "codec_name"), "flv1");
  EXPECT_EQ(Probe(oo.FileName, "a:0", "codec_name"), "mp3");
  EXPECT_EQ(Probe(oo.FileName, "a:0", "sample_rate"), "22050");
}

TEST(EncoderOptions, TargetsWithTheirNorms) {
  std::string dir = fixtures::TempDir("enc_target_");
  struct Case {
    int target, norm;
    const char* ext;
    const char* vcodec;
    const char* size;
    const char* rate;
    const char* acodec;
  };
  // Targets 1, 2 and 3 are VCD, SVCD and DVD. Norm 1 is PAL, 2 is NTSC and 0 leaves the choice to
  // the encoder.
  const Case cases[] = {
      {1, 1, ".vcd", "mpeg1video", "352x288", "25/1", "mp2"},
      {1, 2, ".vcd", "mpeg1video", "352x240", "30000/1001", "mp2"},
      {2, 1, ".svcd", "mpeg2video", "480x576", "25/1", "mp2"},
      {3, 2, ".dvd", "mpeg2video", "720x480", "30000/1001", "ac3"},
      {3, 0, ".dvd", "mpeg2video", "720x576", "25/1", "ac3"},  // automatic: the 25 fps input gives PAL
  };
  for (const auto& c : cases) {
    std::string name = std::to_string(c.target) + "_" + std::to_string(c.norm) + c.ext;
    SCOPED_TRACE(name);
    auto oo = enctest::Out(dir + "/" + name);
    oo.Target = c.target;
    oo.NormType = c.norm;
    // The fallback is NTSC on purpose: in the automatic case a PAL result can then come only from
    // the frame rate of the input.
    oo.NormDefault = 2;
    Convert(enctest::Clip2s(), oo);
    const std::string f = oo.FileName;
    // All three targets are written as MPEG program streams, so the container name is the same for
    // each case.
    EXPECT_EQ(Probe(f, "format", "format_name"), "mpeg");
    EXPECT_EQ(Probe(f, "v:0", "codec_name"), c.vcodec);
    EXPECT_EQ(Probe(f, "v:0", "width") + "x" + Probe(f, "v:0", "height"), c.size);
    EXPECT_EQ(Probe(f, "v:0", "r_frame_rate"), c.rate);
    EXPECT_EQ(Probe(f, "a:0", "codec_name"), c.acodec);
  }
}

TEST(EncoderOptions, ExplicitValuesWinOverTheTarget) {
  std::string dir = fixtures::TempDir("enc_target2_");
  auto oo = enctest::Out(dir + "/x.dvd");
  // By itself this target with norm 1 would give 720x576 and AC-3. The options below contradict
  // it, and each one must win.
  oo.Target = 3;
  oo.NormType = 1;
  oo.FrameSize = "352x288";
  oo.AudioSampleRate = 44100;
  oo.AudioCodec = "mp2";
  oo.AudioBitrate = 224000;  // the target's 448k is more than mp2 takes
  Convert(enctest::Clip2s(), oo);
  EXPECT_EQ(Probe(oo.FileName, "v:0", "width"), "352");
  EXPECT_EQ(Probe(oo.FileName, "a:0", "codec_name"), "mp2");
  EXPECT_EQ(Probe(oo.FileName, "a:0", "sample_rate"), "44100");
}

TEST(EncoderOptions, ProgramLanguageAndExtraOptions) {
  std::string dir = fixtures::TempDir("enc_misc_");
  // Stream 0 is 320x240 video, stream 1 is 160x120 video and stream 2 is sound. Program 1 holds
  // streams 0 and 2, program 2 only stream 1, so the picture width and the missing sound show
  // which program was used.
  std::string two = fixtures::Make("enc_two_programs.ts",
                                   "-f lavfi -i testsrc=s=320x240:d=1 -f lavfi -i testsrc=s=160x120:d=1 "
                                   "-f lavfi -i sine=d=1 -map 0 -map 1 -map 2 -c:v mpeg2video -c:a mp2 "
                                   "-program program_num=1:st=0:st=2 -program program_num=2:st=1 -f mpegts");
  // The empty size keeps that of the source, so the width of 160 survives into the output.
  auto oo = enctest::IpadH264(dir + "/p.mp4", "");
  oo.VideoLanguage = "eng";
  // Options may be separated by the literal text <CRLF> or by a line break. The unknown one at the
  // end must not fail the conversion, since Convert requires the task to finish.
  oo.ExtOptions = "profile:v=main<CRLF>movflags=+faststart\nno_such_option=1";
  media::TInputOptions io;
  io.ProgramID = 2;
  Convert(two, oo, io);
  EXPECT_EQ(Probe(oo.FileName, "v:0", "width"), "160");      // the second program's picture
  EXPECT_EQ(Probe(oo.FileName, "a:0", "codec_name"), "");    // program 2 has no sound
  EXPECT_EQ(Probe(oo.FileName, "v:0", "profile"), "Main");
  std::string lang;
  fixtures::Run("ffprobe -v error -select_streams v:0 -show_entries stream_tags=language -of default=nw=1:nk=1 " +
                    fixtures::Quote(oo.FileName),
                &lang);
  // ffprobe ends its line with a line break, so the exact match also rules out a second value.
  EXPECT_EQ(lang, "eng\n");

  EncoderRun r;
  io.ProgramID = 7;
  // An unknown program is refused as soon as the input is added, before any output is set.
  EXPECT_LT(r.encoder.AddTask(two, io), 0);
  EXPECT_NE(r.encoder.LastErrMsg().find("Program 7 not found"), std::string::npos);
}

TEST(EncoderOptions, PresetFilesAreFoundByNameAndByCodec) {
  std::string dir = fixtures::TempDir("enc_pre_");
  {
    // The name is built from the codec and the preset: "small" with libx264 leads to
    // libx264-small.ffpreset. The inner block closes the file before the encoder reads it.
    std::ofstream f(dir + "/libx264-small.ffpreset");
    f << "# a classic preset file\nprofile=baseline\ndirectpred=1\n";
  }
  setenv("FFMPEG_DATADIR", dir.c_str(), 1);
  auto oo = enctest::IpadH264(dir + "/p.mp4");
  oo.VideoPreset = "small";
  Convert(enctest::Clip2s(), oo);
  // ffprobe reports x264's baseline output as Constrained Baseline. The name differs from the one
  // in the preset file, but it proves that the file was applied.
  EXPECT_EQ(Probe(oo.FileName, "v:0", "profile"), "Constrained Baseline");

  EncoderRun r;
  media::TInputOptions io;
  ASSERT_EQ(r.encoder.AddTask(enctest::Clip2s(), io), 0);
  oo.VideoPreset = "missing";
  EXPECT_FALSE(r.encoder.SetOutputFile(0, oo.FileName, oo));
  EXPECT_EQ(r.encoder.LastErrMsg(), "File for preset 'missing' not found");
  // The environment belongs to the whole process, so the variable is removed to keep later tests
  // from searching this folder.
  unsetenv("FFMPEG_DATADIR");
}
