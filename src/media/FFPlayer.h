// The preview player: plays one media file into a video surface, with sound through SDL.
//
// Threads: every method of TFFPlayer is called on the user-interface thread (the thread whose dispatcher the
// player was given). The player decodes and presents on threads of its own and raises its two events on the
// user-interface thread: OnFileOpen directly inside Open, OnPosition and OnEnd through the dispatcher. Nothing the player's
// threads do ever waits for the user-interface thread, so a stop or a busy user interface cannot deadlock them.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "MediaTypes.h"

namespace media {

// Where the pictures go: implemented by the panel that shows them.
// Present is called on the player's video thread, once per picture shown, while the UI thread goes on with its
// own work; the surface copies the picture (it is only valid during the call), keeps it, and repaints on its own
// thread. It must not block waiting for the UI thread. Clear is called on the UI thread, from Open and Stop,
// when the player's threads have ended. Calls of one player never overlap. The surface must outlive the
// player's use of it: until Stop (with wait), the next Open, or the player's destruction.
class IVideoSurface {
 public:
  virtual ~IVideoSurface() = default;
  // picture is already scaled to the display rectangle; left and top place it inside the display area
  // (ScreenWidth x ScreenHeight), the rest of which is black.
  virtual void Present(const TBitmap& picture, int left, int top) = 0;
  // Nothing is on display any more.
  virtual void Clear() = 0;
};

enum TPlayState { psPlay, psPause, psResume, psStep, psStop, psEnd };

// Counters of the pictures of the current file, for measurements.
struct TPlayerStats {
  int64_t Presented = 0;  // pictures handed to the surface
  int64_t Late = 0;       // of those, shown more than a picture's length after their time
  int64_t Dropped = 0;    // decoded pictures skipped because their time had already passed
};

class TFFPlayer {
 public:
  // The dispatcher delivers OnPosition on the UI thread; it must outlive the player.
  explicit TFFPlayer(IDispatcher& dispatcher);
  // Stops (waiting for the threads); events still queued for this player are dropped when they arrive.
  ~TFFPlayer();
  TFFPlayer(const TFFPlayer&) = delete;
  TFFPlayer& operator=(const TFFPlayer&) = delete;

  // The media libraries are shared by every player of the process: once loaded for one, loaded for all.
  bool AVLibLoaded();
  // Checks the FFmpeg libraries and initialises SDL's audio part once for the process. False with LastErrMsg()
  // when the FFmpeg libraries are unusable; a machine without sound is not a failure (playback then runs on the
  // system clock).
  bool LoadAVLib(const std::string& dir);

  // Stops whatever this player was playing, then opens the file. On success OnFileOpen has been raised (before
  // Open returns) and playback has started (paused on its first picture when paused is true). On failure: false,
  // LastErrMsg() says why, and no event is raised. surface may be null (nothing is shown).
  bool Open(const std::string& file, IVideoSurface* surface, bool paused = false);
  // Closes the media. With wait it returns after every thread of the player has ended; without, the threads end
  // on their own and are joined by the next Open, Stop or the destructor. Harmless when nothing is open.
  void Stop(bool wait = true);
  // Pauses a playing player (psPause), resumes a paused one (psResume).
  void TogglePause();
  // Continues from that media time (microseconds from the start); the first picture shown is the one on display
  // at that time, and the first position reported is that time. A target beyond the duration goes to the end.
  // Also restarts a file that has reached its end. From the call on, no position or end of the place before
  // is reported any more.
  void Seek(int64_t us);

  // Media time of the picture on display (or of the sound heard, without video), microseconds.
  int64_t Position();
  // Microseconds; 0 when the media reports none or nothing is open.
  int64_t Duration();
  TPlayState State();

  // Display aspect of the picture: 0 the video's own, negative the display area's, positive that aspect.
  // May be changed at any time; the next picture shown follows it.
  std::atomic<float> AspectRatio{0.0f};
  // 0..128 (values outside are clamped when used); heard at once.
  std::atomic<int> AudioVolume{128};
  std::atomic<bool> Mute{false};
  // The display area, set through OnFileOpen's last two arguments; may also be changed while playing.
  std::atomic<int> ScreenWidth{0};
  std::atomic<int> ScreenHeight{0};

  // The picture on display at the video's own frame size, 24-bit RGB, copied into bmp. False, with bmp of width
  // 0, when no video picture is on display (nothing open, a file without video, after a stop).
  bool CurrentFrame(TBitmap& bmp);
  // Description of the opened file and its streams, lines ending "\r\n"; empty when nothing is open.
  std::string FileInfoText();
  std::string LastErrMsg();
  TPlayerStats Stats();

  // Detaches the events: no handler is called any more until new ones are set.
  void DetachEvents();

  // duration in microseconds (0 when unknown), the video frame size (-1, -1 without video); the handler sets
  // the display area size through the last two arguments (they arrive holding the current ScreenWidth/Height).
  std::function<void(int64_t duration, int width, int height, int& screenWidth, int& screenHeight)> OnFileOpen;
  // Media time in microseconds, raised about once per picture shown (a few times a second without video).
  std::function<void(int64_t position)> OnPosition;
  // Every stream has played to its end (State() is psEnd): raised once, after the last OnPosition, also when the
  // data ends before the duration the file's header promised. A seek afterwards plays on and may end again.
  std::function<void()> OnEnd;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace media
