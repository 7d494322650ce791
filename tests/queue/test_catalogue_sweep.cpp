// Every profile of the shipped catalogue, applied with its default entries, converts a 1 s clip into a file that
// ffprobe opens with the container of its extension (or target) and the codecs its options name. An iPad profile
// gets a source beyond every iPad's limits (2560x1440, 50 fps, 5.1 sound), and what it writes must still play on
// the iPads its video entry's level stands for; those with a "原始尺寸" choice are converted with it too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ConvertRunner.h"
#include "Fixtures.h"
#include "ShippedCatalogue.h"
#include "UnitPfDataService.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

using shipped::Catalogue;

struct Entry {
  size_t category;
  size_t profile;
  std::string label;
  bool ipad = false;
  bool sourceSize = false;  // the video entry's "原始尺寸" instead of its default frame size
};

void PrintTo(const Entry& e, std::ostream* os) { *os << e.label; }

// ffprobe lists a stream of an mpegts file once per program and once more on its own: the first line counts.
std::string Probe(const std::string& file, const std::string& stream, const std::string& entry) {
  std::string v = fixtures::Probe(file, stream, entry);
  return v.substr(0, v.find('\n'));
}

std::vector<Entry> AllProfiles() {
  std::vector<Entry> all;
  profiles::TPfDataService* svc = Catalogue();
  if (!svc) return all;
  size_t n = 0;
  for (size_t c = 0; c < svc->General->Categories.size(); ++c) {
    const auto& cat = svc->General->Categories[c].second;
    for (size_t p = 0; p < cat->Profiles.size(); ++p) {
      const profiles::TProfile& profile = *cat->Profiles[p];
      std::string label = std::to_string(n++) + "_" + cat->Name + "_" + profile.Name;
      for (char& ch : label)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      const bool ipad = cat->Name == "iPad";
      all.push_back({c, p, label, ipad});
      for (const auto& v : profile.VCodecs)
        if (ipad && v->Name == profile.DefaultVCodec && v->SizeData &&
            profiles::IndexOfText(*v->SizeData, "ignore_me") >= 0)
          all.push_back({c, p, label + "_source_size", true, true});
    }
  }
  return all;
}

// What ffprobe calls the container that an extension (or a disc target) gives.
std::string ExpectedFormat(const std::string& ext) {
  static const std::map<std::string, std::string> formats = {
      {"mp4", "mov,mp4,m4a,3gp,3g2,mj2"}, {"m4v", "mov,mp4,m4a,3gp,3g2,mj2"}, {"mov", "mov,mp4,m4a,3gp,3g2,mj2"},
      {"3gp", "mov,mp4,m4a,3gp,3g2,mj2"}, {"3g2", "mov,mp4,m4a,3gp,3g2,mj2"}, {"m4a", "mov,mp4,m4a,3gp,3g2,mj2"},
      {"avi", "avi"},   {"mkv", "matroska,webm"}, {"webm", "matroska,webm"}, {"wmv", "asf"}, {"wma", "asf"},
      {"asf", "asf"},   {"mpg", "mpeg"},          {"mpeg", "mpeg"},          {"vob", "mpeg"}, {"vcd", "mpeg"},
      {"svcd", "mpeg"}, {"dvd", "mpeg"},          {"ts", "mpegts"},          {"m2ts", "mpegts"},
      {"flv", "flv"},   {"swf", "swf"},           {"rm", "rm"},              {"mp3", "mp3"},  {"mp2", "mp3"},
      {"aac", "aac"},   {"ac3", "ac3"},           {"wav", "wav"},            {"flac", "flac"}, {"ogg", "ogg"},
  };
  auto it = formats.find(ext);
  return it == formats.end() ? "?" : it->second;
}

// The codec an encoder name produces, as ffprobe names it; for an empty name the container's default.
std::string ExpectedCodec(const std::string& encoder, const std::string& file, AVMediaType type) {
  if (!encoder.empty()) {
    const AVCodec* c = avcodec_find_encoder_by_name(encoder.c_str());
    return c ? avcodec_get_name(c->id) : "(no encoder " + encoder + ")";
  }
  const AVOutputFormat* fmt = av_guess_format(nullptr, file.c_str(), nullptr);
  if (!fmt) return "";
  AVCodecID id = av_guess_codec(fmt, nullptr, file.c_str(), nullptr, type);
  return id == AV_CODEC_ID_NONE ? "" : avcodec_get_name(id);
}

int Number(const std::string& text) { return std::atoi(text.c_str()); }

