#pragma once
#include <string>

#include "CommaText.h"

namespace profiles {

// A video codec entry of a profile. Every choice list is absent until the catalogue gives it.
class TVideoCodc {
 public:
  TChoiceList SizeItems, SizeData;
  TChoiceList BitrateItems;  // lowest first
  TChoiceList FrameRateItems, FrameRateData;
  TChoiceList ZoomItems, ZoomData;
  TChoiceList AspectItems, AspectData;
  TChoiceList LevelItems;
  std::string Name;
  std::string Codec;
  std::string Size;
  std::string Bitrate;
  std::string FrameRate;
  std::string Zoom;
  std::string Aspect;
  std::string Level;
  std::string PeakBitrate;  // the most the device takes in any one second ("2500K"); empty: no such limit
  std::string MaxFrameRate;  // the highest rate its device or format plays ("30"); empty: none
  bool SameQuality = false;
  bool Pass = false;

  void FillSizeList(const std::string& items, const std::string& itemData);
  void FillBitrateList(const std::string& items);
  void FillFrameRateList(const std::string& items, const std::string& itemData);
  void FillZoomList(const std::string& items, const std::string& itemData);
  void FillAspectList(const std::string& items, const std::string& itemData);
  void FillLevelList(const std::string& items);
};

}  // namespace profiles
