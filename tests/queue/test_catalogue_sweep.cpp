// Every profile of the shipped catalogue, applied with its default entries, converts a 1 s clip into a file that
// ffprobe opens with the container of its extension (or target) and the codecs its options name.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "ConvertRunner.h"
#include "Fixtures.h"
#include "UnitPfDataService.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

profiles::TPfDataService* Catalogue() {
  static std::unique_ptr<profiles::TPfDataService> svc = [] {
    auto s = std::make_unique<profiles::TPfDataService>();
    s->BaseDir = TEST_APP_DIR;
    try {
      s->LoadCatalogue("Profile/", "general.xml");
    } catch (const std::exception&) {
      s->General.reset();
    }
    return s;
  }();
  return svc->General ? svc.get() : nullptr;
}

struct Entry {
  size_t category;
  size_t profile;
  std::string label;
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
      std::string label = std::to_string(n++) + "_" + cat->Name + "_" + cat->Profiles[p]->Name;
      for (char& ch : label)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      all.push_back({c, p, label});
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

class CatalogueSweep : public ::testing::TestWithParam<Entry> {};

TEST_P(CatalogueSweep, ConvertsWithItsDefaults) {
  profiles::TPfDataService* svc = Catalogue();
  ASSERT_NE(svc, nullptr);
  profiles::TProfile& profile = *svc->General->Categories[GetParam().category].second->Profiles[GetParam().profile];
  std::string source = fixtures::Make("sweep_320x240_1s.mp4",
                                      "-f lavfi -i testsrc=size=320x240:rate=25:duration=1 "
                                      "-f lavfi -i sine=frequency=440:duration=1:sample_rate=44100 -ac 2 "
                                      "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
  profiles::TMediaInfo job;
  ASSERT_TRUE(convert::ProbeInto(job, source));
  // A user picks the first iPad video profile, then this one: what the first leaves must not spoil the second.
  profiles::ApplyProfile(job, *svc->General->Categories[0].second->Profiles[0]);
  profiles::ApplyProfile(job, profile);
  ASSERT_FALSE(job.OutExt.empty()) << "profile " << profile.Name << " has no default extension";
  ASSERT_NE(job.AudioCodc, nullptr) << "profile " << profile.Name << ": default audio entry \""
                                    << profile.DefaultACodec << "\" names no entry";
  if (!profile.VCodecs.empty())
    ASSERT_NE(job.VideoCodc, nullptr) << "profile " << profile.Name << ": default video entry \""
                                      << profile.DefaultVCodec << "\" names no entry";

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
    if (!r.options.FrameSize.empty())
      EXPECT_EQ(Probe(out, "v:0", "width") + "x" + Probe(out, "v:0", "height"),
                r.options.FrameSize);
  } else {
    EXPECT_EQ(video, "") << "an audio profile gives a file without pictures";
  }
  if (job.OutExt != "swf")  // an swf file states no duration
    EXPECT_NEAR(std::atof(Probe(out, "format", "duration").c_str()), 1.0, 0.35);
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Shipped, CatalogueSweep, ::testing::ValuesIn(AllProfiles()),
                         [](const ::testing::TestParamInfo<Entry>& i) { return i.param.label; });

TEST(CatalogueSweepSetup, CatalogueLoads) {
  ASSERT_NE(Catalogue(), nullptr);
  EXPECT_FALSE(AllProfiles().empty());
}

}  // namespace