// "WxH" of a setting, {0, 0} for the source's own size.
std::pair<int, int> SizeOf(const std::string& setting) {
  const size_t x = setting.find('x');
  if (x == std::string::npos) return {0, 0};
  return {Number(setting.substr(0, x)), Number(setting.substr(x + 1))};
}

// What the iPads that an entry is meant for decode: H.264 Main up to level 3.1 within 720p, High at 4.0/4.1
// within 1080p at 30 fps, High 4.2 within 1080p at 60; HEVC Main 10 within 4K at 60; MPEG-4 Simple Profile within
// 640x480.
struct IpadLimit {
  std::string profile, level;
  int width, height;
  double maxRate = 30;
  std::string pixFmt = "yuv420p";
};

IpadLimit LimitOf(const profiles::TVideoCodc& entry) {
  if (entry.Codec == "mpeg4") return {"Simple Profile", "", 640, 480};
  if (entry.Codec == "libx265") return {"Main 10", "", 3840, 2160, 60, "yuv420p10le"};
  std::string idc = entry.Level;
  idc.erase(std::remove(idc.begin(), idc.end(), '.'), idc.end());
  const double level = std::atof(entry.Level.c_str());
  if (level <= 3.1) return {"Main", idc, 1280, 720};
  return {"High", idc, 1920, 1080, level >= 4.15 ? 60.0 : 30.0};
}

// The 16:9 source fitted, undistorted, inside the frame size (unless the source's own) and the limit's box.
std::pair<int, int> ExpectedIpadSize(const std::string& frameSize, const IpadLimit& limit) {
  int width = std::min(limit.width, limit.height * 16 / 9);
  const auto [w, h] = SizeOf(frameSize);
  if (w > 0) width = std::min({width, w, h * 16 / 9});
  return {width, width * 9 / 16};
}

// What every iPad output is held to, beyond the checks that every profile gets.
void CheckIpadOutput(const std::string& out, const profiles::TMediaInfo& job) {
  if (!job.Profile->VCodecs.empty()) {
    ASSERT_TRUE(job.VideoCodc->Codec == "mpeg4" || job.VideoCodc->Codec == "libx265" ||
                !job.VideoCodc->Level.empty())
        << "an iPad H.264 entry says which level it keeps to";
    const IpadLimit limit = LimitOf(*job.VideoCodc);
    EXPECT_EQ(Probe(out, "v:0", "profile"), limit.profile) << "level " << job.VideoCodc->Level;
    if (!limit.level.empty()) {
      EXPECT_EQ(Probe(out, "v:0", "level"), limit.level);
    }
    EXPECT_EQ(Probe(out, "v:0", "pix_fmt"), limit.pixFmt);
    const auto [w, h] = ExpectedIpadSize(job.FrameSize == "ignore_me" ? job.SourceSize : job.FrameSize, limit);
    EXPECT_EQ(Probe(out, "v:0", "width") + "x" + Probe(out, "v:0", "height"),
              std::to_string(w) + "x" + std::to_string(h))
        << "frame size " << job.FrameSize << ", limit " << limit.width << "x" << limit.height;
    const std::string sar = Probe(out, "v:0", "sample_aspect_ratio");
    EXPECT_TRUE(sar == "1:1" || sar == "N/A" || sar == "0:1") << "square pixels, not " << sar;
    const double fps = convert::Ratio(Probe(out, "v:0", "avg_frame_rate"));
    EXPECT_LE(fps, limit.maxRate);
    EXPECT_NEAR(fps, limit.maxRate >= 50 ? 50.0 : 25.0, 0.01) << "the source's 50 fps, or half of it";
  }
  if (job.AudioCodc && job.AudioCodc->Codec == "aac") {
    EXPECT_EQ(Probe(out, "a:0", "profile"), "LC");
  }
  // Stereo first; the direct-play profile then copies the source's 5.1 AAC, which plays as it is.
  EXPECT_EQ(Probe(out, "a:0", "channels"), "2");
  if (job.Profile->UniqueId == queue::kDirectPlayProfile) {
    EXPECT_EQ(Probe(out, "a:1", "channels"), "6");
    EXPECT_EQ(Probe(out, "a:1", "codec_name"), "aac");
  }
  const std::string rate = Probe(out, "a:0", "sample_rate");
  EXPECT_TRUE(rate == "44100" || rate == "48000") << rate;
}

class CatalogueSweep : public ::testing::TestWithParam<Entry> {};

