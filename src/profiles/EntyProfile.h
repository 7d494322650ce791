#pragma once
#include <memory>
#include <string>
#include <vector>

#include "CommaText.h"
#include "EntyAudioCodc.h"
#include "EntyMetadata.h"
#include "EntyVideoCodc.h"

namespace profiles {

// A conversion profile of the catalogue.
class TProfile {
 public:
  TTextList ExtItems;  // extensions without dot
  std::vector<std::unique_ptr<TVideoCodc>> VCodecs;
  std::vector<std::unique_ptr<TAudioCodc>> ACodecs;
  std::string UniqueId;
  std::string Name;  // "DivX", "MPEG-2" and "MPEG-1" get special options
  std::string FullName;
  std::string Desc;
  std::string Catalog;
  std::string Icon;
  std::unique_ptr<TMetadata> Metadata;
  std::string DefaultExt;
  std::string DefaultVCodec;
  std::string DefaultACodec;

  void FillExtList(const std::string& items);
};

}  // namespace profiles
