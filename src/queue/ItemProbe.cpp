/*
 * Opens one media file with a decoder of its own and turns what the decoder reports into a job's
 * source fields and a thumbnail. ProbeFile leads: a file that does not open gets its reason from
 * AddFailureReason, an opened one passes through ProbeIntoJob, and with video its first picture is
 * decoded and placed by FitBox. The functions share no state; everything travels in arguments and
 * in the returned TItemProbe. A picture that cannot be had costs only the thumbnail: the probe
 * still counts as opened and carries a log line.
 */
#include "ItemProbe.h"

#include "encoder/OutputPlan.h"
#include "encoder/StreamCopy.h"

#include "PictureGeometry.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "CommaText.h"
#include "UnitTools.h"

namespace queue {
namespace {

// Split at 'x', "1280x720" gives two parts that both parse as integers; "1x2x3" gives three and is
// refused.
bool IsSize(const std::string& token) {
  const profiles::TTextList wh = profiles::ReadCommaList(token, 'x');
  long long w = 0, h = 0;
  return wh.size() == 2 && profiles::TryParseInt(wh[0], w) && profiles::TryParseInt(wh[1], h);
}

}  // namespace

std::string LineValue(const std::string& infoText, const std::string& head) {
  // Only a line that begins with the head: the file name's line may hold any text after "File Name: ".
  if (infoText.compare(0, head.size(), head) == 0)
    return profiles::TPFTools::ExtractBetween(infoText, head, "\r\n");
  // A later line is found by the break before it, so a head in the middle of a line does not
  // count; at + 2 then steps over "\r\n" to start at the head itself.
  const size_t at = infoText.find("\r\n" + head);
  return at == std::string::npos ? std::string() : profiles::TPFTools::ExtractBetween(infoText.substr(at + 2), head, "\r\n");
}

std::string SourceSizeOf(const media::TStreamFacts& facts) {
  if (!facts.HasVideo || facts.Width <= 0 || facts.Height <= 0) return std::string();
  // The size as displayed: a phone's portrait clip stored as 1280x720 and turned by 90 is 720x1280.
  const bool quarter = facts.Rotation == 90 || facts.Rotation == 270;
  const int w = quarter ? facts.Height : facts.Width, h = quarter ? facts.Width : facts.Height;
  return std::to_string(w) + "x" + std::to_string(h);
}

// A path without a slash is returned whole; one that ends in a slash gives an empty name.
std::string NamePart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SourceSizeToken(const std::string& infoText) {
  const profiles::TTextList tokens =
      profiles::ReadCommaList(profiles::TPFTools::ExtractBetween(infoText, ": Video: ", "\r\n"));
  if (tokens.size() >= 3 && IsSize(tokens[2])) return tokens[2];
  for (const std::string& t : tokens)
    if (IsSize(t)) return t;
  return std::string();
}

void ProbeIntoJob(const media::TFFDecoder& decoder, profiles::TMediaInfo& job) {
  job.InfoText = decoder.FileInfoText();
  job.FileName = decoder.FileName();
  job.SourceName = NamePart(job.FileName);
  job.SourceDuration = decoder.Duration();
  // A negative duration leaves LengthText untouched; the cut to 8 characters keeps HH:MM:SS and
  // drops the fraction.
  if (job.SourceDuration >= 0) job.LengthText = profiles::TPFTools::MicrosecondsToText(job.SourceDuration).substr(0, 8);
  job.FormatName = LineValue(job.InfoText, "Format Name:");
  job.FileSizeText = LineValue(job.InfoText, "File Size:");
  if (decoder.HasVideo()) {
    const media::TStreamFacts& f = decoder.StreamFacts();
    job.SourceSize = SourceSizeOf(f);
    int dw = 0, dh = 0;
    media::DisplaySize(f.Width, f.Height, f.SarNum, f.SarDen, f.Rotation, &dw, &dh);
    // 0 stands for an aspect that could not be worked out, which also avoids dividing by a zero
    // height.
    job.DisplayAspect = dw > 0 && dh > 0 ? static_cast<double>(dw) / dh : 0;
  }
  // The description may be null; the plays-as-is flags and bitrates then keep the values the job
  // came with.
  if (const media::enc::SourceInfo* src = decoder.SourceDescription()) {
    job.VideoPlaysAsIs = media::enc::PlaysAsItIs(*src, true);
    job.AudioPlaysAsIs = media::enc::PlaysAsItIs(*src, false);
    // Integer division drops the rest: 128500 bit/s becomes 128.
    job.SourceVKbit = src->video.bitrate / 1000;
    job.SourceAKbit = src->audio.bitrate / 1000;
  }
}

TFitBox FitBox(int w, int h, int boxW, int boxH) {
  TFitBox r;
  if (w <= 0 || h <= 0 || boxW <= 0 || boxH <= 0) return r;
  r.Width = boxW;
  r.Height = boxH;
  const double e = static_cast<double>(w) / boxW;
  const double f = static_cast<double>(h) / boxH;
  // The side with the larger ratio fills the box and the other gets the margins. 1920x1080 in
  // 100x100: e = 19.2, f = 10.8, scaled height 56.25, margin 21.875 rounded to 22, so Top = 22 and
  // Height = 56.
  if (e >= f) {
    const int g = static_cast<int>(std::nearbyint((boxH - h / e) / 2.0));
    r.Top = g;
    r.Height = boxH - 2 * g;
  } else {
    const int g = static_cast<int>(std::nearbyint((boxW - w / f) / 2.0));
    r.Left = g;
    r.Width = boxW - 2 * g;
  }
  // A very long, thin picture can round away: 1000x1 in 100x100 gets margins of 50 and a height of
  // 0, which is returned as the empty box.
  if (r.Width <= 0 || r.Height <= 0) return TFitBox();
  return r;
}

std::string AddFailureReason(const std::string& file) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) return "无法读取";
  // A pipe or a device would block the open below.
  if (!S_ISREG(st.st_mode)) return "不是普通文件";
  if (st.st_size == 0) return "文件为空";
  // Opening for reading tells the two remaining cases apart: a readable file has content the
  // decoder did not accept, an unreadable one fails here too.
  if (FILE* f = std::fopen(file.c_str(), "rb")) {
    std::fclose(f);
    return "不是可识别的媒体文件";
  }
  return "无法读取";
}

