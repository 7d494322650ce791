// The option builder and the size estimate on any job texts: the sizes, bitrates, rates, channel counts, aspect and
// crop that the panels and the catalogue store as text are read without crashing, and the estimate is never
// negative.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <memory>
#include <string>

#include "FuzzCheck.h"
#include "OptionBuilder.h"
#include "SizeEstimate.h"

namespace {

// Never created: the builder only looks for existing files there.
const char* const kOutputDir = "/nonexistent/zelvano-fuzz-out";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  profiles::TProfile profile;
  profiles::TVideoCodc ventry;
  profiles::TAudioCodc aentry;
  profiles::TMediaInfo job;

  // Texts first, in the order a seed lists them (each ends at a backslash and a space).
  job.OutExt = in.ConsumeRandomLengthString(16);
  job.VCodec = in.ConsumeRandomLengthString(32);
  job.FrameSize = in.ConsumeRandomLengthString(32);
  job.SourceSize = in.ConsumeRandomLengthString(32);
  job.VBitrate = in.ConsumeRandomLengthString(32);
  job.Aspect = in.ConsumeRandomLengthString(32);
  job.FrameRate = in.ConsumeRandomLengthString(32);
  job.Zoom = in.ConsumeRandomLengthString(16);
  job.ACodec = in.ConsumeRandomLengthString(32);
  job.ABitrate = in.ConsumeRandomLengthString(32);
  job.SampleRate = in.ConsumeRandomLengthString(32);
  job.Channels = in.ConsumeRandomLengthString(32);
  profile.Name = in.ConsumeRandomLengthString(16);
  ventry.Name = in.ConsumeRandomLengthString(16);
  ventry.Bitrate = in.ConsumeRandomLengthString(32);
  aentry.Bitrate = in.ConsumeRandomLengthString(32);
  job.InfoText = in.ConsumeRandomLengthString(512);
  job.SourceName = in.ConsumeRandomLengthString(64);
  job.FileName = "/media/in/" + job.SourceName;

  // Numbers and switches from the end of the input.
  job.Volume = in.ConsumeIntegral<int32_t>();
  job.SourceDuration = in.ConsumeIntegral<int64_t>();
  if (in.ConsumeBool()) profile.VCodecs.push_back(std::make_unique<profiles::TVideoCodc>());
  if (in.ConsumeBool()) profile.ACodecs.push_back(std::make_unique<profiles::TAudioCodc>());
  if (in.ConsumeBool()) job.Profile = &profile;
  if (in.ConsumeBool()) job.VideoCodc = &ventry;
  if (in.ConsumeBool()) {
    job.DurationEft = std::make_unique<profiles::TDurationEft>();
    job.DurationEft->Enabled = in.ConsumeBool();
    job.DurationEft->StartTime = in.ConsumeIntegral<int64_t>();
    job.DurationEft->Duration = in.ConsumeIntegral<int64_t>();
  }
  if (in.ConsumeBool()) {
    job.CropEft = std::make_unique<profiles::TCropEft>();
    job.CropEft->Enabled = true;
    // Any double, NaN and infinities included, then the editor's own range.
    job.CropEft->Left = in.ConsumeBool() ? in.ConsumeFloatingPoint<double>() : in.ConsumeFloatingPointInRange(0.0, 100.0);
    job.CropEft->Top = in.ConsumeBool() ? in.ConsumeFloatingPoint<double>() : in.ConsumeFloatingPointInRange(0.0, 100.0);
    job.CropEft->Right = in.ConsumeBool() ? in.ConsumeFloatingPoint<double>() : in.ConsumeFloatingPointInRange(0.0, 100.0);
    job.CropEft->Bottom = in.ConsumeBool() ? in.ConsumeFloatingPoint<double>() : in.ConsumeFloatingPointInRange(0.0, 100.0);
  }

  media::TInputOptions io;
  queue::BuildInputOptions(job, io);
  media::TOutputOptions oo;
  queue::BuildOutputOptions(job, kOutputDir, oo);
  FUZZ_CHECK(oo.FileName.rfind(std::string(kOutputDir) + "/", 0) == 0);

  const bool withEntries = in.ConsumeBool();
  const int64_t bytes = queue::EstimateOutputSize(job, withEntries ? &ventry : nullptr, withEntries ? &aentry : nullptr);
  FUZZ_CHECK(bytes >= 0);
  return 0;
}
