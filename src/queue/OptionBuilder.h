// Turns one job (its settings, profile and effects) into the option records of an encoder task and names the
// output file. Plain logic, no Qt.
#pragma once
#include <string>

#include "EntyMediaInfo.h"
#include "FFEncoder.h"
#include "FFOptions.h"

namespace queue {

void BuildInputOptions(const profiles::TMediaInfo& job, media::TInputOptions& io);

// outputDir is the adapter's OutputDir. The file name is outputDir/<source name>_(new)_<4 letters>.<ext>; the four
// letters are drawn again while a file of that name exists, so converting never overwrites a file.
void BuildOutputOptions(const profiles::TMediaInfo& job, const std::string& outputDir, media::TOutputOptions& oo);

enum class TCreateTaskResult { Created, AddTaskFailed, SetOutputFailed };

// AddTask, then SetOutputFile; a failed SetOutputFile is undone with RemoveTask. The reason of a failure is in
// encoder.LastErrMsg(). taskIndex receives the index of the created task.
TCreateTaskResult CreateTask(media::TFFEncoder& encoder, const media::TInputOptions& io,
                             const media::TOutputOptions& oo, int& taskIndex);

}  // namespace queue
