// Task creation lives apart from the builder so that the builder's logic links without the encoder.
#include "OptionBuilder.h"

#include "FFDecoder.h"
#include "UnitTools.h"

namespace queue {

namespace {

// The same name with four new letters in place of the old ones (name_(new)_XXXX.ext).
bool Redraw(media::TOutputOptions& oo) {
  const std::string& name = oo.FileName;
  const size_t tail = 4 + oo.FileExt.size();
  if (name.size() < tail || name.compare(name.size() - oo.FileExt.size(), oo.FileExt.size(), oo.FileExt) != 0)
    return false;
  const std::string stem = name.substr(0, name.size() - tail);
  for (int i = 0; i < 100; ++i) {
    std::string next = stem + profiles::TPFTools::RandomSuffix() + oo.FileExt;
    if (!PathTaken(next)) {
      oo.FileName = next;
      return true;
    }
  }
  return false;
}

}  // namespace

TCreateTaskResult CreateTask(media::TFFEncoder& encoder, const media::TInputOptions& io, media::TOutputOptions& oo,
                             int& taskIndex, std::string* error, media::TFFDecoder* probed) {
  taskIndex = probed ? encoder.AddTask(*probed, io) : encoder.AddTask(io.FileName, io);
  if (taskIndex < 0) {
    if (error) *error = encoder.LastErrMsg();
    return TCreateTaskResult::AddTaskFailed;
  }
  bool opened = encoder.SetOutputFile(taskIndex, oo.FileName, oo);
  // The output is created exclusively: a file that took the name meanwhile is left alone and another name drawn.
  for (int retry = 0; !opened && retry < 5 && PathTaken(oo.FileName) && Redraw(oo); ++retry)
    opened = encoder.SetOutputFile(taskIndex, oo.FileName, oo);
  if (!opened) {
    if (error) *error = encoder.LastErrMsg();
    encoder.RemoveTask(taskIndex);
    return TCreateTaskResult::SetOutputFailed;
  }
  if (error) error->clear();
  return TCreateTaskResult::Created;
}

}  // namespace queue
