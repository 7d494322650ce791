// The catalogue choices given on the command line (entries, size, bitrates, extension), checked against the
// profile's own lists.
#pragma once
#include <string>

#include "EntyMediaInfo.h"
#include "EntyProfile.h"
#include "Options.h"

namespace cli {

// Writes the choices into a job that has the profile applied. Empty when the profile offers them all, else the
// reason, which names the option and lists the choices there are.
std::string ApplyChoices(const Args& a, profiles::TProfile& profile, profiles::TMediaInfo& job);

}  // namespace cli
