// Task creation lives apart from the builder so that the builder's logic links without the encoder.
#include "OptionBuilder.h"

namespace queue {

TCreateTaskResult CreateTask(media::TFFEncoder& encoder, const media::TInputOptions& io,
                             const media::TOutputOptions& oo, int& taskIndex, std::string* error) {
  taskIndex = encoder.AddTask(io.FileName, io);
  if (taskIndex < 0) {
    if (error) *error = encoder.LastErrMsg();
    return TCreateTaskResult::AddTaskFailed;
  }
  if (!encoder.SetOutputFile(taskIndex, oo.FileName, oo)) {
    if (error) *error = encoder.LastErrMsg();
    encoder.RemoveTask(taskIndex);
    return TCreateTaskResult::SetOutputFailed;
  }
  if (error) error->clear();
  return TCreateTaskResult::Created;
}

}  // namespace queue
