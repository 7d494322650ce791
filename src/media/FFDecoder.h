// Probes a media file and decodes pictures of its first video stream into RGB bitmaps.
// One decoder per file; all calls on one thread. Failures give false and a LastErrMsg().
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "FFOptions.h"
#include "MediaTypes.h"

namespace media {

namespace enc {
struct InputFile;
struct SourceInfo;
}

// What the streams themselves state (the codec parameters, never the information text, which holds the file name
// and the tags). Zeros where a stream or a value is missing.
struct TStreamFacts {
  bool HasVideo = false;
  int Width = 0, Height = 0;       // stored picture of the first video stream
  int SarNum = 0, SarDen = 0;      // its sample aspect; 0/0 when unstated
  int RateNum = 0, RateDen = 0;    // its frame rate as the libraries guess it; 0/0 when unknown
  int Rotation = 0;                // clockwise degrees that turn it upright: 0, 90, 180, 270
  bool HasAudio = false;
  int SampleRate = 0;              // the audio stream the libraries rank first
  int Channels = 0;
};

class TFFDecoder {
 public:
  TFFDecoder();
  ~TFFDecoder();
  TFFDecoder(const TFFDecoder&) = delete;
  TFFDecoder& operator=(const TFFDecoder&) = delete;

  // Set before LoadFile: pictures are wanted no larger than w x h, so a codec that can decode at a fraction of its
  // size (JPEG) does. 0 x 0, the default, decodes at full size.
  void SetMaxPictureSize(int w, int h);
  // Opens and probes the file; format empty lets FFmpeg find it. Closes what was open before.
  bool LoadFile(const std::string& fileName, const std::string& format = "");
  void CloseFile();
  // What kind of problem made the last LoadFile fail (None after a success).
  TInputProblem LastInputProblem() const;
  bool IsOpen() const;

  std::string FileName() const;
  // Duration in microseconds, or a negative value when the file states none.
  int64_t Duration() const;
  // Lines "File Name: ", "Format Name: ", "Format Long Name: ", "File Size: ", "Duration: ", then bit rate, start
  // time, metadata, programs and one line per stream ("... : Video: codec, pix_fmt, WxH ..."); each ends "\r\n".
  std::string FileInfoText() const;
  bool HasVideo() const;
  // The size, aspect, rate and rotation of the first video stream and the first audio stream's format.
  const TStreamFacts& StreamFacts() const;
  // What the conversion planner reads of the source (codecs, rates, bit rates), from this same opening; null when
  // it has neither a video nor an audio stream to plan for.
  const enc::SourceInfo* SourceDescription() const;
  // Hands the open file over to a conversion task, as enc::OpenInput would give it, and closes the decoder: the
  // task need not open and probe the file again. Null with *error empty (the decoder unchanged) once a picture
  // was read or sought, or when the task opens files with options of its own (a format, input options): then the
  // task opens the file itself; null with the reason in *error (the decoder closed) when the file has nothing the
  // task can convert.
  std::unique_ptr<enc::InputFile> HandOver(const TInputOptions& io, std::string* error);
  // The stored picture size of the first video stream (StreamFacts().Width and Height).
  int VideoWidth() const;
  int VideoHeight() const;
  // The display rotation of the first video stream, clockwise: 0, 90, 180 or 270.
  int Rotation() const;

  // Decodes the next picture of the first video stream. False at the end or on an error (LastErrMsg says which).
  bool Decode();
  // Copies the last decoded picture, converted to 24-bit RGB at the video's size, into bmp. A stream with a
  // display rotation (phone videos) comes out upright, so width and height are swapped for 90 and 270 degrees.
  bool CopyToBitmap(TBitmap& bmp);
  // The same, scaled straight from the decoded picture to width x height (the upright size), so a huge picture
  // never exists in RGB at full size.
  bool CopyToBitmap(TBitmap& bmp, int width, int height);
  // Timestamp of the last decoded picture in microseconds from the start of the file, or AV_NO_TIME.
  int64_t FrameTime() const;
  // Seeks to a time (microseconds) so that the next Decode() gives the picture at or after it.
  bool Seek(int64_t time);

  std::string LastErrMsg() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace media
