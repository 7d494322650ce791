/*
 * Implements a locked queue that carries callbacks to the thread that drains it, a per-thread
 * number, a one-time check of the linked FFmpeg libraries, and the turning of RGB24 pictures.
 * Callbacks run in posting order, outside the queue's lock. AVLibLoaded and LoadAVLib both read
 * one cached check result, so whichever is called first pays for the check and later calls get the
 * same answer.
 */
#include "MediaTypes.h"

#include <atomic>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "FFLogger.h"
#include "internal/AvCommon.h"

namespace media {

// ---- TQueueDispatcher ----

struct TQueueDispatcher::Impl {
  std::mutex mutex;
  std::condition_variable posted;
  std::deque<std::function<void()>> queue;
};

TQueueDispatcher::TQueueDispatcher() : d(new Impl) {}

TQueueDispatcher::~TQueueDispatcher() { delete d; }

void TQueueDispatcher::post(std::function<void()> fn) {
  if (!fn) return;
  {
    std::lock_guard<std::mutex> lock(d->mutex);
    d->queue.push_back(std::move(fn));
  }
  // Notified after the lock is released, so a woken waiter does not at once block on the mutex.
  d->posted.notify_all();
}

void TQueueDispatcher::processPending() {
  // Take the batch out first: handlers may post (their calls run on the next round) and must not run under the lock.
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard<std::mutex> lock(d->mutex);
    batch.swap(d->queue);
  }
  for (auto& fn : batch) fn();
}

bool TQueueDispatcher::waitAndProcess(int timeoutMs) {
  {
    std::unique_lock<std::mutex> lock(d->mutex);
    // The predicate is tested before sleeping, so callbacks posted earlier are not missed; a
    // negative timeout counts as 0 and only polls.
    d->posted.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                       [this] { return !d->queue.empty(); });
    if (d->queue.empty()) return false;
  }
  // Must stay outside the block above: processPending locks the same non-recursive mutex.
  processPending();
  return true;
}

// ---- thread numbers ----

unsigned CurrentThreadNumber() {
  static std::atomic<unsigned> counter{0};
  // Numbers start at 1, in the order threads first ask, and are not reused after a thread ends.
  thread_local const unsigned number = ++counter;
  return number;
}

// ---- media libraries ----

namespace {

struct LibCheck {
  bool ok = false;
  std::string problems;  // "; "-separated, empty when ok
  std::string versions;
};

std::string VersionText(unsigned v) {
  return std::to_string(AV_VERSION_MAJOR(v)) + "." + std::to_string(AV_VERSION_MINOR(v)) + "." +
         std::to_string(AV_VERSION_MICRO(v));
}

LibCheck RunCheck() {
  LibCheck r;
  struct Lib {
    const char* name;
    unsigned runtime;
    // The major number alone, while runtime is the packed version.
    unsigned built;
  };
  const Lib libs[] = {
      {"libavformat", avformat_version(), LIBAVFORMAT_VERSION_MAJOR},
      {"libavcodec", avcodec_version(), LIBAVCODEC_VERSION_MAJOR},
      {"libavutil", avutil_version(), LIBAVUTIL_VERSION_MAJOR},
      {"libavfilter", avfilter_version(), LIBAVFILTER_VERSION_MAJOR},
      {"libswscale", swscale_version(), LIBSWSCALE_VERSION_MAJOR},
      {"libswresample", swresample_version(), LIBSWRESAMPLE_VERSION_MAJOR},
  };
  auto problem = [&r](const std::string& p) {
    if (!r.problems.empty()) r.problems += "; ";
    r.problems += p;
  };
  for (const Lib& lib : libs) {
    if (!r.versions.empty()) r.versions += ", ";
    r.versions += std::string(lib.name) + " " + VersionText(lib.runtime);
    // Only the major numbers must match; another minor or micro version passes.
    if (AV_VERSION_MAJOR(lib.runtime) != lib.built)
      problem(std::string(lib.name) + " has version " + VersionText(lib.runtime) + ", the program needs " +
              std::to_string(lib.built) + ".x");
  }
  // Only look up codecs when libavcodec itself is the expected one.
  if (AV_VERSION_MAJOR(avcodec_version()) == LIBAVCODEC_VERSION_MAJOR) {
    for (const char* enc : {"libx264", "aac", "libmp3lame"})
      if (!avcodec_find_encoder_by_name(enc)) problem(std::string("encoder ") + enc + " is missing");
    if (!avcodec_find_decoder(AV_CODEC_ID_H264)) problem("decoder h264 is missing");
  }
  r.ok = r.problems.empty();
  return r;
}

// The lock is held through the check, so a second thread arriving meanwhile waits for the finished
// result. The returned reference may be read without the lock because result is not written again
// once done is set.
const LibCheck& CachedCheck() {
  static std::mutex mutex;
  static bool done = false;
  static LibCheck result;
  std::lock_guard<std::mutex> lock(mutex);
  if (!done) {
    // Installed before RunCheck makes its codec lookups.
    av::InstallLogCallback();
    result = RunCheck();
    done = true;
  }
  return result;
}

}  // namespace

bool AVLibLoaded() { return CachedCheck().ok; }

bool LoadAVLib(const std::string& dir, std::string* error) {
  const LibCheck& c = CachedCheck();
  if (c.ok) {
    LogMessage(llVerbose, "Media libraries: " + c.versions + " (system libraries; folder " + dir + " not used)");
    if (error) error->clear();
    return true;
  }
  if (error)
    *error = "The media libraries are not usable (folder " + dir + ", system FFmpeg libraries used): " + c.problems;
  return false;
}

void RotateRgb(const uint8_t* src, int srcStride, int w, int h, int rot, TBitmap& bmp) {
  if (rot == 90 || rot == 270)
    bmp.Resize(h, w);
  else
    bmp.Resize(w, h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = src + static_cast<size_t>(y) * srcStride;
    if (rot == 0) {
      // Copies w * 3 bytes rather than a whole stride, since source rows may carry padding that
      // the bitmap lacks.
      std::memcpy(bmp.Pixels.data() + static_cast<size_t>(y) * bmp.Stride, row, static_cast<size_t>(w) * 3);
      continue;
    }
    for (int x = 0; x < w; ++x) {
      int dx, dy;
      if (rot == 90) {
        // Source rows become columns from right to left: with w = 4 and h = 2, pixel (0, 0) lands
        // at (1, 0), the top right of the 2 x 4 result.
        dx = h - 1 - y;
        dy = x;
      } else if (rot == 180) {
        dx = w - 1 - x;
        dy = h - 1 - y;
      } else {
        // The opposite turn: in the same 4 x 2 picture, pixel (0, 0) lands at (0, 3), the bottom
        // left.
        dx = y;
        dy = w - 1 - x;
      }
      std::memcpy(bmp.Pixels.data() + static_cast<size_t>(dy) * bmp.Stride + static_cast<size_t>(dx) * 3, row + x * 3,
                  3);
    }
  }
}

}  // namespace media