TItemProbe ProbeFile(const std::string& file, int boxW, int boxH) {
  TItemProbe p;
  p.File = file;
  media::TFFDecoder decoder;
  // The thumbnail never needs more than the box; JPEG then decodes at a fraction of its size.
  decoder.SetMaxPictureSize(boxW, boxH);
  if (!decoder.LoadFile(file)) {
    p.Failure = AddFailureReason(file);
    p.Detail = decoder.LastErrMsg();
    return p;
  }
  p.Opened = true;
  ProbeIntoJob(decoder, p.Job);
  p.HasVideo = decoder.HasVideo();
  if (!p.HasVideo) return p;
  if (!decoder.Decode()) {
    p.LogLines.push_back("***解码出现错误: " + decoder.LastErrMsg());
    return p;
  }
  // The upright size of the picture decides its place; a quarter turn swaps the stored sides.
  int w = decoder.VideoWidth(), h = decoder.VideoHeight();
  if (decoder.Rotation() == 90 || decoder.Rotation() == 270) std::swap(w, h);
  const TFitBox place = FitBox(w, h, boxW, boxH);
  // The order matters: an empty place must not reach CopyToBitmap, and the bitmap is looked at
  // only after a copy that succeeded.
  if (place.Width <= 0 || !decoder.CopyToBitmap(p.Thumbnail, place.Width, place.Height) || p.Thumbnail.Empty()) {
    p.LogLines.push_back("***添加到位图失败, 错误: " + decoder.LastErrMsg());
    p.Thumbnail = media::TBitmap();
    return p;
  }
  p.ThumbnailPlace = place;
  return p;
}

}  // namespace queue