TEST_P(CatalogueSweep, ConvertsWithItsDefaults) {
  profiles::TPfDataService* svc = Catalogue();
  ASSERT_NE(svc, nullptr);
  const Entry& row = GetParam();
  profiles::TProfile& profile = *svc->General->Categories[row.category].second->Profiles[row.profile];
  std::string source =
      row.ipad ? fixtures::Make("sweep_2560x1440_50p_51_1s.mp4",
                                "-f lavfi -i testsrc=size=2560x1440:rate=50:duration=1 "
                                "-f lavfi -i sine=frequency=440:duration=1:sample_rate=48000 -ac 6 "
                                "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest")
               : fixtures::Make("sweep_320x240_1s.mp4",
                                "-f lavfi -i testsrc=size=320x240:rate=25:duration=1 "
                                "-f lavfi -i sine=frequency=440:duration=1:sample_rate=44100 -ac 2 "
                                "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
  profiles::TMediaInfo job;
  ASSERT_TRUE(convert::ProbeInto(job, source));
  // A user picks the first iPad video profile, then this one: what the first leaves must not spoil the second.
  profiles::ApplyProfile(job, *svc->General->Categories[0].second->Profiles[0]);
  profiles::ApplyProfile(job, profile);
  if (row.sourceSize) job.FrameSize = "ignore_me";
  ASSERT_FALSE(job.OutExt.empty()) << "profile " << profile.Name << " has no default extension";
  ASSERT_NE(job.AudioCodc, nullptr) << "profile " << profile.Name << ": default audio entry \""
                                    << profile.DefaultACodec << "\" names no entry";
  if (!profile.VCodecs.empty()) {
    ASSERT_NE(job.VideoCodc, nullptr) << "profile " << profile.Name << ": default video entry \""
                                      << profile.DefaultVCodec << "\" names no entry";
  }

  std::string dir = fixtures::TempDir("sweep_");
  convert::Result r = convert::Run(job, dir);
  ASSERT_EQ(r.created, queue::TCreateTaskResult::Created) << profile.Name << ": " << r.createError;
  ASSERT_TRUE(r.finished) << profile.Name << ": " << r.message;

  const std::string& out = r.output;
  EXPECT_EQ(Probe(out, "format", "format_name"), ExpectedFormat(job.OutExt)) << out;
  EXPECT_EQ(Probe(out, "a:0", "codec_name"), ExpectedCodec(r.options.AudioCodec, out, AVMEDIA_TYPE_AUDIO))
      << "audio codec option \"" << r.options.AudioCodec << "\"";
  std::string video = Probe(out, "v:0", "codec_name");
  if (!profile.VCodecs.empty()) {
    EXPECT_EQ(video, ExpectedCodec(r.options.VideoCodec, out, AVMEDIA_TYPE_VIDEO))
        << "video codec option \"" << r.options.VideoCodec << "\"";
    // The frame size is a ceiling: the 320x240 source keeps its size within it, a larger frame's format may
    // want that exact frame; a smaller frame is fitted (one side touching it).
    const auto [fw, fh] = SizeOf(job.FrameSize);
    if (fw > 0 && !row.ipad) {
      const int w = Number(Probe(out, "v:0", "width")), h = Number(Probe(out, "v:0", "height"));
      const bool within = 320 <= fw && 240 <= fh;
      EXPECT_TRUE(w <= fw && h <= fh &&
                  (within ? (w == 320 && h == 240) || (w == fw && h == fh) : (w == fw || h == fh)))
          << w << "x" << h << " for " << job.FrameSize;
    }
    // Containers that carry colour properties carry true ones: the sources are untagged SD and HD pictures, so
    // their coded values are BT.601 and BT.709.
    if (job.OutExt == "mp4" || job.OutExt == "m4v" || job.OutExt == "mov" || job.OutExt == "mkv") {
      const std::string want = row.ipad ? "bt709" : "smpte170m";
      EXPECT_EQ(Probe(out, "v:0", "color_primaries"), want);
      EXPECT_EQ(Probe(out, "v:0", "color_space"), want);
      EXPECT_NE(Probe(out, "v:0", "color_transfer"), "unknown");
    }
  } else {
    EXPECT_EQ(video, "") << "an audio profile gives a file without pictures";
  }
  if (job.OutExt != "swf") {  // an swf file states no duration
    EXPECT_NEAR(std::atof(Probe(out, "format", "duration").c_str()), 1.0, 0.35);
  }
  if (row.ipad) CheckIpadOutput(out, job);
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Shipped, CatalogueSweep, ::testing::ValuesIn(AllProfiles()),
                         [](const ::testing::TestParamInfo<Entry>& i) { return i.param.label; });

TEST(CatalogueSweepSetup, CatalogueLoads) {
  ASSERT_NE(Catalogue(), nullptr);
  EXPECT_FALSE(AllProfiles().empty());
}

}  // namespace
