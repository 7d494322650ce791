// What video-convert prints of the catalogue and of files, and how it finds a profile by name.
#pragma once
#include <string>

#include "EntyGeneral.h"
#include "Options.h"

namespace cli {

// Letter case ignored.
bool SameText(const std::string& a, const std::string& b);

// One line per profile: category, TAB, name, TAB, full name. Returns the exit code.
int ListProfiles(const profiles::TGeneral& general);

// The profile whose name or full name is `name`: an exact match first, then in any letter case; null when none.
profiles::TProfile* FindProfile(const profiles::TGeneral& general, const std::string& name);

// One block per file of what the item row shows, and the picture's colour; with a profile, what it would do with
// each stream (copy it or convert it). Exit 1 when a file cannot be opened.
int Info(const Args& args, const profiles::TProfile* profile);

}  // namespace cli
