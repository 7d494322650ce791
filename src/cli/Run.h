// The conversion run of video-convert: every file with one profile, a few at a time, on the item list's path.
#pragma once
#include <string>

#include "EntyProfile.h"
#include "Options.h"

namespace cli {

// Converts args.files with the profile; stops cleanly on Ctrl-C, SIGTERM and SIGHUP. Returns the exit code.
int Convert(const Args& args, profiles::TProfile& profile, const std::string& appDir);

}  // namespace cli
