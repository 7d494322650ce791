#pragma once
#include <memory>
#include <string>
#include <vector>

#include "EntyProfile.h"

namespace profiles {

// A category of the catalogue.
class TProfileAdp {
 public:
  std::vector<std::unique_ptr<TProfile>> Profiles;
  std::string Name;      // key for FindCategoryProfiles
  std::string Icon;      // decimal index into the picker's icons
  std::string ViewName;  // caption
};

}  // namespace profiles
