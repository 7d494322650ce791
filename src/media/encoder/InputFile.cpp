/*
 * Opens a media file through FFmpeg, probes it and settles which of its streams a conversion
 * reads. OpenInput checks, opens and probes, then passes the result to ChooseStreams, which can
 * also start from a file opened elsewhere. The decisions travel in the streams' discard flags:
 * narrowing to a program sets them, later choices test them, and the unwanted rest is switched off
 * near the end. The seek follows, since it depends on whether the input is a still and whether
 * frames are reordered.
 */
#include "encoder/InputFile.h"

#include <cmath>
#include <cstring>

#include "FFLogger.h"
#include "encoder/LibErrors.h"
#include "encoder/Presets.h"

extern "C" {
#include <libavutil/display.h>
}

namespace media {
namespace enc {

namespace {

int RotationOf(AVStream* st) {
  size_t size = 0;
  const uint8_t* m = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (!m || size < 9 * sizeof(int32_t)) return 0;
  // The display matrix says how far the stored picture is turned; turn it back (as ffmpeg's autorotate does).
  double theta = -std::round(av_display_rotation_get(reinterpret_cast<const int32_t*>(m)));
  // Brings the angle into 0 to 359: -90 becomes 270 and 360 becomes 0. A matrix that yields no
  // angle (NaN) fails the three comparisons below and counts as upright.
  theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
  if (std::fabs(theta - 90) < 1.0) return 90;
  if (std::fabs(theta - 180) < 1.0) return 180;
  if (std::fabs(theta - 270) < 1.0) return 270;
  return 0;
}

bool IsPictureDemuxer(const AVInputFormat* f) {
  if (!f || !f->name) return false;
  std::string n = f->name;
  // FFmpeg names its single-image demuxers like png_pipe; the length test keeps the offset size()
  // - 5 from wrapping below zero.
  return n == "image2" || (n.size() > 5 && n.compare(n.size() - 5, 5, "_pipe") == 0);
}

// Keeps only the streams of program id; false when there is no such program.
bool SelectProgram(AVFormatContext* ic, int id, int* firstStream) {
  AVProgram* prog = nullptr;
  for (unsigned i = 0; i < ic->nb_programs; ++i)
    if (ic->programs[i]->id == id) prog = ic->programs[i];
  if (!prog) return false;
  // Everything is switched off first and the program's streams on again afterwards, so a stream
  // shared by several programs stays readable.
  for (unsigned i = 0; i < ic->nb_streams; ++i) ic->streams[i]->discard = AVDISCARD_ALL;
  for (unsigned i = 0; i < ic->nb_programs; ++i) ic->programs[i]->discard = AVDISCARD_ALL;
  prog->discard = AVDISCARD_DEFAULT;
  *firstStream = -1;
  for (unsigned i = 0; i < prog->nb_stream_indexes; ++i) {
    ic->streams[prog->stream_index[i]]->discard = AVDISCARD_DEFAULT;
    if (*firstStream < 0) *firstStream = static_cast<int>(prog->stream_index[i]);
  }
  return true;
}

int BestStream(AVFormatContext* ic, AVMediaType type, int related) {
  int idx = av_find_best_stream(ic, type, -1, related, nullptr, 0);
  if (idx < 0) return -1;
  AVStream* st = ic->streams[idx];
  // av_find_best_stream may settle on a stream outside the chosen program; that counts as no
  // stream.
  if (st->discard == AVDISCARD_ALL) return -1;
  // Cover art of a song is not a video.
  if (type == AVMEDIA_TYPE_VIDEO && (st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
    // Falls back to the first real video stream in file order; with none, a song with a cover
    // counts as having no video.
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
      AVStream* s = ic->streams[i];
      if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
          s->discard != AVDISCARD_ALL)
        return static_cast<int>(i);
    }
    return -1;
  }
  return idx;
}

}  // namespace

std::unique_ptr<InputFile> OpenInput(const std::string& fileName, const TInputOptions& io, LibErrors& errs,
                                     std::string* error) {
  auto in = std::make_unique<InputFile>();
  in->fileName = fileName;

  const AVInputFormat* fmt = nullptr;
  if (!io.FileFormat.empty()) {
    fmt = av_find_input_format(io.FileFormat.c_str());
    if (!fmt) {
      *error = "Unknown input format: '" + io.FileFormat + "'";
      return nullptr;
    }
  }
  av::Dict opts;
  // avformat_open_input takes out the entries it uses, so what is left in opts afterwards is what
  // the warning lists.
  for (const auto& kv : ParseOptionLines(io.ExtOptions)) opts.Set(kv.first, kv.second);

  if (av::CheckInputFile(fileName, error) != TInputProblem::None) return nullptr;
  errs.Clear();
  AVFormatContext* raw = nullptr;
  const std::string url = av::LocalUrl(fileName, true);
  int err = avformat_open_input(&raw, url.c_str(), fmt, opts.Ref());
  if (err < 0) {
    TInputProblem kind;
    *error = av::DescribeOpenFailure(fileName, err, "Could not open input file " + fileName, errs.Text(), &kind);
    return nullptr;
  }
  // From here the InputFile frees the context, also on the error returns below.
  in->ic.reset(raw);
  if (opts.Count() > 0) LogMessage(llWarning, "Input options not used for " + fileName + ": " + opts.Keys());

  errs.Clear();
  err = avformat_find_stream_info(raw, nullptr);
  if (err < 0) {
    TInputProblem kind;
    *error = av::DescribeOpenFailure(fileName, err, "Could not find stream information of " + fileName, errs.Text(),
                                     &kind);
    return nullptr;
  }
  if (!ChooseStreams(in.get(), io, error)) return nullptr;
  return in;
}

bool ChooseStreams(InputFile* in, const TInputOptions& io, std::string* error) {
  AVFormatContext* raw = in->ic.get();
  const std::string& fileName = in->fileName;
  int related = -1;
  if (io.ProgramID >= 0 && !SelectProgram(raw, io.ProgramID, &related)) {
    *error = "Program " + std::to_string(io.ProgramID) + " not found in " + fileName;
    return false;
  }
  in->video = BestStream(raw, AVMEDIA_TYPE_VIDEO, related);
  in->audio = BestStream(raw, AVMEDIA_TYPE_AUDIO, related);
  // The source's default sound track is the one a single-track output gets.
  for (unsigned i = 0; i < raw->nb_streams; ++i) {
    const AVStream* st = raw->streams[i];
    if (st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO || st->discard == AVDISCARD_ALL) continue;
    in->audios.push_back(static_cast<int>(i));
  }
  // The first track flagged as default beats the best-stream pick: with tracks 1 and 2 and the
  // flag on 2, audio becomes 2. Without a flag the pick stands.
  for (int i : in->audios)
    if (raw->streams[i]->disposition & AV_DISPOSITION_DEFAULT) {
      in->audio = i;
      break;
    }
  if (in->video < 0 && in->audio < 0) {
    *error = "No video or audio stream in " + fileName;
    return false;
  }
  // Subtitles and cover are noted before the loop that discards them, since both tests look at the
  // discard flag.
  for (unsigned i = 0; i < raw->nb_streams; ++i)
    if (raw->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE && raw->streams[i]->discard != AVDISCARD_ALL)
      in->subtitles.push_back(static_cast<int>(i));
  in->sidecars = FindSidecarSubtitles(fileName);
  for (unsigned i = 0; i < raw->nb_streams && in->cover < 0; ++i) {
    const AVStream* st = raw->streams[i];
    if ((st->disposition & AV_DISPOSITION_ATTACHED_PIC) && st->attached_pic.size > 0 &&
        static_cast<int>(i) != in->video && st->discard != AVDISCARD_ALL)
      in->cover = static_cast<int>(i);
  }
  // Only the chosen streams are read (a cover's one packet came with the header).
  for (unsigned i = 0; i < raw->nb_streams; ++i)
    if (static_cast<int>(i) != in->video && raw->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
      raw->streams[i]->discard = AVDISCARD_ALL;

  if (AVStream* vs = in->VideoStream()) {
    in->videoRate = av_guess_frame_rate(raw, vs, nullptr);
    in->rotation = RotationOf(vs);
    // nb_frames is 0 when the container does not say, so an unknown count does not make a still.
    in->still = in->audio < 0 && (IsPictureDemuxer(raw->iformat) || vs->nb_frames == 1);
  }

  in->startUs = raw->start_time != AV_NOPTS_VALUE ? raw->start_time : 0;
  if (io.StartTime != AV_NO_TIME && io.StartTime > 0 && !in->still) {
    in->seekUs = io.StartTime;
    // The wanted time counts from the container's start: 10 s into a file starting at 1.4 s seeks
    // to 11.4 s.
    int64_t ts = io.StartTime + in->startUs;
    // Demuxers that seek to decoding times land after the wanted picture when frames are reordered.
    if (!(raw->iformat->flags & AVFMT_SEEK_TO_PTS)) {
      bool delayed = false;
      for (unsigned i = 0; i < raw->nb_streams; ++i)
        if (raw->streams[i]->codecpar->video_delay) delayed = true;
      // Backs off 130434 µs, about three frames at 23 fps.
      if (delayed) ts -= 3 * AV_TIME_BASE / 23;
    }
    // With ts as the upper limit the seek aims at or before the wanted time; stream -1 means ts is
    // in AV_TIME_BASE units.
    const int err = avformat_seek_file(raw, -1, INT64_MIN, ts, ts, 0);
    if (err < 0)
      LogMessage(llWarning, "Could not seek to " + av::FormatTime(io.StartTime) + " in " + fileName + ": " +
                                av::ErrText(err) + "; reading from the start");
  }
  // A 60 s file read from 10 s leaves 50 s; a start past the end gives 0, and an unknown length
  // stays -1.
  if (raw->duration != AV_NOPTS_VALUE && raw->duration > 0)
    in->durationUs = std::max<int64_t>(0, raw->duration - in->seekUs);
  if (in->still) in->durationUs = kStillPictureUs;
  return true;
}

}  // namespace enc
}  // namespace media
