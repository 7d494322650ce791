#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "EntyCropEft.h"
#include "EntyDurationEft.h"
#include "EntyProfile.h"
#include "EntyWaterMarkEft.h"

namespace profiles {

// The job of one media item: what is known of the source, every conversion setting, two state flags, the effects.
class TMediaInfo {
 public:
  std::string ItemName;
  std::string SourceName;
  std::string FileName;
  std::string FileSizeText;
  std::string FormatName;
  std::string InfoText;
  std::string SourceSize;  // WxH, empty without video
  // The upright picture's display width / height (sample aspect and rotation applied); 0 when unknown.
  double DisplayAspect = 0;
  TProfile* Profile = nullptr;
  std::string StartText;
  std::string LengthText;
  std::string OutExt;
  std::string VCodec;
  std::string FrameSize;
  std::string VBitrate;
  std::string Aspect;
  std::string FrameRate;
  std::string Zoom;
  std::string ACodec;
  std::string ABitrate;
  std::string SampleRate;
  std::string Channels;
  int32_t Volume = 0;
  // The sound tracks to keep: "" or "all" (every one where the container holds several), "default", or stream
  // numbers as the information text gives them ("1,2").
  std::string AudioTracks;
  // The subtitle track drawn into the picture, numbered as the encoder's BurnSubtitle; -1: none.
  int32_t BurnSubtitle = -1;
  TVideoCodc* VideoCodc = nullptr;
  TAudioCodc* AudioCodc = nullptr;
  TMetadata* Metadata = nullptr;
  bool Stopping = false;
  bool Converting = false;
  std::unique_ptr<TDurationEft> DurationEft;
  std::unique_ptr<TCropEft> CropEft;
  std::unique_ptr<TWarterMarkEft> WaterMarkEft;

  // What the probe found that the estimate needs: the source duration in µs, negative when unknown.
  int64_t SourceDuration = -1;
  // Which of the source's streams the iPads of today play as they are, and their own bitrates (kbit/s, 0 when
  // unknown): the direct-play profile copies those streams, and its estimate counts them at their own rate.
  bool VideoPlaysAsIs = false, AudioPlaysAsIs = false;
  int64_t SourceVKbit = 0, SourceAKbit = 0;

  bool HasEffects() const { return DurationEft || CropEft || WaterMarkEft; }
  // DisplayAspect, else the ratio of SourceSize; 0 without a picture.
  double PictureAspect() const;
};

// Seeds a job from a profile: its default video and audio entries (when they exist), extension and metadata.
void ApplyProfile(TMediaInfo& job, TProfile& profile);

// The job takes one video entry of its profile: the entry and its codec, size, bitrate, aspect, rate and zoom.
void TakeVideoEntry(TMediaInfo& job, TVideoCodc& entry);

}  // namespace profiles
