// Turns one job (its settings, profile and effects) into the option records of an encoder task and names the
// output file. Plain logic, no Qt.
#pragma once
#include <string>

#include "EntyMediaInfo.h"
#include "FFEncoder.h"
#include "FFOptions.h"

namespace queue {

// The profile that copies the streams the iPads of today play as they are and converts only the rest.
constexpr const char* kDirectPlayProfile = "ipad-direct-play";

// With the direct-play profile and no effect that changes the picture or the time: whether the source's video
// (or sound) is copied as it is.
bool DirectPlayCopies(const profiles::TMediaInfo& job, bool video);
// "直接复制：视频、音频" and the like for the direct-play profile, else empty.
std::string DirectPlayText(const profiles::TMediaInfo& job);

void BuildInputOptions(const profiles::TMediaInfo& job, media::TInputOptions& io);

// What the caller may want to tell the user about a build. A crop effect on a job whose output frame size does not
// hold two integers (an audio-only source, for instance) cannot be turned into pixels and is left out.
struct TBuildNotes {
  bool CropSkipped = false;
  std::string Message;  // "crop skipped: ..." when CropSkipped, else empty
};

// outputDir is the adapter's OutputDir. The file name is outputDir/<source name>_(new)_<4 letters>.<ext>; the four
// letters are drawn again while a file of that name exists, so converting never overwrites a file.
TBuildNotes BuildOutputOptions(const profiles::TMediaInfo& job, const std::string& outputDir,
                               media::TOutputOptions& oo);

enum class TCreateTaskResult { Created, AddTaskFailed, SetOutputFailed };

// AddTask, then SetOutputFile; a failed SetOutputFile is undone with RemoveTask. The reason of a failure is in
// encoder.LastErrMsg() and, when error is given, in *error (taken before the RemoveTask that undoes a failed
// SetOutputFile, so it is the SetOutputFile reason). taskIndex receives the index of the created task.
// When a file of the output's name appeared since it was chosen, the name gets new letters (oo.FileName changes).
// probed: the file's probe, whose open file the task takes over (see TFFEncoder::AddTask).
TCreateTaskResult CreateTask(media::TFFEncoder& encoder, const media::TInputOptions& io, media::TOutputOptions& oo,
                             int& taskIndex, std::string* error = nullptr, media::TFFDecoder* probed = nullptr);

// A frame rate text ("25", "30000/1001") that is at most max.
bool WithinRate(const std::string& rate, double max);

// True when anything, even a link that leads nowhere, has that name.
bool PathTaken(const std::string& path);

}  // namespace queue
