// Small owners for FFmpeg objects and error texts, shared by the media components' sources.
// Internal: includes FFmpeg headers, so only .cpp files of the media layer include it.
#pragma once
#include "MediaTypes.h"
#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace media {
namespace av {

// Deleters; each accepts null.
struct InputFormatDeleter {
  void operator()(AVFormatContext* c) const;  // avformat_close_input
};
struct OutputFormatDeleter {
  void operator()(AVFormatContext* c) const;  // closes the file it opened (unless AVFMT_NOFILE), then frees
};
struct CodecContextDeleter {
  void operator()(AVCodecContext* c) const;
};
struct FrameDeleter {
  void operator()(AVFrame* f) const;
};
struct PacketDeleter {
  void operator()(AVPacket* p) const;
};
struct SwsDeleter {
  void operator()(SwsContext* c) const;
};
struct SwrDeleter {
  void operator()(SwrContext* c) const;
};
struct FilterGraphDeleter {
  void operator()(AVFilterGraph* g) const;
};

using InputFormatPtr = std::unique_ptr<AVFormatContext, InputFormatDeleter>;
using OutputFormatPtr = std::unique_ptr<AVFormatContext, OutputFormatDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphDeleter>;

// Allocate; null only when memory runs out.
FramePtr MakeFrame();
PacketPtr MakePacket();
CodecContextPtr MakeCodecContext(const AVCodec* codec);

// An AVDictionary owned for a scope; Get() for passing to av_dict_set, Ref() for APIs that take AVDictionary**.
class Dict {
 public:
  Dict() = default;
  ~Dict() { av_dict_free(&d_); }
  Dict(const Dict&) = delete;
  Dict& operator=(const Dict&) = delete;
  Dict(Dict&& o) noexcept : d_(o.d_) { o.d_ = nullptr; }
  Dict& operator=(Dict&& o) noexcept {
    if (this != &o) {
      av_dict_free(&d_);
      d_ = o.d_;
      o.d_ = nullptr;
    }
    return *this;
  }
  bool Set(const std::string& key, const std::string& value) {
    return av_dict_set(&d_, key.c_str(), value.c_str(), 0) >= 0;
  }
  AVDictionary* Get() const { return d_; }
  AVDictionary** Ref() { return &d_; }
  int Count() const { return av_dict_count(d_); }
  // The keys left over after an open call consumed what it knew, comma-separated ("" when none).
  std::string Keys() const;

 private:
  AVDictionary* d_ = nullptr;
};

// av_strerror's text for an FFmpeg error code ("No such file or directory", "Invalid data found ...").
std::string ErrText(int err);
// "<what>: <error text>", the form of every failure message of the media layer.
std::string ErrMsg(const std::string& what, int err);

// Routes the libraries' messages into the loggers (FFLogger.cpp) instead of stderr. Idempotent, thread-safe;
// every component calls it before it touches the libraries.
void InstallLogCallback();

// The name to hand to avformat for a local file: a name with a colon that FFmpeg would read as a protocol
// ("clip:1.mp4") gets "file:" in front. Names with "://" stay as they are; with mustExist, only names of
// existing files are changed (so "pipe:1" still works as an input).
std::string LocalUrl(const std::string& fileName, bool mustExist);

// Looks at an input before the libraries do: missing, a folder, a pipe, socket or device, unreadable, empty. None
// (and no text) when the file may be media; otherwise *text says what is wrong, naming the file.
TInputProblem CheckInputFile(const std::string& fileName, std::string* text);
// The reason of a failed open or probe: a damaged file of a known format, or no media at all.
// what is the failed step ("Could not open input file x"); libReason the libraries' own lines, may be empty.
std::string DescribeOpenFailure(const std::string& fileName, int err, const std::string& what,
                                const std::string& libReason, TInputProblem* kind);

// Microseconds of a timestamp in a time base (AV_NOPTS_VALUE stays AV_NOPTS_VALUE).
int64_t ToMicros(int64_t ts, AVRational tb);
// "HH:MM:SS.mmm" for microseconds; "N/A" for AV_NOPTS_VALUE or negative values.
std::string FormatTime(int64_t us);

}  // namespace av
}  // namespace media
