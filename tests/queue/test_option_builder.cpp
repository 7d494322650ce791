// The option builder's rules, one row per rule or edge case, and the output names it draws.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <regex>

#include "Fixtures.h"
#include "OptionBuilder.h"
#include "UnitTools.h"

using profiles::TMediaInfo;
using media::TInputOptions;
using media::TOutputOptions;

namespace {

// A job as ApplyProfile leaves it for an ordinary mp4 profile.
struct JobFixture {
  // The job holds plain pointers to the two members beside it, so the fixture has to outlive any
  // use of the job, and a test builds its own in place.
  profiles::TProfile profile;
  profiles::TVideoCodc ventry;
  TMediaInfo job;
  JobFixture() {
    profile.Name = "MP4";
    // Whether this list is empty decides if video is converted at all. The entry pushed here is
    // not the one the job uses: job.VideoCodc points at ventry, so a row can clear the list
    // without leaving that pointer dangling.
    profile.VCodecs.push_back(std::make_unique<profiles::TVideoCodc>());  // the profile offers video
    ventry.Name = "Normal";
    job.Profile = &profile;
    job.VideoCodc = &ventry;
    job.FileName = "/media/in/clip.avi";
    job.SourceName = "clip.avi";
    job.SourceSize = "320x240";
    job.OutExt = "mp4";
    job.VCodec = "mpeg4";
    job.FrameSize = "640x480";
    job.VBitrate = "768K";
    job.Aspect = "4:3";
    job.FrameRate = "25";
    job.ACodec = "aac";
    job.ABitrate = "128K";
    job.SampleRate = "44100";
    job.Channels = "2";
    job.Volume = 100;
  }
};

struct Case {
  const char* name;
  // Changes the ordinary mp4 job before the build, so a row spells out only what differs from
  // JobFixture.
  std::function<void(JobFixture&)> setup;
  // Runs after both builders and sees the filled output options, input options and the notes of
  // the build.
  std::function<void(const TOutputOptions&, const TInputOptions&, const queue::TBuildNotes&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing row would be printed as raw bytes instead of its name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Times are in microseconds: the trim starts at 0.5 s and lasts 1 s. The values are set even when
// enabled is false, so that a row can show that the flag alone decides.
void Trim(TMediaInfo& j, bool enabled) {
  j.DurationEft = std::make_unique<profiles::TDurationEft>();
  j.DurationEft->Enabled = enabled;
  j.DurationEft->StartTime = 500000;
  j.DurationEft->Duration = 1000000;
}

// The edges are percentages of the picture, passed in the order left, top, right, bottom.
void Crop(TMediaInfo& j, double l, double t, double r, double b) {
  j.CropEft = std::make_unique<profiles::TCropEft>();
  j.CropEft->Enabled = true;
  j.CropEft->Left = l;
  j.CropEft->Top = t;
  j.CropEft->Right = r;
  j.CropEft->Bottom = b;
}

const Case kCases[] = {
    {"sound_only_profile_after_a_video_one_drops_video", [](JobFixture& f) { f.profile.VCodecs.clear(); },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) {
       // The job still names mpeg4 and still has a video entry. The empty list of the profile
       // outweighs both, while the sound settings go through untouched.
       EXPECT_TRUE(o.DisableVideo);
       EXPECT_EQ(o.VideoCodec, "");
       EXPECT_EQ(o.VideoPreset, "");
       EXPECT_EQ(o.AudioCodec, "aac");
     }},
    {"plain_mp4", [](JobFixture&) {},
     [](const TOutputOptions& o, const TInputOptions& i, const queue::TBuildNotes& n) {
       EXPECT_EQ(o.FileExt, ".mp4");
       EXPECT_EQ(o.AudioChannels, 2);
       EXPECT_EQ(o.AudioSampleRate, 44100);
       // 256 is unchanged loudness, so the percentage is scaled by 256 / 100: 150 gives 384, 50
       // gives 128 and 0 gives silence.
       EXPECT_EQ(o.AudioVolume, 256);
       EXPECT_EQ(o.FrameSize, "640x480");
       EXPECT_EQ(o.FrameAspectRatio, "4:3");
       EXPECT_EQ(o.FrameRate, "25");
       // K counts as 1000, not 1024: "768K" becomes 768000 and "128K" becomes 128000.
       EXPECT_EQ(o.VideoBitrate, 768000);
       EXPECT_EQ(o.AudioBitrate, 128000);
       EXPECT_EQ(o.VideoCodec, "mpeg4");
       EXPECT_EQ(o.AudioCodec, "aac");
       EXPECT_EQ(o.VideoPreset, "");
       EXPECT_EQ(o.VideoTag, "");
       // These three are the values left when no disc or MPEG rule applies. The later rows for
       // targets and norms are to be read against them.
       EXPECT_EQ(o.Target, 0);
       EXPECT_EQ(o.NormType, 0);
       EXPECT_EQ(o.NormDefault, 1);
       EXPECT_TRUE(o.VideoOutputHook);
       EXPECT_FALSE(o.VideoInputHook);
       EXPECT_FALSE(o.AudioHook);
       // AV_NO_TIME marks a time that is not set. Here it means no trim: the source is read from
       // its start and the output has no length limit.
       EXPECT_EQ(o.Duration, media::AV_NO_TIME);
       // -1 marks a pixel crop that is not set, since 0 would be a valid amount to cut.
       EXPECT_EQ(o.CropTop, -1);
       EXPECT_EQ(o.CropLeft, -1);
       EXPECT_EQ(i.FileName, "/media/in/clip.avi");
       EXPECT_EQ(i.FileFormat, "");
       EXPECT_EQ(i.StartTime, media::AV_NO_TIME);
       EXPECT_FALSE(n.CropSkipped);
     }},
    {"channels_and_rate_not_integers",
     [](JobFixture& f) { f.job.Channels = "stereo"; f.job.SampleRate = ""; },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) {
       // Text that is not an integer falls back to fixed values, 2 channels and 22050 Hz, and not
       // to the 44100 of the ordinary job.
       EXPECT_EQ(o.AudioChannels, 2);
       EXPECT_EQ(o.AudioSampleRate, 22050);
     }},
    {"mono_48k", [](JobFixture& f) { f.job.Channels = "1"; f.job.SampleRate = "48000"; },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) {
       EXPECT_EQ(o.AudioChannels, 1);
       EXPECT_EQ(o.AudioSampleRate, 48000);
     }},
    {"volume_150", [](JobFixture& f) { f.job.Volume = 150; },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) { EXPECT_EQ(o.AudioVolume, 384); }},
    {"volume_50", [](JobFixture& f) { f.job.Volume = 50; },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) { EXPECT_EQ(o.AudioVolume, 128); }},
    {"volume_0", [](JobFixture& f) { f.job.Volume = 0; },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) { EXPECT_EQ(o.AudioVolume, 0); }},
    {"ignore_me_takes_source_size_and_leaves_aspect_rate_unset",
     [](JobFixture& f) {
       // "ignore_me" means keep what the source has. The size is then filled in from SourceSize,
       // but aspect and rate are left empty.
       f.job.SourceSize = "1280x720";
       f.job.FrameSize = f.job.Aspect = f.job.FrameRate = "ignore_me";
     },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) {
       EXPECT_EQ(o.FrameSize, "1280x720");
       EXPECT_EQ(o.FrameAspectRatio, "");
       EXPECT_EQ(o.FrameRate, "");
     }},
    {"ignore_me_audio_only_source", [](JobFixture& f) { f.job.SourceSize = ""; f.job.FrameSize = "ignore_me"; },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) { EXPECT_EQ(o.FrameSize, ""); }},
    {"bitrate_default_and_empty", [](JobFixture& f) { f.job.VBitrate = "default"; f.job.ABitrate = ""; },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) {
       // "default" and an empty text end at the same fallbacks: 200000 for video and 64000 for
       // sound.
       EXPECT_EQ(o.VideoBitrate, 200000);
       EXPECT_EQ(o.AudioBitrate, 64000);
     }},
    {"bitrate_without_K", [](JobFixture& f) { f.job.VBitrate = "1500"; f.job.ABitrate = "default"; },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) {
       // A number without K is not taken as bits per second: "1500" gives the fallback of 200000,
       // not 1500.
       EXPECT_EQ(o.VideoBitrate, 200000);
       EXPECT_EQ(o.AudioBitrate, 64000);
     }},
    {"bitrate_first_K_counts", [](JobFixture& f) { f.job.VBitrate = "1500K"; f.job.ABitrate = "96KK"; },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) {
       // Only the text before the first K is read, so "96KK" is 96 * 1000 and the second K does no
       // harm.
       EXPECT_EQ(o.VideoBitrate, 1500000);
       EXPECT_EQ(o.AudioBitrate, 96000);
     }},
    {"libx264_keeps_a_chosen_rate_up_to_30", [](JobFixture& f) { f.job.VCodec = "libx264"; f.job.FrameRate = "25"; },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) {
       // A chosen rate within the ceiling stays, and the ceiling is set beside it all the same.
       // The preset comes with the codec, as the mpeg4 row leaves it empty.
       EXPECT_EQ(o.FrameRate, "25");
       EXPECT_EQ(o.MaxFrameRate, "30");
       EXPECT_EQ(o.VideoPreset, "libx264-default");
     }},
    {"libx264_source_rate_under_a_ceiling_of_30",
     [](JobFixture& f) { f.job.VCodec = "libx264"; f.job.FrameRate = "ignore_me"; },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) {
       EXPECT_EQ(o.FrameRate, "");
       EXPECT_EQ(o.MaxFrameRate, "30");
     }},
    {"libx264_drops_a_chosen_rate_above_30", [](JobFixture& f) { f.job.VCodec = "libx264"; f.job.FrameRate = "60"; },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) {
       // A chosen rate above the ceiling is emptied, not lowered to 30. What remains is the limit
       // alone, as if the source's rate had been asked for.
       EXPECT_EQ(o.FrameRate, "");
       EXPECT_EQ(o.MaxFrameRate, "30");
     }},
    {"libx264_level_of_the_entry", [](JobFixture& f) { f.job.VCodec = "libx264"; f.ventry.Level = "3.1"; },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) {
       // A level on the entry takes the place of the flat limit of 30 that libx264 gets without
       // one.
       EXPECT_EQ(o.H264Level, "3.1");
       EXPECT_EQ(o.MaxFrameRate, "");  // the level's own ceiling, at the output size
       EXPECT_FALSE(o.FrameTurns);
       EXPECT_TRUE(o.FrameSizeCeiling);
     }},
    {"entry_rate_ceiling_from_the_catalogue",
     [](JobFixture& f) { f.ventry.MaxFrameRate = "30"; f.job.FrameRate = "60"; },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) {
       // The codec here is still mpeg4, so the rule that drops a rate above the ceiling does not
       // depend on libx264: 60 is over the entry's 30 and is emptied.
       EXPECT_EQ(o.FrameRate, "");
       EXPECT_EQ(o.MaxFrameRate, "30");
     }},
    {"ipad_and_apple_frames_turn", [](JobFixture& f) { f.profile.Catalog = "Apple"; },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) { EXPECT_TRUE(o.FrameTurns); }},
    {"zoom_passed_on", [](JobFixture& f) { f.job.Zoom = "keep"; },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) {
       EXPECT_EQ(o.Zoom, "keep");
       EXPECT_FALSE(o.FixedFrameSize);
     }},
    {"mpeg2_in_mpg_is_a_program_stream", [](JobFixture& f) { f.job.OutExt = "mpg"; f.job.VCodec = "mpeg2video"; },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) {
       // The container is chosen from extension and codec together, and its name differs from the
       // extension: the file is still an mpg, the format asked for is vob.
       EXPECT_EQ(o.FileFormat, "vob");
       EXPECT_GT(o.VideoBufSize, 0);
       EXPECT_FALSE(o.FixedFrameSize);  // the plan fixes the frame from codec, container and size
     }},
    {"divx_tag", [](JobFixture& f) { f.profile.Name = "DivX"; f.job.OutExt = "avi"; },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) {
       EXPECT_EQ(o.VideoTag, "DIVX");
       EXPECT_EQ(o.FrameRate, "25");
     }},
    {"divx_with_libx264_gets_no_tag",
     [](JobFixture& f) { f.profile.Name = "DivX"; f.job.VCodec = "libx264"; },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) {
       // The profile is still called DivX, but the tag belongs to another codec than libx264, so
       // it stays empty and the usual libx264 preset is set.
       EXPECT_EQ(o.VideoTag, "");
       EXPECT_EQ(o.VideoPreset, "libx264-default");
     }},
    {"mpg_mpeg2_no_target_rate_25",
     [](JobFixture& f) { f.profile.Name = "MPEG-2"; f.job.OutExt = "mpg"; f.job.FrameRate = "30"; },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) {
       EXPECT_EQ(o.Target, 0);
       // The profile's name forces 25 even over the chosen 30, and sets the norm. It does not make
       // the output a disc target.
       EXPECT_EQ(o.FrameRate, "25");
       EXPECT_EQ(o.NormType, 1);
       EXPECT_EQ(o.NormDefault, 1);
     }},
    {"mpeg1_pal", [](JobFixture& f) { f.profile.Name = "MPEG-1"; f.job.FrameRate = "ignore_me"; },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) {
       // The extension is still mp4 here, so the profile's name is enough to fix the rate. Without
       // the rule, "ignore_me" would leave it empty.
       EXPECT_EQ(o.FrameRate, "25");
       EXPECT_EQ(o.NormType, 1);
     }},
    {"vcd_ntsc", [](JobFixture& f) { f.job.OutExt = "vcd"; f.ventry.Name = "NTSC"; },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) {
       // The extension picks the target (vcd 1, svcd 2, dvd and vob 3), and the entry's name picks
       // the norm: PAL is 1, NTSC is 2. Both norm fields are then set alike.
       EXPECT_EQ(o.Target, 1);
       EXPECT_EQ(o.NormType, 2);
       EXPECT_EQ(o.NormDefault, 2);
     }},
    {"svcd_pal", [](JobFixture& f) { f.job.OutExt = "svcd"; f.ventry.Name = "PAL"; },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) {
       EXPECT_EQ(o.Target, 2);
       EXPECT_EQ(o.NormType, 1);
       EXPECT_EQ(o.NormDefault, 1);
     }},
    {"dvd_other_entry_keeps_norms", [](JobFixture& f) { f.job.OutExt = "dvd"; f.ventry.Name = "ntsc"; },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) {
       EXPECT_EQ(o.Target, 3);
       // The entry's name is compared with its case: "ntsc" is not "NTSC", so both norm fields
       // keep their starting values, 0 and 1.
       EXPECT_EQ(o.NormType, 0);
       EXPECT_EQ(o.NormDefault, 1);
     }},
    {"dvd_without_video_entry", [](JobFixture& f) { f.job.OutExt = "dvd"; f.job.VideoCodc = nullptr; },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) {
       // A job may have no video entry. The target still follows from the extension, and the norm
       // stays unset because there is no name to read.
       EXPECT_EQ(o.Target, 3);
       EXPECT_EQ(o.NormType, 0);
     }},
    {"vob_is_a_dvd_program_stream", [](JobFixture& f) { f.job.OutExt = "vob"; f.ventry.Name = "NTSC"; },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) {
       EXPECT_EQ(o.Target, 3);
       EXPECT_EQ(o.NormType, 2);
       EXPECT_EQ(o.VideoCodec, "mpeg4");
     }},
    {"flv_no_video_codec", [](JobFixture& f) { f.job.OutExt = "flv"; f.job.VCodec = "libx264"; },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) {
       // The codec is left empty for the container to choose, although the job names libx264. The
       // limit of 30 that libx264 brought in stays.
       EXPECT_EQ(o.VideoCodec, "");
       EXPECT_EQ(o.VideoPreset, "");  // libx264's preset would not open the container's codec
       EXPECT_EQ(o.MaxFrameRate, "30");
       EXPECT_EQ(o.AudioCodec, "aac");
       EXPECT_EQ(o.Target, 0);
     }},
    {"flv_drops_the_level_and_keeps_30",
     [](JobFixture& f) { f.job.OutExt = "flv"; f.job.VCodec = "libx264"; f.ventry.Level = "4.1"; },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) {
       // The level goes together with the codec it was meant for. As its own ceiling is then gone
       // too, the flat limit of 30 has to come back.
       EXPECT_EQ(o.H264Level, "");
       EXPECT_EQ(o.MaxFrameRate, "30");
     }},
    {"swf_no_video_codec", [](JobFixture& f) { f.job.OutExt = "swf"; },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) { EXPECT_EQ(o.VideoCodec, ""); }},
    {"rm_no_rate_no_audio_codec", [](JobFixture& f) { f.job.OutExt = "rm"; },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) {
       // For rm the rate and the sound codec are emptied, while the video codec is kept, the
       // reverse of flv and swf.
       EXPECT_EQ(o.FrameRate, "");
       EXPECT_EQ(o.AudioCodec, "");
       EXPECT_EQ(o.VideoCodec, "mpeg4");
     }},
    {"rm_after_an_earlier_rule", [](JobFixture& f) { f.job.OutExt = "rm"; f.job.VCodec = "libx264"; },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes&) {
       EXPECT_EQ(o.MaxFrameRate, "30");
       // The sound codec survives here, unlike in the row above: once the libx264 rule has
       // applied, the rm rule does not.
       EXPECT_EQ(o.AudioCodec, "aac");
     }},
    {"trim_applied", [](JobFixture& f) { Trim(f.job, true); },
     [](const TOutputOptions& o, const TInputOptions& i, const queue::TBuildNotes&) {
       // A trim is split over both option sets: the start belongs to the input and the length to
       // the output.
       EXPECT_EQ(i.StartTime, 500000);
       EXPECT_EQ(o.Duration, 1000000);
     }},
    {"trim_not_applied_changes_nothing", [](JobFixture& f) { Trim(f.job, false); },
     [](const TOutputOptions& o, const TInputOptions& i, const queue::TBuildNotes&) {
       EXPECT_EQ(i.StartTime, media::AV_NO_TIME);
       EXPECT_EQ(o.Duration, media::AV_NO_TIME);
     }},
    {"crop_in_percent_of_the_displayed_source", [](JobFixture& f) { Crop(f.job, 0, 10, 5, 12.5); },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes& n) {
       // The encoder cuts these percentages of the source picture, whatever the frame size.
       EXPECT_DOUBLE_EQ(o.CropTopPct, 10);
       // The four edges have different values (0, 10, 5, 12.5), so a mix-up of two of them would
       // show. The pixel fields stay at -1, as the crop is passed on in percent only.
       EXPECT_DOUBLE_EQ(o.CropBottomPct, 12.5);
       EXPECT_DOUBLE_EQ(o.CropRightPct, 5);
       EXPECT_DOUBLE_EQ(o.CropLeftPct, 0);
       EXPECT_EQ(o.CropTop, -1);
       EXPECT_EQ(o.CropLeft, -1);
       EXPECT_FALSE(n.CropSkipped);
     }},
    {"crop_without_a_size_is_skipped",
     [](JobFixture& f) { f.job.FrameSize = "ignore_me"; f.job.SourceSize = ""; Crop(f.job, 10, 10, 10, 10); },
     [](const TOutputOptions& o, const TInputOptions&, const queue::TBuildNotes& n) {
       // "ignore_me" takes the size from SourceSize, which is empty, so there is no picture to
       // crop. The build goes on without the crop and says so in the notes.
       EXPECT_TRUE(n.CropSkipped);
       EXPECT_NE(n.Message.find("crop skipped"), std::string::npos);
       EXPECT_EQ(o.CropTop, -1);
       EXPECT_EQ(o.CropLeft, -1);
     }},
};

