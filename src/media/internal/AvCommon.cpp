/*
 * Wraps the FFmpeg libraries' C objects in owning pointers and turns their errors, file names and
 * times into text for people. The deleters hand each object to its matching library free call, and
 * the Make functions return newly allocated objects already owned. When an open fails,
 * DescribeOpenFailure first has CheckInputFile look at the path, and only then weighs the
 * library's error code and probes the file's first bytes. None of the functions keeps state
 * between calls.
 */
#include "internal/AvCommon.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace media {
namespace av {

void InputFormatDeleter::operator()(AVFormatContext* c) const {
  // The library call takes the pointer's address and nulls it; here that clears only the local
  // parameter, not the owner's copy.
  if (c) avformat_close_input(&c);
}

void OutputFormatDeleter::operator()(AVFormatContext* c) const {
  if (!c) return;
  // A custom I/O context belongs to its owner, who closes it.
  if (c->oformat && !(c->oformat->flags & AVFMT_NOFILE) && !(c->flags & AVFMT_FLAG_CUSTOM_IO) && c->pb)
    avio_closep(&c->pb);
  // Freeing the context does not close its I/O, so the close has to come first, while pb can still
  // be reached through it.
  avformat_free_context(c);
}

void CodecContextDeleter::operator()(AVCodecContext* c) const {
  if (c) avcodec_free_context(&c);
}

void FrameDeleter::operator()(AVFrame* f) const {
  if (f) av_frame_free(&f);
}

void PacketDeleter::operator()(AVPacket* p) const {
  if (p) av_packet_free(&p);
}

void SwsDeleter::operator()(SwsContext* c) const {
  if (c) sws_freeContext(c);
}

void SwrDeleter::operator()(SwrContext* c) const {
  if (c) swr_free(&c);
}

void FilterGraphDeleter::operator()(AVFilterGraph* g) const {
  if (g) avfilter_graph_free(&g);
}

FramePtr MakeFrame() { return FramePtr(av_frame_alloc()); }

PacketPtr MakePacket() { return PacketPtr(av_packet_alloc()); }

CodecContextPtr MakeCodecContext(const AVCodec* codec) { return CodecContextPtr(avcodec_alloc_context3(codec)); }

std::string Dict::Keys() const {
  std::string keys;
  const AVDictionaryEntry* e = nullptr;
  // An empty key with the ignore-suffix flag matches every entry, and passing the previous entry
  // back moves on to the next.
  while ((e = av_dict_get(d_, "", e, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
    if (!keys.empty()) keys += ", ";
    keys += e->key;
  }
  return keys;
}

std::string ErrText(int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE * 2] = {0};
  if (av_strerror(err, buf, sizeof buf) < 0) std::snprintf(buf, sizeof buf, "Error number %d occurred", err);
  return buf;
}

std::string ErrMsg(const std::string& what, int err) { return what + ": " + ErrText(err); }

std::string LocalUrl(const std::string& fileName, bool mustExist) {
  size_t colon = fileName.find(':');
  if (colon == std::string::npos || fileName.compare(0, 5, "file:") == 0) return fileName;
  size_t slash = fileName.find('/');
  if (slash != std::string::npos && slash < colon) return fileName;  // "/a/b:c" or "dir/x:y": no protocol
  if (fileName.find("://") != std::string::npos) return fileName;
  if (mustExist) {
    std::error_code ec;
    // With mustExist, a name such as "a:b.mp4" gets the prefix only if that file is there;
    // otherwise, or if the check itself fails, the text before the colon is left to be read as a
    // protocol.
    if (!std::filesystem::exists(fileName, ec)) return fileName;
  }
  return "file:" + fileName;
}

TInputProblem CheckInputFile(const std::string& fileName, std::string* text) {
  if (fileName.find("://") != std::string::npos) return TInputProblem::None;
  struct stat sb {};
  if (::stat(fileName.c_str(), &sb) != 0) {
    // Saved at once, since building the message could change errno.
    const int e = errno;
    if (e == ENOENT || e == ENOTDIR) {
      *text = "File not found: " + fileName;
      return TInputProblem::NotFound;
    }
    *text = "Cannot read " + fileName + ": " + ErrText(AVERROR(e));
    return TInputProblem::Unreadable;
  }
  if (S_ISDIR(sb.st_mode)) {
    *text = fileName + " is a folder, not a media file";
    return TInputProblem::Folder;
  }
  // A pipe, a socket or a device would block the open, or never end.
  if (!S_ISREG(sb.st_mode)) {
    *text = fileName + " is not a regular file (a pipe, socket or device)";
    return TInputProblem::Unreadable;
  }
  if (::access(fileName.c_str(), R_OK) != 0) {
    *text = "Cannot read " + fileName + ": " + ErrText(AVERROR(errno));
    return TInputProblem::Unreadable;
  }
  if (S_ISREG(sb.st_mode) && sb.st_size == 0) {
    *text = fileName + " is empty (0 bytes)";
    return TInputProblem::Empty;
  }
  return TInputProblem::None;
}

std::string DescribeOpenFailure(const std::string& fileName, int err, const std::string& what,
                                const std::string& libReason, TInputProblem* kind) {
  std::string checked;
  TInputProblem k = CheckInputFile(fileName, &checked);
  if (k != TInputProblem::None) {
    *kind = k;
    return checked;
  }
  std::string reason = libReason.empty() ? "" : " (" + libReason + ")";
  // Only these three codes can point to bad content; others are reported as they are, without
  // probing.
  if (err != AVERROR_INVALIDDATA && err != AVERROR_EOF && err != AVERROR(EIO)) {
    *kind = TInputProblem::Other;
    return ErrMsg(what, err) + reason;
  }
  // Does the start of the file look like any format? Then it is that format, damaged or cut short.
  std::string format;
  if (FILE* f = std::fopen(fileName.c_str(), "rb")) {
    // Probing may read past the data, so the padding after the 8192 bytes stays zero.
    std::vector<unsigned char> buf(8192 + AVPROBE_PADDING_SIZE, 0);
    size_t n = std::fread(buf.data(), 1, 8192, f);
    std::fclose(f);
    AVProbeData pd{};
    pd.filename = "";
    pd.buf = buf.data();
    pd.buf_size = static_cast<int>(n);
    int score = 0;
    const AVInputFormat* fmt = av_probe_input_format3(&pd, 1, &score);
    // The maximum score is 100, so a match needs at least 25. A name listing several formats is
    // cut at its first comma: "mov,mp4,m4a" becomes "mov".
    if (fmt && score >= AVPROBE_SCORE_MAX / 4) format = std::string(fmt->name).substr(0, std::string(fmt->name).find(','));
  }
  if (!format.empty()) {
    *kind = TInputProblem::Damaged;
    return fileName + " is a damaged or incomplete " + format + " file" + reason;
  }
  *kind = TInputProblem::NotMedia;
  return fileName + " is not a media file (not a known video, audio or picture format)" + reason;
}

int64_t ToMicros(int64_t ts, AVRational tb) {
  // The no-timestamp marker is a sentinel, and rescaling would turn it into an ordinary-looking
  // time.
  if (ts == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
  return av_rescale_q(ts, tb, AV_TIME_BASE_Q);
}

std::string FormatTime(int64_t us) {
  if (us == AV_NOPTS_VALUE || us < 0) return "N/A";
  // Rounded before splitting, so a carry reaches every field: 59999600 us becomes 60000 ms and
  // prints 00:01:00.000, not 60 seconds.
  int64_t ms = (us + 500) / 1000;
  int64_t h = ms / 3600000;
  int m = static_cast<int>(ms / 60000 % 60);
  int s = static_cast<int>(ms / 1000 % 60);
  int msec = static_cast<int>(ms % 1000);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02" PRId64 ":%02d:%02d.%03d", h, m, s, msec);
  return buf;
}

}  // namespace av
}  // namespace media
