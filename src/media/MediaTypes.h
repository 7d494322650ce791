// Types shared by the media components and their users. No FFmpeg header is included here.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace media {

// Delivers component events on the user-interface thread. post() may be called from any thread;
// processPending() runs, on the calling (UI) thread, everything queued so far. Qt implements it
// with a queued invocation; tests with a plain queue they drain.
class IDispatcher {
 public:
  virtual ~IDispatcher() = default;
  virtual void post(std::function<void()> fn) = 0;
  virtual void processPending() = 0;
};

// A plain thread-safe queue: post() from anywhere, processPending() on the owning thread.
// Used by tests and by the command-line tool.
class TQueueDispatcher : public IDispatcher {
 public:
  TQueueDispatcher();
  ~TQueueDispatcher() override;
  void post(std::function<void()> fn) override;
  void processPending() override;
  // Waits up to timeoutMs for something to be posted, then runs what is queued. Returns true if anything ran.
  bool waitAndProcess(int timeoutMs);

 private:
  struct Impl;
  Impl* d;
};

// A 24-bit RGB picture, rows top to bottom, 3 bytes per pixel (R, G, B), Stride bytes per row.
struct TBitmap {
  int Width = 0;
  int Height = 0;
  int Stride = 0;
  std::vector<uint8_t> Pixels;

  void Resize(int w, int h) {
    Width = w;
    Height = h;
    Stride = w * 3;
    Pixels.assign(static_cast<size_t>(Stride) * static_cast<size_t>(h), 0);
  }
  bool Empty() const { return Width <= 0 || Height <= 0; }
};

// Copies a w x h RGB24 picture into bmp turned clockwise by rot degrees (0, 90, 180, 270): how a rotated clip
// is made upright for the thumbnail, the players and the snapshot.
void RotateRgb(const uint8_t* src, int srcStride, int w, int h, int rot, TBitmap& bmp);

// Log levels with the ordinals the log lines show.
enum TLogLevel { llQuiet = 0, llPanic = 1, llFatal = 2, llError = 3, llWarning = 4, llInfo = 5, llVerbose = 6, llDebug = 7 };

// Why an input file could not be opened, told apart for the user.
enum class TInputProblem { None, NotFound, Unreadable, Folder, Empty, NotMedia, Damaged, UnsupportedCodec, Other };

enum class TThreadPriority { Idle, Lowest, Lower, Normal, Higher, Highest, TimeCritical };

// The media libraries of the process: a real check that the FFmpeg libraries linked at run time are the ones the
// program was built with and that the encoders the product cannot do without are there. Shared by every component.
bool AVLibLoaded();
// dir is the program's library folder; the system libraries are used, the folder is only reported.
bool LoadAVLib(const std::string& dir, std::string* error);

// The UI-thread id as the logger reports it: a small number per thread, stable for the thread's life.
unsigned CurrentThreadNumber();

}  // namespace media
