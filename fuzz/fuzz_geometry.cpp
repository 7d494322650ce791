// The picture geometry on any sizes, sample aspects, rotations, crops, frames and aspects that a damaged header or
// an option text can bring: no crash, and a valid result is a picture that fits its frame.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "FuzzCheck.h"
#include "PictureGeometry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  media::TGeometryIn g;
  // Stored size and sample aspect come from the file's header: any 32-bit value.
  g.Width = in.ConsumeIntegral<int>();
  g.Height = in.ConsumeIntegral<int>();
  g.SarNum = in.ConsumeIntegral<int>();
  g.SarDen = in.ConsumeIntegral<int>();
  const int rotations[] = {0, 90, 180, 270, in.ConsumeIntegral<int>()};
  g.Rotation = rotations[in.ConsumeIntegralInRange<int>(0, 4)];
  g.CropTop = in.ConsumeFloatingPoint<double>();
  g.CropBottom = in.ConsumeFloatingPoint<double>();
  g.CropLeft = in.ConsumeFloatingPoint<double>();
  g.CropRight = in.ConsumeFloatingPoint<double>();
  // The frame and the aspect are read from option texts.
  g.FrameWidth = in.ConsumeIntegral<int>();
  g.FrameHeight = in.ConsumeIntegral<int>();
  g.Aspect = in.ConsumeFloatingPoint<double>();
  g.Zoom = in.ConsumeBool() ? media::TZoom::Keep : media::TZoom::Stretch;
  g.FixedFrame = in.ConsumeBool();
  // The box and the alignment come from the program's own tables.
  g.MaxWidth = in.ConsumeIntegralInRange<int>(0, 4096);
  g.MaxHeight = in.ConsumeIntegralInRange<int>(0, 4096);
  g.AlignW = in.ConsumeIntegralInRange<int>(1, 2);
  g.AlignH = in.ConsumeIntegralInRange<int>(1, 2);

  const media::TGeometry r = media::ComputeGeometry(g);
  int dw = 0, dh = 0;
  media::DisplaySize(g.Width, g.Height, g.SarNum, g.SarDen, g.Rotation, &dw, &dh);
  if (!r.Valid) return 0;
  FUZZ_CHECK(r.CropX >= 0 && r.CropY >= 0 && r.CropW > 0 && r.CropH > 0);
  FUZZ_CHECK(r.CropX + r.CropW <= r.UprightWidth && r.CropY + r.CropH <= r.UprightHeight);
  FUZZ_CHECK(r.FrameW > 0 && r.FrameH > 0);
  FUZZ_CHECK(r.ScaleW > 0 && r.ScaleH > 0);
  FUZZ_CHECK(r.PadX >= 0 && r.PadY >= 0);
  FUZZ_CHECK(r.PadX + r.ScaleW <= r.FrameW && r.PadY + r.ScaleH <= r.FrameH);
  FUZZ_CHECK(r.SarNum > 0 && r.SarDen > 0);
  return 0;
}
