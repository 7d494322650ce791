// What an item learns from its probe: the job's source fields read from an opened decoder.
// Shared by the item row, the command-line tool and the tests, so that all convert the same job.
#pragma once
#include <string>

#include "EntyMediaInfo.h"
#include "FFDecoder.h"

namespace queue {

// InfoText, FileName, SourceName, SourceDuration, LengthText (HH:MM:SS, empty without a duration), FormatName,
// FileSizeText and, with a video stream, SourceSize. The thumbnail is the caller's.
void ProbeIntoJob(const media::TFFDecoder& decoder, profiles::TMediaInfo& job);

// The frame size of the first ": Video: " line of an information text: its third token, or the first token of the
// form WxH when details pushed it further; empty when there is none.
std::string SourceSizeToken(const std::string& infoText);

// The name part of a path.
std::string NamePart(const std::string& path);

}  // namespace queue
