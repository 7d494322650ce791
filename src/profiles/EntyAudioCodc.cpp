/*
 * Parses comma texts into an audio codec's choice lists; each call replaces the earlier list and
 * leaves it present, even when the text holds no items.
 */
#include "EntyAudioCodc.h"

namespace profiles {

void TAudioCodc::FillSampleRateList(const std::string& items) { SampleRateItems = ReadCommaList(items); }

void TAudioCodc::FillBitrateList(const std::string& items) { BitrateItems = ReadCommaList(items); }

// Both texts are parsed independently, and their item counts are not compared.
void TAudioCodc::FillChannelsList(const std::string& items, const std::string& itemData) {
  ChannelsItems = ReadCommaList(items);
  ChannelsData = ReadCommaList(itemData);
}

void TAudioCodc::FillCbrOrVbrList(const std::string& items) { CbrOrVbrItems = ReadCommaList(items); }

void TAudioCodc::FillVbrQualityList(const std::string& items) { VbrQualityItems = ReadCommaList(items); }

}  // namespace profiles
