#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "EntyProfileAdp.h"

namespace profiles {

// The catalogue root.
class TGeneral {
 public:
  std::string Name = "general";
  // In file order; a name that occurs twice is listed twice.
  std::vector<std::pair<std::string, std::unique_ptr<TProfileAdp>>> Categories;
};

}  // namespace profiles