class OptionBuilderRules : public ::testing::TestWithParam<Case> {};

TEST_P(OptionBuilderRules, Builds) {
  JobFixture f;
  // The setup has to run before the builders, which read the job. The fixture is new for each row,
  // so no change leaks into the next.
  GetParam().setup(f);
  std::string dir = fixtures::TempDir("builder_");
  TOutputOptions oo;
  oo.Title = "left over";  // the reset must clear what was there
  TInputOptions io;
  // A left-over value, like the title above, to show that the input options are reset to -1 as
  // well.
  io.ProgramID = 7;
  queue::TBuildNotes notes = queue::BuildOutputOptions(f.job, dir, oo);
  queue::BuildInputOptions(f.job, io);
  EXPECT_EQ(oo.Title, "");
  EXPECT_EQ(io.ProgramID, -1);
  // The folder's path is escaped first, as a dot or plus in it would otherwise act as a pattern:
  // "/tmp/a.b" becomes "/tmp/a\.b". The whole path must then look like
  // <folder>/clip.avi_(new)_AbCd.mp4, with the source's own extension kept inside the name and the
  // extension of the row at the end.
  std::regex name(std::regex_replace(dir, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                  R"(/clip\.avi_\(new\)_[A-Za-z]{4})" +
                  std::regex_replace(oo.FileExt, std::regex(R"(\.)"), R"(\.)"));
  EXPECT_TRUE(std::regex_match(oo.FileName, name)) << oo.FileName;
  GetParam().check(oo, io, notes);
  std::filesystem::remove_all(dir);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Table, OptionBuilderRules, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(OptionBuilderNames, TwoBuildsDrawDifferentLetters) {
  JobFixture f;
  std::string dir = fixtures::TempDir("builder_");
  TOutputOptions a, b;
  queue::BuildOutputOptions(f.job, dir, a);
  queue::BuildOutputOptions(f.job, dir, b);
  EXPECT_NE(a.FileName, b.FileName);
  // The last 8 characters are the four random letters and ".mp4". With them cut off, the two names
  // must be the same.
  EXPECT_EQ(a.FileName.substr(0, a.FileName.size() - 8), b.FileName.substr(0, b.FileName.size() - 8));
  std::filesystem::remove_all(dir);
}

TEST(OptionBuilderNames, AnExistingFileIsNeverReused) {
  JobFixture f;
  std::string dir = fixtures::TempDir("builder_");
  // The same seed draws the same letters: make the first name exist before building.
  profiles::TPFTools::SeedRandom(12345);
  const std::string first = profiles::TPFTools::RandomSuffix();
  // Seeding again must repeat the draw. If it did not, the collision below would not happen and
  // the test would prove nothing, so this is asserted first.
  profiles::TPFTools::SeedRandom(12345);
  ASSERT_EQ(profiles::TPFTools::RandomSuffix(), first);
  profiles::TPFTools::SeedRandom(12345);
  std::string taken = dir + "/clip.avi_(new)_" + profiles::TPFTools::RandomSuffix() + ".mp4";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // build looks at the folder.
  std::ofstream(taken) << "keep me";
  // Making the name above used up a draw. Only after another seeding does the build draw the taken
  // letters first and have to draw again.
  profiles::TPFTools::SeedRandom(12345);
  TOutputOptions oo;
  queue::BuildOutputOptions(f.job, dir, oo);
  EXPECT_NE(oo.FileName, taken);
  // The build only picks a free name and does not create the file.
  EXPECT_FALSE(std::filesystem::exists(oo.FileName));
  // Reading the text back shows that the existing file was neither emptied nor replaced.
  std::ifstream in(taken);
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "keep me");
  std::filesystem::remove_all(dir);
}

TEST(OptionBuilderNames, OutputDirWithTrailingSlash) {
  JobFixture f;
  std::string dir = fixtures::TempDir("builder_");
  TOutputOptions oo;
  queue::BuildOutputOptions(f.job, dir + "/", oo);
  // A match at position 0 means the name starts with this prefix, so the slash given with the
  // folder is not doubled.
  EXPECT_EQ(oo.FileName.rfind(dir + "/clip.avi_(new)_", 0), 0u) << oo.FileName;
  std::filesystem::remove_all(dir);
}

}  // namespace
