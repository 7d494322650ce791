/*
 * Parses a comma text into the profile's extension list, replacing the earlier one.
 */
#include "EntyProfile.h"

namespace profiles {

void TProfile::FillExtList(const std::string& items) { ExtItems = ReadCommaList(items); }

}  // namespace profiles
