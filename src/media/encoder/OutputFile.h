// The configured output of one task (SetOutputFile): muxer, streams, opened encoders, and what the filter chains
// must deliver to them.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FFOptions.h"
#include "encoder/SubtitleCanvas.h"
#include "internal/AvCommon.h"

extern "C" {
#include <libavcodec/bsf.h>
}

namespace media {
namespace enc {

class LibErrors;
struct InputFile;

struct VideoOutput {
  av::CodecContextPtr enc;
  AVStream* st = nullptr;
  std::string chain;          // the whole filter description: rotation, crop, -vf, scale, format, fps
  std::string burn;           // the subtitle step inside it, "" when none
  bool burnFromFile = false;  // its times start with the file beside the source, not with the source's clock
  CanvasPlace pictures;       // a subtitle stream of pictures laid over the picture, on the chain's second source
  AVRational rate{0, 1};      // constant output rate, 0/1 when timestamps pass through
  bool undecodedDrops = false;  // pictures the rate stage drops need not be decoded
  int64_t lastPts = INT64_MIN;  // in the encoder's time base, to keep timestamps rising
  int64_t frames = 0;         // pictures given to the encoder
  int picX = 0, picY = 0, picW = 0, picH = 0;  // where the picture shows inside the frame (inside any bars)
};

struct AudioOutput {
  int source = -1;            // the input stream it is made from
  av::CodecContextPtr enc;
  AVStream* st = nullptr;
  std::string chain;          // async, volume, format
  int frameSize = 0;          // samples per frame the encoder takes, 0 when any
  int64_t frames = 0;
};

struct SubtitleOutput {
  int source = -1;             // the input stream; -1: read from file
  av::InputFormatPtr file;     // the subtitle file beside the source
  int fileStream = 0;
  std::string name;            // for messages
  std::string charset;         // "" : UTF-8 already
  av::CodecContextPtr dec, enc;
  AVStream* st = nullptr;
  int64_t written = 0;
};

// A source stream written as it is, through a bitstream filter where the container needs one.
struct CopyOutput {
  int inIndex = -1;
  AVStream* st = nullptr;
  AVRational inTb{1, 1};
  AVBSFContext* bsf = nullptr;
  bool video = false;
  int64_t packets = 0;
  CopyOutput() = default;
  CopyOutput(const CopyOutput&) = delete;
  CopyOutput& operator=(const CopyOutput&) = delete;
  ~CopyOutput();
};

struct OutputFile {
  std::string fileName;
  av::OutputFormatPtr oc;
  av::Dict muxOptions;        // left for avformat_write_header
  std::unique_ptr<VideoOutput> video;
  std::unique_ptr<AudioOutput> audio;                    // the first sound track
  std::vector<std::unique_ptr<AudioOutput>> moreAudio;   // the other sound tracks
  std::vector<std::unique_ptr<SubtitleOutput>> subtitles;
  std::vector<std::unique_ptr<CopyOutput>> copies;  // streams copied, not converted
  AVStream* cover = nullptr;  // the copied cover picture, written once after the header
  int64_t startUs = 0;        // output -ss: decoded but dropped before this point
  int64_t durationUs = -1;    // -t, -1 when none
  bool copyTs = false;
  bool hook = false;          // the output pictures go to the video output hook
  bool createdFile = false;   // the file did not exist before SetOutputFile
  bool headerWritten = false;
  bool audioWanted = false;   // the job asked for sound (it may still have none when the source has none)
  int fd = -1;                // the file we created, written through our own I/O context
  // The file is written as fileName + ".part" and takes its name only when whole (Commit).
  std::string partName;
  int dirFd = -1;             // the output folder, held so the rename happens where the file was made
  ino_t partInode = 0;
  bool committed = false;
  int threads = 0;            // codec and filter threads of the task; 0: the libraries' own choice

  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Flushes and closes the file; 0, or the first write or close error.
  int CloseFile();
  // Closes the file and, when it was made by us and never completed, deletes it.
  void Discard();
  // Gives the closed, whole file its final name without replacing anything that took that name meanwhile, and
  // checks that it is still linked into a folder. False with the reason in *error.
  bool Commit(std::string* error);
};

// The name an output is written under until it is whole.
std::string PartName(const std::string& fileName);

// Creates fileName's ".part" for writing, exclusively and never through a link, and gives oc an I/O context on it.
// 0, or AVERROR(EEXIST) when a file (or a link) has either name, or another AVERROR.
int CreateOutputFile(OutputFile& out);

// Applies the options in their order (target and norm, codecs and presets, the other options, the frame size),
// opens the encoders and the file. False with the reason in *error; then nothing is left on disk.
bool ConfigureOutput(InputFile& in, const std::string& fileName, const TOutputOptions& oo, LibErrors& errs,
                     OutputFile* out, std::string* error, int videoThreads = 0);

}  // namespace enc
}  // namespace media
