// Converts media files: one task per input file and output file, each task on a worker thread of its own.
// All public calls are made on the UI thread; events arrive there through the dispatcher, except
// OnVideoOutputHook, which runs on the task's worker thread (one hook call at a time across all tasks).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "FFOptions.h"
#include "MediaTypes.h"

namespace media {

// The output picture handed to the hook, after scaling. Its RGB pixels are made only when asked for;
// whatever is drawn on them goes into the output.
class THookPicture {
 public:
  virtual ~THookPicture() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // 24-bit RGB, rows top to bottom; converted from the encoder's picture on the first call.
  virtual uint8_t* Pixels() = 0;
  virtual int Stride() const = 0;
  // Lays a small picture with alpha (RGBA bytes, straight alpha, rows top to bottom) over the frame at x, y.
  // Only that rectangle is touched, in the encoder's own pixel format where it can; the default goes through
  // Pixels(). False when the picture cannot be written.
  virtual bool BlendRgba(const uint8_t* rgba, int stride, int w, int h, int x, int y);
  // Where the converted picture shows inside the frame: all of it, or less when black bars surround it.
  virtual void PictureArea(int* x, int* y, int* w, int* h) const {
    *x = 0;
    *y = 0;
    *w = Width();
    *h = Height();
  }
};

// What a task that ran to its end could not give of what its source and job promised.
struct TShortfall {
  // Set when the output is clearly shorter than the source's length (after any trim): both in µs.
  int64_t WrittenUs = -1;
  int64_t ExpectedUs = -1;
  bool ReadError = false;     // reading the source ended on an error, not at its end
  // The job asked for sound but the source's sound track cannot be converted (its channel count, 0): the
  // output holds only pictures. -1 when not so.
  int UnusableChannels = -1;
  bool Short() const { return ExpectedUs > 0 && WrittenUs >= 0; }
  bool Any() const { return Short() || UnusableChannels >= 0; }
  // One English line for logs.
  std::string Text() const;
};

// The name a task writes its output under until the file is whole; it takes the final name only then.
std::string TemporaryOutputName(const std::string& fileName);

class TFFDecoder;

class TFFEncoder {
 public:
  // The dispatcher must outlive the encoder.
  explicit TFFEncoder(IDispatcher& dispatcher);
  ~TFFEncoder();  // stops and waits for running tasks
  TFFEncoder(const TFFEncoder&) = delete;
  TFFEncoder& operator=(const TFFEncoder&) = delete;

  bool AVLibLoaded() const;
  bool LoadAVLib(const std::string& dir);

  // Opens and probes the input. Returns the task index (0, 1, ... in order of adding) or a negative number.
  int AddTask(const std::string& fileName, const TInputOptions& io);
  // The same for the file a probe has open (TFFDecoder::HandOver), which is then closed; it opens the file itself
  // when the probe cannot hand it over.
  int AddTask(TFFDecoder& probed, const TInputOptions& io);
  // Applies the output options, opens the encoders and the output file. False with the reason in LastErrMsg().
  bool SetOutputFile(int taskIndex, const std::string& fileName, const TOutputOptions& oo);
  bool RemoveTask(int taskIndex);
  // Starts up to n tasks at once, the next one when one ends. The encoder is working from then on.
  bool StartTask(int n);
  void Pause();
  void Resume();
  bool Paused() const;
  // Tells every task to stop; with wait, returns when all have ended, processing the dispatcher meanwhile.
  void Stop(bool wait = true);
  // Drops all tasks and ends the working state; refused while tasks still run.
  bool ClearTasks();
  bool Working() const;
  int TaskCount() const;

  std::string LastErrMsg() const;

  TThreadPriority ThreadPriority = TThreadPriority::Normal;
  int ProgressInterval = 500;  // milliseconds
  // Threads of each task's video encoder, read by SetOutputFile; 0 lets the codec choose (about 1.5 per core).
  // Several tasks at once run faster with a share each than with every task on every core.
  int TaskThreads = 0;

  // task index, output time reached, total duration (µs; total <= 0 when unknown)
  std::function<void(int, int64_t, int64_t)> OnProgress;
  // task index, finished, error, error message; after the last task once more with index -1, true, false, "".
  std::function<void(int, bool, bool, const std::string&)> OnTerminate;
  // task index and what its output lacks; only for a task that ran to its end, just before its OnTerminate.
  std::function<void(int, const TShortfall&)> OnShortfall;
  // task index, picture, frame number counted from 1. Worker thread.
  std::function<void(int, THookPicture&, int64_t)> OnVideoOutputHook;

 private:
  int AddInput(const std::string& fileName, const TInputOptions& io, TFFDecoder* probed);
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace media
