// ApplyProfile: how a job takes a profile's default entries.
#include <gtest/gtest.h>

#include "EntyMediaInfo.h"

using namespace profiles;

namespace {

// Values are built from the codec and a field suffix, so a wrong one in a job tells both the entry
// and the field it came from: "mpeg4-zoom" in Aspect would be two mistakes at once.
std::unique_ptr<TVideoCodc> Video(const std::string& name, const std::string& codec, const std::string& size) {
  auto v = std::make_unique<TVideoCodc>();
  v->Name = name;
  v->Codec = codec;
  v->Size = size;
  v->Bitrate = codec + "-bitrate";
  v->Aspect = codec + "-aspect";
  v->FrameRate = codec + "-rate";
  v->Zoom = codec + "-zoom";
  return v;
}

std::unique_ptr<TAudioCodc> Audio(const std::string& name, const std::string& codec) {
  auto a = std::make_unique<TAudioCodc>();
  a->Name = name;
  a->Codec = codec;
  a->Bitrate = codec + "-bitrate";
  a->SampleRate = codec + "-rate";
  a->Channels = codec + "-channels";
  return a;
}

// Two video and two audio entries; the defaults name the second of each.
TProfile MakeProfile() {
  TProfile p;
  p.VCodecs.push_back(Video("Low", "mpeg4", "320x240"));
  p.VCodecs.push_back(Video("High", "libx264", "640x480"));
  // Shares its name with the entry above; a search that took the last match would give the job
  // size 1x1.
  p.VCodecs.push_back(Video("High", "duplicate", "1x1"));
  p.ACodecs.push_back(Audio("MP3", "libmp3lame"));
  p.ACodecs.push_back(Audio("AAC", "aac"));
  p.DefaultVCodec = "High";
  p.DefaultACodec = "AAC";
  p.DefaultExt = "mp4";
  // The profile owns its metadata and a job receives only a plain pointer to it.
  p.Metadata = std::make_unique<TMetadata>();
  return p;
}

TEST(ApplyProfile, TakesTheFirstDefaultEntries) {
  TProfile p = MakeProfile();
  TMediaInfo job;
  // Starting from 0 proves that the 100 checked later comes from ApplyProfile.
  EXPECT_EQ(job.Volume, 0);
  ApplyProfile(job, p);

  EXPECT_EQ(job.Profile, &p);
  // The job points at the profile's own entry instead of copying it, so the profile must outlive
  // the job. Plain settings such as the codec and size are also stored in the job itself.
  EXPECT_EQ(job.VideoCodc, p.VCodecs[1].get());
  EXPECT_EQ(job.VCodec, "libx264");
  EXPECT_EQ(job.FrameSize, "640x480");
  EXPECT_EQ(job.VBitrate, "libx264-bitrate");
  EXPECT_EQ(job.Aspect, "libx264-aspect");
  EXPECT_EQ(job.FrameRate, "libx264-rate");
  EXPECT_EQ(job.Zoom, "libx264-zoom");
  EXPECT_EQ(job.AudioCodc, p.ACodecs[1].get());
  EXPECT_EQ(job.ACodec, "aac");
  EXPECT_EQ(job.ABitrate, "aac-bitrate");
  EXPECT_EQ(job.SampleRate, "aac-rate");
  EXPECT_EQ(job.Channels, "aac-channels");
  EXPECT_EQ(job.Volume, 100);
  EXPECT_EQ(job.OutExt, "mp4");
  EXPECT_EQ(job.Metadata, p.Metadata.get());
}

TEST(ApplyProfile, DefaultNamingNoEntryKeepsThePreviousSettings) {
  // Must stay alive through the whole case: after the second profile is applied, the job still
  // points at this one's entries.
  TProfile first = MakeProfile();
  TProfile second;
  second.VCodecs.push_back(Video("Other", "mpeg2video", "720x576"));
  second.ACodecs.push_back(Audio("Other", "mp2"));
  second.DefaultVCodec = "high";  // names are compared exactly
  second.DefaultACodec = "Nothing";
  second.DefaultExt = "mpg";

  TMediaInfo job;
  job.SourceName = "a.avi";
  job.StartText = "00:00:01";
  job.LengthText = "00:00:10";
  job.Converting = true;
  job.CropEft = std::make_unique<TCropEft>();
  // The raw address is kept to show later that the job holds the very same effect object, not a
  // new one.
  TCropEft* crop = job.CropEft.get();

  ApplyProfile(job, first);
  // Differs from both the initial 0 and the 100 of a matching audio entry, so a kept volume can be
  // told from a reset one.
  job.Volume = 50;
  ApplyProfile(job, second);

  // Profile, extension and metadata change even when no entry matches, while the codec settings
  // stay. The job can therefore mix two profiles: extension "mpg" from the second, "libx264" from
  // the first.
  EXPECT_EQ(job.Profile, &second);
  EXPECT_EQ(job.VideoCodc, first.VCodecs[1].get());
  EXPECT_EQ(job.VCodec, "libx264");
  EXPECT_EQ(job.FrameSize, "640x480");
  EXPECT_EQ(job.AudioCodc, first.ACodecs[1].get());
  EXPECT_EQ(job.ACodec, "aac");
  EXPECT_EQ(job.Volume, 50);
  EXPECT_EQ(job.OutExt, "mpg");
  // The second profile has no metadata, and that null replaces the earlier pointer.
  EXPECT_EQ(job.Metadata, nullptr);
  // Source fields, times, flags and effects are not touched.
  EXPECT_EQ(job.SourceName, "a.avi");
  EXPECT_EQ(job.StartText, "00:00:01");
  EXPECT_EQ(job.LengthText, "00:00:10");
  EXPECT_TRUE(job.Converting);
  EXPECT_EQ(job.CropEft.get(), crop);

  // A matching audio entry sets the volume back to 100.
  ApplyProfile(job, first);
  EXPECT_EQ(job.Volume, 100);
}

TEST(ApplyProfile, ProfileWithoutEntriesOnAFreshJob) {
  TProfile empty;
  empty.DefaultExt = "m4a";
  TMediaInfo job;
  ApplyProfile(job, empty);
  EXPECT_EQ(job.Profile, &empty);
  EXPECT_EQ(job.VideoCodc, nullptr);
  EXPECT_EQ(job.AudioCodc, nullptr);
  EXPECT_EQ(job.VCodec, "");
  // Only a matching audio entry raises the volume, so without one a new job stays at 0.
  EXPECT_EQ(job.Volume, 0);
  EXPECT_EQ(job.OutExt, "m4a");
}

TEST(FillOperations, ReplaceListsAndKeepThemPaired) {
  TVideoCodc v;
  EXPECT_FALSE(v.SizeItems.has_value());
  // The quotes hold "320 x 240" together as one entry and are dropped on reading. Labels and
  // values pair by index: "Original" at 1 stands for "ignore_me" at 1.
  v.FillSizeList("\"320 x 240\",Original", "320x240,ignore_me");
  ASSERT_TRUE(v.SizeItems && v.SizeData);
  EXPECT_EQ(*v.SizeItems, (TTextList{"320 x 240", "Original"}));
  EXPECT_EQ(*v.SizeData, (TTextList{"320x240", "ignore_me"}));
  // Empty text clears both lists instead of adding to them, and gives no entries rather than one
  // empty entry.
  v.FillSizeList("", "");
  ASSERT_TRUE(v.SizeItems.has_value());  // present and empty differs from absent
  EXPECT_TRUE(v.SizeItems->empty());

  TAudioCodc a;
  a.FillChannelsList("Mono,Stereo", "1,2");
  EXPECT_EQ(*a.ChannelsData, (TTextList{"1", "2"}));
  TProfile p;
  p.FillExtList("mp4,m4v,mov");
  EXPECT_EQ(p.ExtItems, (TTextList{"mp4", "m4v", "mov"}));
}

}  // namespace
