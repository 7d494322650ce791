/*
 * Fills the choice lists of a video codec entry from comma text: each method parses its arguments
 * with ReadCommaList and assigns the result, so a second call replaces the earlier list. Items and
 * data are parsed separately, and their lengths are not compared here.
 */
#include "EntyVideoCodc.h"

namespace profiles {

void TVideoCodc::FillSizeList(const std::string& items, const std::string& itemData) {
  SizeItems = ReadCommaList(items);
  SizeData = ReadCommaList(itemData);
}

void TVideoCodc::FillBitrateList(const std::string& items) { BitrateItems = ReadCommaList(items); }

void TVideoCodc::FillFrameRateList(const std::string& items, const std::string& itemData) {
  FrameRateItems = ReadCommaList(items);
  FrameRateData = ReadCommaList(itemData);
}

void TVideoCodc::FillZoomList(const std::string& items, const std::string& itemData) {
  ZoomItems = ReadCommaList(items);
  ZoomData = ReadCommaList(itemData);
}

void TVideoCodc::FillAspectList(const std::string& items, const std::string& itemData) {
  AspectItems = ReadCommaList(items);
  AspectData = ReadCommaList(itemData);
}

void TVideoCodc::FillLevelList(const std::string& items) { LevelItems = ReadCommaList(items); }

}  // namespace profiles
