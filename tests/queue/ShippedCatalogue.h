// The catalogue shipped beside the program, loaded once per test program, and its profiles by id or name.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>

#include "UnitPfDataService.h"

namespace shipped {

// Null when the catalogue cannot be read (the tests that need it then fail on that).
inline profiles::TPfDataService* Catalogue() {
  static std::unique_ptr<profiles::TPfDataService> svc = [] {
    auto s = std::make_unique<profiles::TPfDataService>();
    s->BaseDir = TEST_APP_DIR;
    try {
      s->LoadCatalogue("Profile/", "general.xml");
    } catch (const std::exception&) {
      s->General.reset();
    }
    return s;
  }();
  return svc->General ? svc.get() : nullptr;
}

template <typename Match>
profiles::TProfile* FindProfile(Match match) {
  profiles::TPfDataService* svc = Catalogue();
  if (!svc) return nullptr;
  for (auto& [name, cat] : svc->General->Categories)
    for (auto& p : cat->Profiles)
      if (match(*p)) return p.get();
  return nullptr;
}

inline profiles::TProfile* ProfileById(const std::string& id) {
  return FindProfile([&id](const profiles::TProfile& p) { return p.UniqueId == id; });
}

inline profiles::TProfile* ProfileByName(const std::string& name) {
  return FindProfile([&name](const profiles::TProfile& p) { return p.Name == name; });
}

}  // namespace shipped
