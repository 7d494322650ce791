// Runs one job the way the item list does: probe, build the options, create the task, start it, wait for its end.
// Header-only so that only the test programs that convert link the encoder.
#pragma once
#include <chrono>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "CommaText.h"
#include "EntyMediaInfo.h"
#include "FFDecoder.h"
#include "FFEncoder.h"
#include "Fixtures.h"
#include "MediaTypes.h"
#include "ItemProbe.h"
#include "OptionBuilder.h"
#include "UnitTools.h"

namespace convert {

// The item row's probe: file name, source name, info text, length and the source size from the video line.
inline bool ProbeInto(profiles::TMediaInfo& job, const std::string& file, std::string* error = nullptr) {
  media::TFFDecoder dec;
  if (!dec.LoadFile(file)) {
    if (error) *error = dec.LastErrMsg();
    return false;
  }
  queue::ProbeIntoJob(dec, job);
  EXPECT_FALSE(dec.HasVideo() && job.SourceSize.find('x') == std::string::npos) << job.InfoText;
  return true;
}

// The job as the item has it after the probe and the profile, the entries' bitrates filled in.
inline bool ProfileJob(profiles::TProfile* profile, const std::string& source, profiles::TMediaInfo& job) {
  if (!profile || !ProbeInto(job, source)) return false;
  profiles::ApplyProfile(job, *profile);
  if (job.VBitrate == "default" && job.VideoCodc) job.VBitrate = job.VideoCodc->Bitrate;
  if (job.ABitrate == "default" && job.AudioCodc) job.ABitrate = job.AudioCodc->Bitrate;
  return true;
}

struct Result {
  queue::TCreateTaskResult created = queue::TCreateTaskResult::AddTaskFailed;
  std::string createError;
  bool ended = false;     // the run's final end report arrived
  bool finished = false;  // the task ran to its end
  bool failed = false;    // an error ended it
  std::string message;
  std::string output;
  media::TOutputOptions options;
};

// Converts job into outDir and waits (up to a generous limit) for the end of the run.
inline Result Run(const profiles::TMediaInfo& job, const std::string& outDir) {
  Result r;
  media::TQueueDispatcher dispatcher;
  media::TFFEncoder encoder(dispatcher);
  if (!encoder.AVLibLoaded()) encoder.LoadAVLib("LibAV");
  media::TInputOptions io;
  queue::BuildOutputOptions(job, outDir, r.options);
  queue::BuildInputOptions(job, io);
  int task = -1;
  r.created = queue::CreateTask(encoder, io, r.options, task, &r.createError);
  if (r.created != queue::TCreateTaskResult::Created) return r;
  r.output = r.options.FileName;
  encoder.OnTerminate = [&](int index, bool finished, bool error, const std::string& message) {
    if (index < 0) {
      r.ended = true;
      return;
    }
    r.finished = finished;
    r.failed = error;
    r.message = message;
  };
  encoder.StartTask(1);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (!r.ended && std::chrono::steady_clock::now() < limit) dispatcher.waitAndProcess(200);
  if (!r.ended) {
    encoder.Stop(true);
    r.message = "did not end within the limit";
  }
  encoder.ClearTasks();
  return r;
}

// ffprobe's "a/b" (or a plain number) as a number.
inline double Ratio(const std::string& text) {
  size_t slash = text.find('/');
  if (slash == std::string::npos) return std::atof(text.c_str());
  double den = std::atof(text.c_str() + slash + 1);
  return den == 0 ? 0 : std::atof(text.substr(0, slash).c_str()) / den;
}

}  // namespace convert
