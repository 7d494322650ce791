// Colour of the output: tags true for its picture, HDR tone-mapped for targets that cannot show it, and kept
// (10-bit, BT.2020, its transfer and side data) for those that can.
#pragma once
#include <string>

#include "encoder/OutputPlan.h"
#include "internal/AvCommon.h"

namespace media {
namespace enc {

struct PlanContext;

// PQ (HDR10) or HLG.
bool IsHdrTransfer(const std::string& transfer);

// The stream's colour properties and the HDR side data its container carries.
SourceColour StreamColour(const AVStream* st);

// HDR side data of the first picture, for files whose container does not carry it (it sits in the bitstream).
void PeekPictureColour(const std::string& fileName, SourceColour* c);

// The output's colour tags, and the filter step (after scaling) that makes its values true to them.
void PlanColour(const PlanContext& ctx, const AVCodec* codec, AVPixelFormat pix, VideoPlan* vp);

// The tags on the encoder, before it opens.
void ApplyColour(const VideoPlan& vp, AVCodecContext* enc);
// The kept HDR side data on the output stream (containers that write it from there).
void AddHdrSideData(const VideoPlan& vp, AVStream* st);

// "bt709/bt709/bt709/tv": primaries, transfer, matrix, range.
std::string ColourText(const std::string& primaries, const std::string& transfer, const std::string& matrix,
                       const std::string& range);

}  // namespace enc
}  // namespace media
