// Geometry of the crop frame in the effects editor: the frame and its eight handles, the rubber band that follows
// the mouse while the frame is moved or resized, the masks over the preview and the margins in percent.
// Plain logic without any window toolkit; every value is in pixels of the two 345 x 260 areas. The picture lies
// in both areas at the same rectangle (upright, in its own aspect, between bars): the frame, the masks and the
// margins are bounded by and measured against that rectangle, which the encoder crops in the same proportions.
#pragma once
#include <array>
#include <string>

#include "PictureGeometry.h"

namespace preview {

constexpr int kAreaWidth = media::kEditAreaWidth;    // W: width of the preview area and of the edit area
constexpr int kAreaHeight = media::kEditAreaHeight;  // H

struct TRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool operator==(const TRect& o) const {
    return Left == o.Left && Top == o.Top && Width == o.Width && Height == o.Height;
  }
  bool operator!=(const TRect& o) const { return !(*this == o); }
};

struct TPoint {
  int X = 0;
  int Y = 0;
};

// Which handle a point hits. None means the frame is moved; each other kind has its own sizing cursor.
enum class THandleKind {
  None,        // move (size-all cursor)
  DiagDown,    // top-left and bottom-right corners
  DiagUp,      // top-right and bottom-left corners
  Vertical,    // top and bottom middles
  Horizontal,  // left and right middles
};

// Centres of the eight handles of a frame of that size, in frame coordinates, in hit-test order:
// top-left, bottom-right, top-right, bottom-left, top middle, bottom middle, right middle, left middle.
std::array<TPoint, 8> HandleCentres(int width, int height);

// The 4 x 4 square of a handle centred at (cx, cy): cx - 2 <= x < cx + 2, cy - 2 <= y < cy + 2.
bool InHandle(int x, int y, const TPoint& centre);

// The first handle that (x, y) (frame coordinates) hits, in the order of HandleCentres; None for a move.
THandleKind HitTestHandles(int x, int y, int width, int height);

// One-axis resize step. c: mouse coordinate in frame coordinates; p: the press coordinate; f0, s: the frame's
// origin and size on that axis; lo..a: where the picture lies on that axis (the band stops there). Sets the band's
// origin r0 and size rs.
void ResizeStep(int c, int p, int f0, int s, int a, int& r0, int& rs, int lo = 0);

// The whole area: the picture's rectangle when nothing better is known.
constexpr TRect kWholeArea{0, 0, kAreaWidth, kAreaHeight};

// Where a picture of that display aspect (upright width / height; 0 or less: unknown) lies in the areas.
TRect PictureRectOf(double aspect);

// Thickness of the four masks over the preview for a frame.
struct TMasks {
  int Top = 0;
  int Left = 0;
  int Right = 0;
  int Bottom = 0;
};
// The masks lie inside the picture, between its edges and the frame's.
TMasks MasksOf(const TRect& frame, const TRect& picture = kWholeArea);

// Margins in percent of the picture (left and right of its width, top and bottom of its height), none negative.
struct TMargins {
  double Top = 0;
  double Left = 0;
  double Right = 0;
  double Bottom = 0;
};
TMargins MarginsOf(const TRect& frame, const TRect& picture = kWholeArea);

// The general decimal text of a value (at most 15 significant digits, no trailing zeros), in C notation.
std::string DecimalText(double v);
// The text shown in a margin field after a drag: the first four characters of DecimalText (cut, not rounded).
std::string MarginText(double v);
// The shortest decimal text that reads back as exactly the same value: what a stored margin shows.
std::string FullDecimalText(double v);
// Reads a whole decimal text (C notation, whatever the locale); false when it is not a number.
bool ParseDecimal(const std::string& text, double& value);

// The frame for a stored crop (percentages of the picture), truncated to whole pixels.
TRect FrameOfStoredCrop(double top, double left, double right, double bottom, const TRect& picture = kWholeArea);

// Where the watermark sample's top-left corner goes in the edit area: the position fields (whole percent) taken
// inside the crop frame.
TPoint PlaceSample(int topPercent, int leftPercent, const TRect& frame);

// The mouse work on the crop frame: press, move and release, with the rubber band and the drag state.
// The frame's own coordinates (Left, Top) are in the edit area; mouse positions are in frame coordinates.
class TCropDrag {
 public:
  TRect Bounds = kWholeArea;                   // the picture: the band stays inside it
  TRect Frame = kWholeArea;                    // F
  TRect Band;                                  // R, the rubber band, in edit-area coordinates
  bool BandVisible = false;
  bool PressedOnce = false;
  bool Resizing = false;
  TPoint PressPoint;
  THandleKind Handle = THandleKind::None;  // the handle that was pressed
  THandleKind Cursor = THandleKind::None;  // the frame's cursor, from the last hit test

  // A press; only the left button starts a drag.
  void Press(int x, int y, bool leftButton);
  // A movement over the frame (or while it holds the mouse); leftHeld: the left button is down.
  void Move(int x, int y, bool leftHeld);
  // A release of any button: the frame takes the band's place, the band is hidden.
  void Release();
  // The frame covers the whole picture again; the drag state is left as it is.
  void ResetFrame() { Frame = Bounds; }

 private:
  void ResizeVertical(int y);
  void ResizeHorizontal(int x);
};

}  // namespace preview
