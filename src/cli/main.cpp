// video-convert: converts files with a profile of the program's catalogue, on the same path as the item list.
// Finds the catalogue (Profile/) beside its own binary, so it runs from any folder.
//
//   video-convert --list-profiles
//   video-convert --info FILE...
//   video-convert --profile NAME [options] [--] FILE...
//
// stdout: one line per profile (--list-profiles), one block per file (--info), or the output path of each
// finished file. stderr: progress and state, failure reasons, and with --verbose the media libraries' log.
#include <limits.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "Info.h"
#include "Options.h"
#include "Run.h"
#include "UnitPfDataService.h"

namespace {

// The folder of this program's binary, with a slash; the working directory when it cannot be found.
std::string ProgramDir() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) {
    buf[n] = '\0';
    return std::filesystem::path(buf).parent_path().string() + "/";
  }
  std::error_code ec;
  return std::filesystem::current_path(ec).string() + "/";
}

}  // namespace

int main(int argc, char** argv) {
  cli::Args args;
  const int rc = cli::ParseArgs(argc, argv, args);
  if (rc >= 0) return rc;
  if (args.info && !args.haveProfile) return cli::Info(args, nullptr);

  // The catalogue beside the binary: the program's folder holds Profile/, wherever the command is run from.
  const std::string appDir = ProgramDir();
  profiles::TPfDataService catalogue;
  catalogue.BaseDir = appDir;
  try {
    catalogue.LoadCatalogue("Profile/", "general.xml");
  } catch (const std::exception& e) {
    std::cerr << "video-convert: cannot read the catalogue in " << catalogue.BaseDir << "Profile/: " << e.what()
              << "\n";
    return cli::kExitFailed;
  }
  if (!catalogue.General) {
    std::cerr << "video-convert: the catalogue in " << catalogue.BaseDir << "Profile/ is empty\n";
    return cli::kExitFailed;
  }

  if (args.listProfiles) return cli::ListProfiles(*catalogue.General);
  profiles::TProfile* profile = cli::FindProfile(*catalogue.General, args.profile);
  if (!profile) return cli::UsageError("no profile named \"" + args.profile + "\" (see --list-profiles)");
  if (args.info) return cli::Info(args, profile);
  return cli::Convert(args, *profile, appDir);
}
