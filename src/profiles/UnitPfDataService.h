#pragma once
#include <memory>
#include <stdexcept>
#include <string>

#include "EntyGeneral.h"

namespace profiles {

// A catalogue that cannot be read; the text names the file and the element or attribute at fault.
class ECatalogueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the profile catalogue (general file, profile files, codec files) once into General.
class TPfDataService {
 public:
  TPfDataService();  // BaseDir := working directory + "/"
  std::unique_ptr<TGeneral> General;
  std::string BaseDir;

  // profileDir relative to BaseDir ("Profile/"), fileName "general.xml". Returns true or throws ECatalogueError.
  bool LoadCatalogue(const std::string& profileDir, const std::string& fileName);
};

}  // namespace profiles
