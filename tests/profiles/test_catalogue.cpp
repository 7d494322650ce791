// The shipped catalogue: loads with the program's loader, and every list, default and encoder name in it is one
// that the panels and the encoder can use.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "UnitPfDataService.h"

using namespace profiles;

namespace {

class Catalogue : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The program reads its catalogue from its own folder; so does this test, wherever it is started.
    if (chdir(TEST_APP_DIR) != 0) LoadError = std::string("cannot enter ") + TEST_APP_DIR;
    Service = std::make_unique<TPfDataService>();
    if (!LoadError.empty()) return;
    try {
      Service->LoadCatalogue("Profile/", "general.xml");
    } catch (const std::exception& e) {
      LoadError = e.what();
    }
  }
  static void TearDownTestSuite() { Service.reset(); }

  void SetUp() override { ASSERT_EQ(LoadError, "") << "the shipped catalogue does not load"; }

  static const TGeneral& General() { return *Service->General; }

  // Calls fn for every profile with a text naming it for failure messages.
  static void ForEachProfile(const std::function<void(const TProfile&, const std::string&)>& fn) {
    for (const auto& [name, cat] : General().Categories)
      for (const auto& p : cat->Profiles) fn(*p, name + "/" + p->UniqueId);
  }

  static std::unique_ptr<TPfDataService> Service;
  static std::string LoadError;
};

std::unique_ptr<TPfDataService> Catalogue::Service;
std::string Catalogue::LoadError;

// Width of a text in the picker's units: a Chinese (wide) character counts two, any other one.
int DisplayUnits(const std::string& utf8) {
  int units = 0;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    uint32_t cp = c;
    size_t len = 1;
    if (c >= 0xF0) { len = 4; cp = c & 0x07; }
    else if (c >= 0xE0) { len = 3; cp = c & 0x0F; }
    else if (c >= 0xC0) { len = 2; cp = c & 0x1F; }
    for (size_t k = 1; k < len && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    units += cp >= 0x2E80 ? 2 : 1;
    i += len;
  }
  return units;
}

