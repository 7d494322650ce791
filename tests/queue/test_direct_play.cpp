// The direct-play profile: streams that the iPads of today play are copied as they are, the rest converted.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ConvertRunner.h"
#include "EntyProfile.h"
#include "EntyProfileAdp.h"
#include "Fixtures.h"
#include "OptionBuilder.h"
#include "SizeEstimate.h"
#include "ShippedCatalogue.h"
#include "UnitPfDataService.h"

using fixtures::Probe;

namespace {

using shipped::ProfileById;

// Looked up by id. Callers check the result for null before they use it.
profiles::TProfile* DirectPlay() { return ProfileById(queue::kDirectPlayProfile); }

// One line per packet of the stream: its data's hash.
std::string PacketHashes(const std::string& file, const std::string& stream) {
  // Covers the compressed data only, not the timestamps, so a stream moved to another container
  // still matches while a re-encoded one does not. A failed probe can give an empty string, so
  // check the length before comparing two results.
  std::string out;
  fixtures::Run("ffprobe -v error -select_streams " + stream + " -show_data_hash md5 -show_entries packet=data_hash "
                "-of csv=p=0 " + fixtures::Quote(file),
                &out);
  return out;
}

// The decoded sound, hashed: equal only when the packets are the source's.
std::string SoundHash(const std::string& file) {
  // Needed where the packets themselves change although the sound is copied: dropping the ADTS
  // headers of a transport stream alters packet hashes but not the decoded samples.
  std::string out;
  fixtures::Run("ffmpeg -v error -i " + fixtures::Quote(file) + " -map 0:a:0 -f md5 -", &out);
  return out;
}

// Probes, applies the profile, then runs, in that order, so the profile is applied to a job that
// already knows its source. The job belongs to the caller, who can inspect it after the run.
convert::Result ConvertDirect(const std::string& source, const std::string& dir, profiles::TMediaInfo* job) {
  profiles::TProfile* profile = DirectPlay();
  EXPECT_NE(profile, nullptr);
  // The function returns a value, so a gtest ASSERT can't be used here. The EXPECT above records
  // the failure and this return avoids the null dereference.
  if (!profile) return {};
  EXPECT_TRUE(convert::ProbeInto(*job, source));
  profiles::ApplyProfile(*job, *profile);
  return convert::Run(*job, dir);
}

// Ten-bit HEVC with BT.709 colour and AAC sound. No codec tag is asked for, and ffmpeg's default
// for HEVC in a mov is hev1, so the hvc1 found in the output must come from the conversion.
std::string HevcThatPlays() {
  return fixtures::Make(
      "direct_hevc_aac.mov",
      "-f lavfi -i testsrc2=size=640x360:rate=30:duration=1 -f lavfi -i sine=frequency=440:duration=1 -ac 2 "
      "-c:v libx265 -preset ultrafast -x265-params log-level=error -pix_fmt yuv420p10le -color_primaries bt709 "
      "-color_trc bt709 -colorspace bt709 -c:a aac -shortest");
}

// The mixed case: AAC that can be copied next to an MPEG-2 picture that has to be converted.
std::string TransportStream() {
  return fixtures::Make(
      "direct_mpeg2_aac.ts",
      "-f lavfi -i testsrc=size=320x240:rate=25:duration=1 -f lavfi -i sine=frequency=440:duration=1 -ac 2 "
      "-c:v mpeg2video -q:v 4 -c:a aac -shortest");
}

TEST(DirectPlay, AnHevcClipThatPlaysIsCopiedPacketForPacket) {
  const std::string src = HevcThatPlays();
  const std::string dir = fixtures::TempDir("direct_hevc");
  profiles::TMediaInfo job;
  const convert::Result r = ConvertDirect(src, dir, &job);
  ASSERT_EQ(r.created, queue::TCreateTaskResult::Created) << r.createError;
  ASSERT_TRUE(r.finished) << r.message;
  EXPECT_TRUE(r.options.CopyPlayable);
  // The row says so, and its estimate counts the copied streams at their own rates.
  EXPECT_EQ(queue::DirectPlayText(job), "直接复制：视频、音频");
  // Zero rates could make the estimate below agree by accident, so both must be real first.
  // Kilobits over 8 are kilobytes per second, times seconds, times 1024: at 800 and 128 kbit/s for
  // 1 s that is (100 + 16) * 1024 = 118784 bytes.
  ASSERT_GT(job.SourceVKbit, 100);
  ASSERT_GT(job.SourceAKbit, 50);
  EXPECT_EQ(queue::EstimateOutputSize(job, job.VideoCodc, job.AudioCodc),
            (job.SourceVKbit / 8 + job.SourceAKbit / 8) * (job.SourceDuration / 1000000) * 1024);
  const std::string hashes = PacketHashes(src, "v:0");
  // Two failed probes would give equal empty strings, so the source must have yielded some hashes
  // before the comparison means anything.
  ASSERT_GT(hashes.size(), 100u);
  EXPECT_EQ(PacketHashes(r.output, "v:0"), hashes);
  EXPECT_EQ(PacketHashes(r.output, "a:0"), PacketHashes(src, "a:0"));
  EXPECT_EQ(Probe(r.output, "v:0", "codec_tag_string"), "hvc1");
  EXPECT_EQ(Probe(r.output, "v:0", "profile"), "Main 10");
  EXPECT_EQ(Probe(r.output, "v:0", "color_transfer"), "bt709");
}

// MPEG-TS with sound that plays and a picture that does not: the sound is copied (its ADTS headers go), the
// picture becomes HEVC.
TEST(DirectPlay, TransportStreamSoundCopiedPictureConverted) {
  const std::string src = TransportStream();
  const std::string dir = fixtures::TempDir("direct_ts");
  profiles::TMediaInfo job;
  const convert::Result r = ConvertDirect(src, dir, &job);
  ASSERT_EQ(r.created, queue::TCreateTaskResult::Created) << r.createError;
  ASSERT_TRUE(r.finished) << r.message;
  // Names the sound alone, as the picture is not copied.
  EXPECT_EQ(queue::DirectPlayText(job), "直接复制：音频");
  EXPECT_EQ(Probe(r.output, "a:0", "codec_name"), "aac");
  const std::string sound = SoundHash(src);
  // Guards the next check against two empty results being equal.
  ASSERT_FALSE(sound.empty());
  EXPECT_EQ(SoundHash(r.output), sound);
  EXPECT_EQ(Probe(r.output, "v:0", "codec_name"), "hevc");
  EXPECT_EQ(Probe(r.output, "v:0", "codec_tag_string"), "hvc1");
  EXPECT_EQ(Probe(r.output, "v:0", "width") + "x" + Probe(r.output, "v:0", "height"), "320x240");
}

// The command line tells the picture's colour and, for a profile, which streams it would copy.
TEST(DirectPlay, CommandLineInfoSaysWhatIsCopied) {
  // An ASSERT, because the profile's name is read through this pointer to build the command.
  ASSERT_NE(DirectPlay(), nullptr);
  std::string out;
  const int rc = fixtures::Run(fixtures::Quote(std::string(TEST_APP_DIR) + "video-convert") + " --info --profile " +
                                   fixtures::Quote(DirectPlay()->Name) + " " + fixtures::Quote(HevcThatPlays()) +
                                   " " + fixtures::Quote(TransportStream()) + " 2>/dev/null",
                               &out);
  EXPECT_EQ(rc, 0) << out;
  // The report is cut where the second file starts. Both parts contain "audio: copied as it is",
  // so in the uncut text the transport stream's line could satisfy the check meant for the HEVC
  // clip.
  const size_t ts = out.find("File: " + TransportStream());
  ASSERT_NE(ts, std::string::npos) << out;
  const std::string hevc = out.substr(0, ts), mpegts = out.substr(ts);
  EXPECT_NE(hevc.find("Colour: bt709/bt709/bt709/tv"), std::string::npos) << hevc;
  EXPECT_NE(hevc.find("video: copied as it is (tag hvc1)"), std::string::npos) << hevc;
  EXPECT_NE(hevc.find("audio: copied as it is"), std::string::npos) << hevc;
  EXPECT_NE(mpegts.find("video: converted to libx265 (codec mpeg2video)"), std::string::npos) << mpegts;
  EXPECT_NE(mpegts.find("audio: copied as it is (aac_adtstoasc)"), std::string::npos) << mpegts;
}

// A phone clip (HEVC Main 10, HLG, BT.2020, 60 fps): the HEVC profile keeps it HDR at its rate, the H.264
// profile makes it SDR with its original's colours.
TEST(TodaysIpads, HlgPhoneClipStaysHdrInHevcAndLooksRightInH264) {
  // The reference picture, encoded losslessly (-qp 0). The HLG clip is made from it, so its
  // colours are what the H.264 output has to come back to.
  const std::string sdr = fixtures::Make(
      "today_sdr60.mp4",
      "-f lavfi -i testsrc2=size=640x360:rate=60:duration=1 -pix_fmt yuv420p -c:v libx264 -preset ultrafast -qp 0 "
      "-colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv");
  const std::string hlg = fixtures::Make(
      "today_hlg60.mp4", "-i " + fixtures::Quote(sdr) +
                             " -vf zscale=t=arib-std-b67:p=bt2020:m=bt2020nc:r=tv:npl=100,format=yuv420p10le "
                             "-c:v libx265 -preset ultrafast -x265-params log-level=error:lossless=1 "
                             "-color_primaries bt2020 -color_trc arib-std-b67 -colorspace bt2020nc -tag:v hvc1");
  // Mean saturation of the first frame, as printed by signalstats. The 7 skips the length of
  // "SATAVG=", and -1 stands for no reading, as a mean saturation can't be negative.
  auto saturation = [](const std::string& file) {
    std::string out;
    fixtures::Run("ffmpeg -hide_banner -loglevel error -i " + fixtures::Quote(file) +
                      " -frames:v 1 -vf format=yuv420p,signalstats,metadata=print:key=lavfi.signalstats.SATAVG:file=-"
                      " -f null -",
                  &out);
    const size_t at = out.find("SATAVG=");
    return at == std::string::npos ? -1.0 : std::stod(out.substr(at + 7));
  };
  const std::string dir = fixtures::TempDir("today_hdr");
  for (const char* id : {"ipad-hevc-4k", "ipad-h264-1080p60"}) {
    // Adds the profile id to the failure messages, which otherwise look the same for both passes
    // of the loop.
    SCOPED_TRACE(id);
    profiles::TProfile* profile = ProfileById(id);
    ASSERT_NE(profile, nullptr);
    profiles::TMediaInfo job;
    ASSERT_TRUE(convert::ProbeInto(job, hlg));
    profiles::ApplyProfile(job, *profile);
    const convert::Result r = convert::Run(job, dir);
    ASSERT_TRUE(r.finished) << r.createError << r.message;
    EXPECT_EQ(Probe(r.output, "v:0", "width") + "x" + Probe(r.output, "v:0", "height"), "640x360");
    // Compared exactly, since 60/1 has no rounding. Both profiles have to keep the full rate.
    EXPECT_EQ(convert::Ratio(Probe(r.output, "v:0", "avg_frame_rate")), 60.0);
    const std::string colour = Probe(r.output, "v:0", "color_primaries") + "/" +
                               Probe(r.output, "v:0", "color_transfer") + "/" + Probe(r.output, "v:0", "color_space");
    if (std::string(id) == "ipad-hevc-4k") {
      EXPECT_EQ(Probe(r.output, "v:0", "codec_tag_string"), "hvc1");
      EXPECT_EQ(Probe(r.output, "v:0", "profile"), "Main 10");
      EXPECT_EQ(colour, "bt2020/arib-std-b67/bt2020nc");
    } else {
      EXPECT_EQ(Probe(r.output, "v:0", "profile"), "High");
      EXPECT_EQ(Probe(r.output, "v:0", "level"), "42");
      EXPECT_EQ(colour, "bt709/bt709/bt709");
      // The tags above could be right on pixels that were never converted. HLG values merely
      // relabelled as BT.709 look washed out, which the mean saturation shows; 10 % leaves room
      // for tone mapping and lossy coding.
      EXPECT_NEAR(saturation(r.output), saturation(sdr), saturation(sdr) * 0.10);
    }
  }
}

// A crop, a watermark or a trim changes the picture or the time: nothing is copied then.
TEST(DirectPlay, EffectsTurnCopyingOff) {
  profiles::TProfile* profile = DirectPlay();
  ASSERT_NE(profile, nullptr);
  // Pass 0 has no effect and must allow copying. Without it the test would also succeed if copying
  // were off altogether. Passes 1 to 3 each switch on a single effect.
  for (int effect = 0; effect < 4; ++effect) {
    profiles::TMediaInfo job;
    // The path is made up and nothing is probed or converted: the source size is filled in by
    // hand, and only the options are built and looked at.
    job.FileName = "/sources/clip.mp4";
    job.SourceSize = "1920x1080";
    profiles::ApplyProfile(job, *profile);
    if (effect == 1) {
      job.CropEft = std::make_unique<profiles::TCropEft>();
      job.CropEft->Enabled = true;
      // Cropping one side is enough to rule out copying.
      job.CropEft->Top = 10;
    }
    if (effect == 2) {
      job.WaterMarkEft = std::make_unique<profiles::TWarterMarkEft>();
      job.WaterMarkEft->Enabled = true;
      job.WaterMarkEft->Text = "mine";
    }
    if (effect == 3) {
      job.DurationEft = std::make_unique<profiles::TDurationEft>();
      job.DurationEft->Enabled = true;
      job.DurationEft->Duration = 1000000;
    }
    media::TOutputOptions oo;
    queue::BuildOutputOptions(job, "/nonexistent-output", oo);
    EXPECT_EQ(oo.CopyPlayable, effect == 0) << "effect " << effect;
  }
}

}  // namespace
