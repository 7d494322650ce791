// What an item learns from its probe: the job's source fields read from an opened decoder.
// Shared by the item row, the command-line tool and the tests, so that all convert the same job.
#pragma once
#include <string>
#include <vector>

#include "EntyMediaInfo.h"
#include "FFDecoder.h"

namespace queue {

// InfoText, FileName, SourceName, SourceDuration, LengthText (HH:MM:SS, empty without a duration), FormatName,
// FileSizeText and, with a video stream, SourceSize. The thumbnail is the caller's.
void ProbeIntoJob(const media::TFFDecoder& decoder, profiles::TMediaInfo& job);

// The frame size of the first ": Video: " line of an information text: its third token, or the first token of the
// form WxH when details pushed it further; empty when there is none. A tag or a file name can imitate such a line,
// so the probe takes the size from the stream itself (SourceSizeOf).
std::string SourceSizeToken(const std::string& infoText);

// The upright picture size as WxH from what the first video stream states; empty without a sized video stream.
std::string SourceSizeOf(const media::TStreamFacts& facts);

// The text after head up to the line break, on the first line of the information text that begins with head
// (the blank after the colon kept); empty when no line does.
std::string LineValue(const std::string& infoText, const std::string& head);

// An aspect fit of a w x h picture into a box of boxW x boxH, centred; the margin rounded to nearest, halves to even.
// Empty (all 0) when either has no area.
struct TFitBox {
  int Left = 0, Top = 0, Width = 0, Height = 0;
};
TFitBox FitBox(int w, int h, int boxW, int boxH);

// Everything the list needs to make a row of one file, found on a worker thread.
struct TItemProbe {
  std::string File;
  bool Opened = false;
  std::string Failure;                  // when not opened: "不是可识别的媒体文件", "文件为空", "不是普通文件", "无法读取"
  std::string Detail;                   // the library's or the system's own text
  profiles::TMediaInfo Job;             // the source fields of ProbeIntoJob
  bool HasVideo = false;
  media::TBitmap Thumbnail;             // at its drawn size inside the box, empty without one
  TFitBox ThumbnailPlace;               // where it goes in the box
  std::vector<std::string> LogLines;    // "***..." lines of a first picture that could not be had
};

// Opens the file with a decoder of its own, fills the job's source fields, and decodes the first picture scaled
// straight to its place in a boxW x boxH thumbnail. Safe to run on several threads at once, one file each.
TItemProbe ProbeFile(const std::string& file, int boxW, int boxH);

// Why a file that the decoder could not open cannot be added.
std::string AddFailureReason(const std::string& file);

// The name part of a path.
std::string NamePart(const std::string& path);

}  // namespace queue