// "768K" -> 768; -1 when the text is not digits followed by a single K.
long long Kilobits(const std::string& text) {
  if (text.size() < 2 || text.back() != 'K') return -1;
  long long v = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

bool IsNumber(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool Contains(const TChoiceList& list, const std::string& value) { return list && IndexOfText(*list, value) >= 0; }

std::string Join(const TChoiceList& list) { return list ? JoinCommaList(*list) : std::string("(absent)"); }

// A frame size the encoders take: even width and height, or the source's own size.
bool GoodSize(const std::string& value, int multiple) {
  if (value == "ignore_me") return true;
  const TTextList wh = ReadCommaList(value, 'x');
  long long w = 0, h = 0;
  return wh.size() == 2 && TryParseInt(wh[0], w) && TryParseInt(wh[1], h) && w > 0 && h > 0 && w % multiple == 0 &&
         h % multiple == 0;
}

// A frame rate: the source's own, a whole number or a fraction such as 30000/1001.
bool GoodRate(const std::string& value) {
  if (value == "ignore_me") return true;
  const size_t slash = value.find('/');
  if (slash == std::string::npos) return IsNumber(value) || (value.find('.') != std::string::npos);
  return IsNumber(value.substr(0, slash)) && IsNumber(value.substr(slash + 1));
}

TEST_F(Catalogue, CategoriesFitThePicker) {
  EXPECT_FALSE(General().Name.empty());
  ASSERT_GE(General().Categories.size(), 1u);
  EXPECT_LE(General().Categories.size(), 9u) << "the picker has nine category icons";
  EXPECT_EQ(General().Categories.front().second->Icon, "0") << "the iPad profiles come first";
  std::set<std::string> names;
  for (const auto& [name, cat] : General().Categories) {
    EXPECT_EQ(name, cat->Name);
    EXPECT_TRUE(names.insert(name).second) << "category listed twice: " << name;
    long long icon = -1;
    EXPECT_TRUE(TryParseInt(cat->Icon, icon) && icon >= 0 && icon <= 8) << name << " icon " << cat->Icon;
    // The three fields travel joined in one comma list.
    for (const std::string* field : {&cat->Name, &cat->Icon, &cat->ViewName})
      EXPECT_EQ(field->find_first_of(", \t\r\n\""), std::string::npos) << name << ": \"" << *field << "\"";
    EXPECT_EQ(ReadCommaList(cat->Name + "," + cat->Icon + "," + cat->ViewName).size(), 3u) << name;
    EXPECT_FALSE(cat->Profiles.empty()) << name;
  }
}

TEST_F(Catalogue, ProfilesHaveNamesExtensionsAndShortDescriptions) {
  std::set<std::string> ids;
  size_t count = 0;
  ForEachProfile([&](const TProfile& p, const std::string& where) {
    ++count;
    EXPECT_TRUE(ids.insert(p.UniqueId).second) << "unique_id used twice: " << where;
    EXPECT_FALSE(p.Name.empty()) << where;
    EXPECT_FALSE(p.FullName.empty()) << where;
    EXPECT_FALSE(p.DefaultExt.empty()) << where;
    EXPECT_GE(IndexOfText(p.ExtItems, p.DefaultExt), 0) << where << ": " << p.DefaultExt << " not in "
                                                         << JoinCommaList(p.ExtItems);
    for (const std::string& ext : p.ExtItems)
      EXPECT_TRUE(!ext.empty() && ext.find('.') == std::string::npos) << where << ": \"" << ext << "\"";
    // The picker cuts a description wider than 450 pixels; 30 Chinese characters still fit.
    EXPECT_LE(DisplayUnits(p.Desc), 60) << where << ": " << p.Desc;
    EXPECT_FALSE(p.VCodecs.empty() && p.ACodecs.empty()) << where;
  });
  EXPECT_GT(count, 0u);
}

TEST_F(Catalogue, DefaultEntriesExist) {
  ForEachProfile([](const TProfile& p, const std::string& where) {
    if (!p.VCodecs.empty()) {
      int found = 0;
      for (const auto& v : p.VCodecs) found += v->Name == p.DefaultVCodec;
      EXPECT_EQ(found, 1) << where << ": video default " << p.DefaultVCodec;
    }
    if (!p.ACodecs.empty()) {
      int found = 0;
      for (const auto& a : p.ACodecs) found += a->Name == p.DefaultACodec;
      EXPECT_EQ(found, 1) << where << ": audio default " << p.DefaultACodec;
    }
  });
}

TEST_F(Catalogue, VideoListsArePairedOrderedAndHoldTheirDefaults) {
  ForEachProfile([](const TProfile& p, const std::string& profile) {
    for (const auto& v : p.VCodecs) {
      const std::string where = profile + " video " + v->Name;
      const std::pair<const TChoiceList*, const TChoiceList*> pairs[] = {
          {&v->SizeItems, &v->SizeData},
          {&v->FrameRateItems, &v->FrameRateData},
          {&v->ZoomItems, &v->ZoomData},
          {&v->AspectItems, &v->AspectData}};
      for (const auto& [items, data] : pairs) {
        ASSERT_EQ(items->has_value(), data->has_value()) << where;
        if (*items) {
          EXPECT_EQ((*items)->size(), (*data)->size()) << where << ": " << Join(*items) << " / " << Join(*data);
        }
      }
      ASSERT_TRUE(v->SizeItems && v->BitrateItems && v->FrameRateItems && v->AspectItems) << where;
      EXPECT_TRUE(Contains(v->SizeData, v->Size)) << where << ": size " << v->Size << " in " << Join(v->SizeData);
      EXPECT_TRUE(Contains(v->BitrateItems, v->Bitrate)) << where << ": " << v->Bitrate << " in "
                                                         << Join(v->BitrateItems);
      EXPECT_TRUE(Contains(v->FrameRateData, v->FrameRate)) << where << ": rate " << v->FrameRate;
      EXPECT_TRUE(Contains(v->AspectData, v->Aspect)) << where << ": aspect " << v->Aspect;
      if (v->ZoomItems) {
        EXPECT_TRUE(Contains(v->ZoomData, v->Zoom)) << where << ": zoom " << v->Zoom;
      }
      if (v->LevelItems) {
        EXPECT_TRUE(Contains(v->LevelItems, v->Level)) << where << ": level " << v->Level;
      }
      long long last = 0;
      for (const std::string& b : *v->BitrateItems) {
        const long long kb = Kilobits(b);
        EXPECT_GT(kb, last) << where << ": bitrates must read as numbers with K, lowest first: " << Join(v->BitrateItems);
        last = kb;
      }
      // rv10 needs multiples of 16; every other encoder here takes any even 4:2:0 size.
      const int multiple = v->Codec == "rv10" ? 16 : v->Codec == "rv20" || v->Codec == "h263" ? 4 : 2;
      for (const std::string& s : *v->SizeData) EXPECT_TRUE(GoodSize(s, multiple)) << where << ": size " << s;
      for (const std::string& r : *v->FrameRateData) EXPECT_TRUE(GoodRate(r)) << where << ": rate " << r;
      for (const std::string& a : *v->AspectData)
        EXPECT_TRUE(a == "ignore_me" || a == "4:3" || a == "16:9") << where << ": aspect " << a;
    }
  });
}

TEST_F(Catalogue, AudioListsAreOrderedAndHoldTheirDefaults) {
  ForEachProfile([](const TProfile& p, const std::string& profile) {
    for (const auto& a : p.ACodecs) {
      const std::string where = profile + " audio " + a->Name;
      ASSERT_TRUE(a->BitrateItems && a->SampleRateItems && a->ChannelsItems && a->ChannelsData) << where;
      EXPECT_EQ(a->ChannelsItems->size(), a->ChannelsData->size()) << where;
      EXPECT_TRUE(Contains(a->BitrateItems, a->Bitrate)) << where << ": " << a->Bitrate << " in "
                                                         << Join(a->BitrateItems);
      EXPECT_TRUE(Contains(a->SampleRateItems, a->SampleRate)) << where << ": " << a->SampleRate;
      EXPECT_TRUE(Contains(a->ChannelsData, a->Channels)) << where << ": " << a->Channels;
      if (a->CbrOrVbrItems) {
        EXPECT_TRUE(Contains(a->CbrOrVbrItems, a->CbrOrVbr)) << where;
      }
      if (a->VbrQualityItems) {
        EXPECT_TRUE(Contains(a->VbrQualityItems, a->VbrQuality)) << where;
      }
      long long last = 0;
      for (const std::string& b : *a->BitrateItems) {
        const long long kb = Kilobits(b);
        EXPECT_GT(kb, last) << where << ": bitrates must read as numbers with K, lowest first: " << Join(a->BitrateItems);
        last = kb;
      }
      // "原始" (as the source) may lead the list; the rest are rates.
      for (size_t i = 0; i < a->SampleRateItems->size(); ++i) {
        const std::string& r = (*a->SampleRateItems)[i];
        EXPECT_TRUE(IsNumber(r) || (i == 0 && r == "原始")) << where << ": " << r;
      }
      for (size_t i = 0; i < a->ChannelsData->size(); ++i) {
        const std::string& c = (*a->ChannelsData)[i];
        EXPECT_TRUE(c == "1" || c == "2" || (i == 0 && c == "ignore_me" && (*a->ChannelsItems)[0] == "原始"))
            << where << ": " << c;
      }
    }
  });
}

TEST_F(Catalogue, EveryEncoderExistsInTheLinkedFFmpeg) {
  ForEachProfile([](const TProfile& p, const std::string& where) {
    for (const auto& v : p.VCodecs) {
      const AVCodec* c = avcodec_find_encoder_by_name(v->Codec.c_str());
      EXPECT_TRUE(c && c->type == AVMEDIA_TYPE_VIDEO) << where << ": video encoder " << v->Codec;
    }
    for (const auto& a : p.ACodecs) {
      const AVCodec* c = avcodec_find_encoder_by_name(a->Codec.c_str());
      EXPECT_TRUE(c && c->type == AVMEDIA_TYPE_AUDIO) << where << ": audio encoder " << a->Codec;
    }
  });
}

// Values that each audio encoder (or the container it goes into) refuses at open time.
TEST_F(Catalogue, AudioChoicesAreAcceptedByTheirEncoders) {
  struct Limit {
    const char* codec;
    std::set<long long> rates;  // empty: any rate between minRate and maxRate
    long long minRate, maxRate, minKbit;
  };
  const Limit limits[] = {
      {"aac", {}, 7350, 96000, 16},
      {"libmp3lame", {}, 8000, 48000, 8},
      {"mp2", {}, 16000, 48000, 32},
      {"ac3", {32000, 44100, 48000}, 0, 0, 32},
      {"wmav2", {}, 8000, 48000, 24},
      {"libvorbis", {}, 44100, 48000, 48},  // lower rates refuse most bitrates
      {"flac", {}, 8000, 48000, 0},
      {"alac", {}, 8000, 96000, 0},
      {"pcm_s16le", {}, 8000, 96000, 0},
  };
  ForEachProfile([&](const TProfile& p, const std::string& profile) {
    const bool flash = p.DefaultExt == "flv" || p.DefaultExt == "swf";
    for (const auto& a : p.ACodecs) {
      const std::string where = profile + " audio " + a->Name;
      const Limit* limit = nullptr;
      for (const Limit& l : limits)
        if (a->Codec == l.codec) limit = &l;
      ASSERT_NE(limit, nullptr) << where << ": no known limits for " << a->Codec;
      for (const std::string& r : a->SampleRateItems.value_or(TTextList{})) {
        if (r == "原始") continue;
        const long long rate = std::stoll(r);
        if (!limit->rates.empty()) EXPECT_TRUE(limit->rates.count(rate)) << where << ": " << rate;
        else EXPECT_TRUE(rate >= limit->minRate && rate <= limit->maxRate) << where << ": " << rate;
        if (flash) {
          EXPECT_TRUE(rate == 44100 || rate == 22050 || rate == 11025) << where << ": " << rate;
        }
      }
      for (const std::string& b : a->BitrateItems.value_or(TTextList{}))
        EXPECT_GE(Kilobits(b), limit->minKbit) << where << ": " << b;
      if (p.DefaultExt == "swf") {
        EXPECT_EQ(a->Codec, "libmp3lame") << where << ": swf carries MP3 only";
      }
    }
  });
}

// The option builder treats some names and extensions specially; the catalogue must offer what those rules expect.
TEST_F(Catalogue, SpecialNamesAndDiscFormats) {
  std::set<std::string> names;
  ForEachProfile([&](const TProfile& p, const std::string& where) {
    names.insert(p.Name);
    const std::string& ext = p.DefaultExt;
    if (ext == "vcd" || ext == "svcd" || ext == "dvd" || ext == "vob") {
      std::set<std::string> norms;
      for (const auto& v : p.VCodecs) {
        norms.insert(v->Name);
        // The target's size is replaced by the entry's; the source's own size would break the disc format.
        EXPECT_FALSE(Contains(v->SizeData, "ignore_me")) << where << " " << v->Name;
      }
      EXPECT_TRUE(norms.count("NTSC") && norms.count("PAL")) << where;
    }
    if (ext == "vcd") {
      for (const auto& v : p.VCodecs)
        for (const std::string& b : *v->BitrateItems) {
          EXPECT_EQ(b, "1150K") << where << ": VCD video is constant 1150 kbit/s";
        }
    }
    if (ext == "rm") {
      for (const auto& v : p.VCodecs) {
        EXPECT_FALSE(Contains(v->SizeData, "ignore_me")) << where;
      }
    }
  });
  for (const char* n : {"DivX", "MPEG-1", "MPEG-2"}) EXPECT_TRUE(names.count(n)) << n;
}

// The encoder keeps an H.264 picture within its level's box (720x576 up to 3.0, 1280x720 up to 3.1, else 1920x1080),
// with Main profile up to 3.1. A size the entry offers beyond that box would come out smaller than chosen, and an
// iPad profile's description must name the iPads that its level and codec play on.
TEST_F(Catalogue, SizesFitTheLevelAndIpadDescriptionsNameTheirIpads) {
  for (const auto& [category, cat] : General().Categories)
    for (const auto& p : cat->Profiles) {
      const std::string profile = category + "/" + p->UniqueId;
      // Which iPads the default entry serves: every one, the third generation on, or those of today (A12 on:
      // HEVC, and H.264 beyond level 4.1).
      enum { Every, Third, Today } serves = Every;
      for (const auto& v : p->VCodecs) {
        if (v->Codec == "libx265" && v->Name == p->DefaultVCodec) serves = Today;
        if (v->Codec != "libx264" || v->Level.empty()) continue;
        const double level = std::atof(v->Level.c_str());
        const int boxW = level < 3.05 ? 720 : level < 3.95 ? 1280 : 1920;
        const int boxH = level < 3.05 ? 576 : level < 3.95 ? 720 : 1080;
        for (const std::string& s : *v->SizeData) {
          if (s == "ignore_me") continue;
          const TTextList wh = ReadCommaList(s, 'x');
          long long w = 0, h = 0;
          ASSERT_TRUE(wh.size() == 2 && TryParseInt(wh[0], w) && TryParseInt(wh[1], h)) << profile << ": " << s;
          EXPECT_TRUE((w <= boxW && h <= boxH) || (w <= boxH && h <= boxW))
              << profile << " " << v->Name << ": " << s << " beyond level " << v->Level;
        }
        if (v->Name == p->DefaultVCodec) serves = level <= 3.1 ? Every : level <= 4.15 ? Third : Today;
      }
      if (category != "iPad") continue;
      // Every iPad plays H.264 Main 3.1, MPEG-4 within 640x480 and the sound formats; High 4.0 and 4.1 need the
      // third; HEVC and High 4.2 those with an A12 chip or newer (every iPad that runs iPadOS 26).
      const bool saysEvery = p->Desc.find("所有 iPad") != std::string::npos;
      const bool saysThird = p->Desc.find("iPad（第三代）及更新机型") != std::string::npos;
      const bool saysToday = p->Desc.find("A12 及更新芯片的 iPad") != std::string::npos;
      EXPECT_EQ(int(saysEvery) + int(saysThird) + int(saysToday), 1) << profile << ": " << p->Desc;
      EXPECT_TRUE(serves == Every ? saysEvery : serves == Third ? saysThird : saysToday) << profile << ": " << p->Desc;
    }
}

// A profile without video entries names no video codec, so its extensions must be containers that hold sound
// only; an mp4 or mkv would receive the container's default video track.
TEST_F(Catalogue, SoundProfilesOfferSoundContainersOnly) {
  const std::set<std::string> sound = {"mp3", "m4a", "aac", "ac3", "mp2", "wav", "flac", "ogg", "wma"};
  ForEachProfile([&](const TProfile& p, const std::string& where) {
    if (!p.VCodecs.empty()) return;
    for (const std::string& ext : p.ExtItems) EXPECT_TRUE(sound.count(ext)) << where << ": " << ext;
  });
}

}  // namespace
