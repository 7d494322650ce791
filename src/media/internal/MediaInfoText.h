// The readable description of an opened input: the decoder's file information text.
#pragma once
#include <string>

#include "internal/AvCommon.h"

namespace media {
namespace av {

// Lines "File Name: ", "Format Name: ", "Format Long Name: ", "File Size: ", "Duration: ", "Bit Rate: ",
// "Start Time: ", metadata, programs, chapters and one line per stream, each ending "\r\n".
// A video stream's line holds ": Video: codec, pixel format, WxH, ..." with one token before each comma.
std::string BuildInfoText(const AVFormatContext* ic, const std::string& fileName);

// One stream's description after "Stream #0:n: ", as "Video: h264, yuv420p, 320x240 [SAR 1:1 DAR 4:3], ...".
std::string StreamDescription(const AVStream* st);

// Clockwise rotation in degrees (0, 90, 180 or 270) that shows the stream's pictures upright.
int StreamRotation(const AVStream* st);

// "12345 bytes (12.06 KB)".
std::string SizeText(int64_t bytes);

}  // namespace av
}  // namespace media
