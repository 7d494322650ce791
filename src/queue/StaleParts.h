// Temporary output files (name.part) that a run killed before its end left in an output folder.
#pragma once
#include <string>
#include <vector>

namespace queue {

// Removes the regular files of dir (not its subfolders) whose name ends in ".part", that were last written before
// this process started and that no process has open: no run of this program, here or in another process, is
// still writing them. Returns the paths removed.
std::vector<std::string> RemoveStalePartFiles(const std::string& dir);

}  // namespace queue
