// File names in the order people read them, for the files of an added folder.
#pragma once
#include <QString>
#include <string>
#include <vector>

namespace queue {

// Runs of digits compare by their value (clip2 before clip10), letters without case; equal names by their text.
int NaturalCompare(const QString& a, const QString& b);

// Path order of a file manager: folder by folder, sub-folders before the files beside them, names by NaturalCompare.
void SortAsFileManager(std::vector<std::string>& files);

}  // namespace queue
