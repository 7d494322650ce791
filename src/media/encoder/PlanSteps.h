// The pieces the output plan is decided with: what the stages share, and the video and audio stages.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "encoder/OutputPlan.h"
#include "internal/AvCommon.h"

namespace media {
namespace enc {

class LibErrors;

// What every stage reads: the source, the options, and the container and target chosen first.
struct PlanContext {
  PlanContext(const SourceInfo& s, const std::string& f, const TOutputOptions& o, std::string* e)
      : src(s), file(f), oo(o), error(e) {}
  const SourceInfo& src;
  const std::string& file;
  const TOutputOptions& oo;
  std::string* error;
  const AVOutputFormat* ofmt = nullptr;
  TargetSettings tgt;
  bool hasTarget = false;
  const AVCodec* vcodec = nullptr;
  const AVCodec* acodec = nullptr;
  bool copied = false;        // a stream is copied: option lines meant for its encoder go unused, not unknown
  LibErrors* errs = nullptr;  // the libraries' own reasons, when a probe of the chain fails
};

// The one-to-one fields of the options: where each goes, under which name.
enum class OptionScope { VideoCodec, AudioCodec, Metadata, VideoStream, AudioStream };
// The fields of that scope that are set (a number > 0, a text not empty), in table order.
OptionList FieldOptions(const TOutputOptions& oo, OptionScope scope);

const AVCodec* FindEncoder(const std::string& name, AVMediaType type, std::string* error);
// The named encoder, else the container's own; true with none when the container has no stream of that kind.
bool ChooseEncoder(PlanContext& ctx, const std::string& name, AVMediaType type, bool decodable,
                   const std::string& inCodec, int inIndex, const AVCodec** codec);
bool CodecHasOption(const AVCodec* codec, const std::string& key);
bool MuxerHasOption(const AVOutputFormat* f, const std::string& key);
// Extra option lines for one kind of context ('v', 'a' or 'f'): "name=value" or "name:v=value".
OptionList ExtFor(const PlanContext& ctx, char kind, const AVCodec* codec);
// A preset's lines go in after the target's options and before the explicit ones.
bool PutPreset(PlanContext& ctx, const std::string& preset, const std::string& codecName, av::Dict& opts);
void Put(av::Dict& d, const OptionList& list);
// The dictionary's entries in its own order, the order the encoder reads them.
OptionList Entries(const av::Dict& d);
std::string RateText(AVRational r);
// A layout of that many channels: the mask's, or the default one when the mask is 0.
void MakeLayout(int channels, uint64_t mask, AVChannelLayout* out);

// The subtitle track BurnSubtitle names (stream number, or the files after the last stream), nullptr when none.
const SourceSubtitle* BurnedSubtitle(const SourceInfo& src, int number);
// The filter that draws that track into the picture; false with the reason when it cannot be drawn.
bool BurnStep(const PlanContext& ctx, VideoPlan* vp);

bool PlanVideo(PlanContext& ctx, OutputPlan* plan);
bool PlanAudio(PlanContext& ctx, OutputPlan* plan);

}  // namespace enc
}  // namespace media
