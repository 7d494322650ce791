// The opened and probed input of one task (AddTask): streams chosen, seek done, picture facts known.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FFOptions.h"
#include "encoder/SubtitleText.h"
#include "internal/AvCommon.h"

namespace media {
namespace enc {

class LibErrors;

// A single picture (png, jpeg, ...) becomes a video of this length when no duration is given.
constexpr int64_t kStillPictureUs = 5 * 1000000LL;

struct InputFile {
  std::string fileName;
  av::InputFormatPtr ic;
  int video = -1;  // stream indexes, -1 when absent
  int audio = -1;
  std::vector<int> audios;    // every sound track that may be kept, in stream order; audio is among them
  std::vector<int> subtitles;  // the subtitle streams, read only when they are kept
  std::vector<SidecarSubtitle> sidecars;  // subtitle files beside the source
  int cover = -1;             // an attached picture (cover art), -1 when none; never read, its packet is kept
  int64_t seekUs = 0;         // the input -ss, 0 when none
  int64_t startUs = 0;        // the container's start time, 0 when unknown
  int64_t durationUs = -1;    // from the seek point to the end, -1 when unknown
  AVRational videoRate{0, 1}; // guessed frame rate, 0/1 when unknown
  int rotation = 0;           // clockwise degrees the picture must turn to be upright: 0, 90, 180, 270
  bool still = false;         // one picture, no sound

  AVStream* VideoStream() const { return video >= 0 ? ic->streams[video] : nullptr; }
  AVStream* AudioStream() const { return audio >= 0 ? ic->streams[audio] : nullptr; }
  AVStream* CoverStream() const { return cover >= 0 ? ic->streams[cover] : nullptr; }
};

// Opens, probes and seeks. Null with the reason in *error.
std::unique_ptr<InputFile> OpenInput(const std::string& fileName, const TInputOptions& io, LibErrors& errs,
                                     std::string* error);

// The part of OpenInput after the probe: chooses the streams, discards the others, seeks. For a file opened and
// probed elsewhere (in->ic and in->fileName set). False with the reason in *error.
bool ChooseStreams(InputFile* in, const TInputOptions& io, std::string* error);

}  // namespace enc
}  // namespace media
