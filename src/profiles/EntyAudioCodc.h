/*
 * Describes one audio codec entry: choice lists that start out absent and are set by the Fill
 * methods, beside the text values that ApplyProfile copies into a job when the entry is the
 * profile's default.
 */
#pragma once
#include <string>

#include "CommaText.h"

namespace profiles {

// An audio codec entry of a profile.
class TAudioCodc {
 public:
  TChoiceList SampleRateItems;
  TChoiceList BitrateItems;  // lowest first
  TChoiceList ChannelsItems, ChannelsData;
  TChoiceList CbrOrVbrItems;
  TChoiceList VbrQualityItems;
  // ApplyProfile compares this with DefaultACodec exactly, including letter case.
  std::string Name;
  std::string Codec;
  std::string SampleRate;
  std::string Bitrate;
  std::string Channels;
  std::string CbrOrVbr;
  std::string VbrQuality;

  void FillSampleRateList(const std::string& items);
  void FillBitrateList(const std::string& items);
  void FillChannelsList(const std::string& items, const std::string& itemData);
  void FillCbrOrVbrList(const std::string& items);
  void FillVbrQualityList(const std::string& items);
};

}  // namespace profiles
