// What an output will be, decided from a plain description of the source and the output options alone: encoders
// and their options, pixel format, size, rate, filter chains, muxer and its options. Nothing is opened here;
// ConfigureOutput opens encoders and the file from the plan. No FFmpeg header, so tests read it directly.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "FFOptions.h"
#include "MediaTypes.h"
#include "encoder/Presets.h"
#include "encoder/SubtitleCanvas.h"

namespace media {
namespace enc {

struct InputFile;
class LibErrors;

// How the pictures are made: whole, or two fields (which one is shown first).
enum class FieldOrder { Unknown, Progressive, TopFirst, BottomFirst };
// Colour properties as the libraries name them ("" when unknown), and the HDR side data when present.
struct SourceColour {
  std::string primaries, transfer, matrix, range;
  bool hasMastering = false;
  int red[2] = {0, 0}, green[2] = {0, 0}, blue[2] = {0, 0}, white[2] = {0, 0};  // CIE x, y in 1/50000
  int64_t maxLuminance = 0, minLuminance = 0;                                   // in 1/10000 cd/m²
  bool hasLightLevel = false;
  int maxCll = 0, maxFall = 0;                                                  // cd/m²
};

// The source as the decisions see it.
struct SourceVideo {
  bool present = false;
  int index = 0;               // stream number, for messages
  std::string codec;           // as the libraries name it
  bool decodable = true;       // a decoder for it is there
  int width = 0, height = 0;
  std::string pixFmt;          // "" when unknown
  int sarNum = 0, sarDen = 1;  // 0/1 when unknown
  int timeBaseNum = 1, timeBaseDen = 25;
  int rateNum = 0, rateDen = 1;  // guessed frame rate, 0/1 when unknown
  int rotation = 0;            // clockwise degrees to turn upright
  bool still = false;          // one picture, no sound
  FieldOrder fieldOrder = FieldOrder::Unknown;  // as the stream declares it
  SourceColour colour;
  int profile = -1, level = -1;  // as the codec's header says, -1 when unknown
  int64_t bitrate = 0;           // bit/s, 0 when unknown
};

struct SourceAudio {
  bool present = false;
  int index = 0;
  std::string codec;
  bool decodable = true;
  int sampleRate = 0;
  int channels = 0;
  uint64_t layoutMask = 0;     // 0 when the channels have no known order
  std::string sampleFmt;       // "" when unknown
  int bits = 0;                // significant bits of a sample (24 in s32), 0 when unknown
  int profile = -1;            // AAC: LC, HE...; -1 when unknown
  int64_t bitrate = 0;         // bit/s, 0 when unknown
  std::string language;        // "eng", "" when not given
  std::string title;
  bool isDefault = false;      // the track a player picks first
};

struct SourceSubtitle {
  int index = -1;              // the stream, -1 for a file beside the source
  std::string file;            // that file
  std::string codec;
  bool text = true;            // text, not pictures
  std::string language;
  std::string title;
  std::string charset;         // a file's, when it is not UTF-8 ("GB18030")
};

struct SourceInfo {
  std::string fileName;
  std::string format;          // the demuxer's name ("mpegts", "mov,mp4,m4a,3gp,3g2,mj2")
  SourceVideo video;
  SourceAudio audio;           // the default sound track
  std::vector<SourceAudio> audios;  // every sound track, in stream order (audio among them)
  std::vector<SourceSubtitle> subtitles;  // the source's, then the files beside it
  std::string coverCodec;      // the attached picture's codec, "" when there is none
  int chapters = 0;
  int streams = 0;             // in the file; the files beside it are numbered on from here
};

// What the opened input holds.
SourceInfo DescribeSource(const InputFile& in);
// Opens the file as a task's input would be (no seek) and describes it; false with the reason.
bool DescribeSourceFile(const std::string& fileName, SourceInfo* info, std::string* error);

// A line for the log, written when the output is configured.
struct PlanNote {
  TLogLevel level = llInfo;
  std::string text;
};

struct VideoPlan {
  bool copy = false;           // the source's stream as it is; encoder, options and chain are then unused
  std::string copyRefused;     // with CopyPlayable, why the stream is converted all the same
  std::string encoder;
  OptionList options;          // as the encoder is given them, in order
  std::string pixFmt;
  int width = 0, height = 0;
  int sarNum = 0, sarDen = 1;
  int rateNum = 25, rateDen = 1;
  bool constantRate = true;    // pictures duplicated and dropped to the rate; else timestamps pass through
  int picX = 0, picY = 0, picW = 0, picH = 0;  // the picture inside the frame (inside any bars)
  std::string chain;           // deinterlacing, rotation, crop, -vf, scale, colour, pad, format, fps (before the
                               // scaler when it lowers the rate)
  bool keepFields = false;     // an interlaced source coded as fields, not deinterlaced
  bool undecodedDrops = false; // the rate stage comes first and sees the pictures as decoded, so those it drops
                               // need not be decoded
  // The colour properties the output is tagged with, true for its picture (the libraries' names).
  std::string primaries, transfer, matrix, range;
  std::string colourStep;      // tone mapping after scaling; "" when the values pass as they are
  std::string burn;            // the subtitle step (in the chain after the crop), "" when none is drawn
  bool burnFromFile = false;   // its times are the file's beside the source, not the source's own
  CanvasPlace pictures;        // a subtitle stream of pictures laid over the picture there instead
  bool keepsHdr = false;       // the source's HDR side data goes into the output
  SourceColour hdr;            // the source's colour, for that side data
  std::string tag;             // -vtag as given
  OptionList streamMetadata;
  std::vector<PlanNote> notes;
};

struct AudioPlan {
  int source = -1;             // the source's stream
  bool isDefault = true;       // the track players pick first
  bool copy = false;           // the source's stream as it is
  std::string copyRefused;     // with CopyPlayable, why the stream is converted all the same
  std::string bitstreamFilter; // for a copy: what makes its packets fit the container ("aac_adtstoasc")
  std::string encoder;
  OptionList options;
  int sampleRate = 0;
  std::string sampleFmt;
  int bits = 0;                // bits_per_raw_sample for the encoder, 0: its own
  int channels = 0;
  uint64_t layoutMask = 0;     // 0: the channels in no known order
  std::string layout;          // as the filters write it
  std::string chain;           // async, volume, format
  std::string tag;
  OptionList streamMetadata;
  std::vector<PlanNote> notes;
};

struct SubtitlePlan {
  int source = -1;             // the source's stream, -1 for a file
  std::string file;
  std::string encoder;         // mov_text, srt, ass
  std::string language;
  std::string title;
};

struct MuxPlan {
  std::string muxer;
  std::string target;          // "pal-dvd", "" when none
  int packetSize = 0;          // 0: the muxer's own
  int maxDelayUs = 700000;
  OptionList options;          // for the header
  OptionList metadata;         // given entries, over the input's
  int64_t startUs = 0;
  int64_t durationUs = -1;
  bool copyTs = false;
  std::vector<PlanNote> notes;
};

struct OutputPlan {
  MuxPlan mux;
  bool cover = false;          // the source's attached picture is copied
  bool chapters = false;       // the source's chapters are kept (those within a trim, shifted)
  bool hasVideo = false;
  VideoPlan video;
  bool hasAudio = false;
  AudioPlan audio;             // the first sound track
  std::vector<AudioPlan> moreAudio;  // the others, in the order they are written
  std::vector<SubtitlePlan> subtitles;
  bool hook = false;           // output pictures go to the video output hook
  std::vector<PlanNote> notes; // target and norm, before everything else
};

// Decides the output of fileName (its extension picks the muxer unless the options name one). False with the
// reason, the same one ConfigureOutput gives, when the options cannot be carried out; errs, when given, adds the
// libraries' own reason to a filter chain they refuse.
bool PlanOutput(const SourceInfo& src, const std::string& fileName, const TOutputOptions& oo, OutputPlan* plan,
                std::string* error, LibErrors* errs = nullptr);

// The plan as text, one decision a line ("video.size 1280x720"), in a fixed order.
std::string DescribeOutput(const OutputPlan& plan);

}  // namespace enc
}  // namespace media
