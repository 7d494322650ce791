// Where the picture of a conversion goes: from the source as it is displayed (stored size, sample aspect and
// rotation applied), through the crop, into the output frame. Plain arithmetic, no FFmpeg and no Qt, so the encoder,
// the option builder and the editor agree on one rule.
#pragma once

namespace media {

enum class TZoom { Stretch, Keep };

struct TGeometryIn {
  int Width = 0, Height = 0;       // stored picture
  int SarNum = 1, SarDen = 1;      // stored sample aspect (0 or less: square)
  int Rotation = 0;                // clockwise degrees to turn upright: 0, 90, 180, 270
  // Crop margins in percent of the picture as displayed (0..100).
  double CropTop = 0, CropBottom = 0, CropLeft = 0, CropRight = 0;
  int FrameWidth = 0, FrameHeight = 0;  // asked-for frame; 0: the cropped picture's display size
  double Aspect = 0;               // asked-for display aspect of the frame (width / height); 0: none
  TZoom Zoom = TZoom::Stretch;
  bool FixedFrame = false;         // the format takes only the exact frame size: keep puts bars around the picture
  int MaxWidth = 0, MaxHeight = 0; // a box (either orientation) the frame must fit in; 0: none
  int AlignW = 2, AlignH = 2;      // what the pixel format's chroma and the codec need
};

struct TGeometry {
  int UprightWidth = 0, UprightHeight = 0;  // the stored picture turned upright
  int CropX = 0, CropY = 0, CropW = 0, CropH = 0;  // in upright stored pixels
  int ScaleW = 0, ScaleH = 0;      // the cropped picture after scaling
  int FrameW = 0, FrameH = 0;      // the output frame
  int PadX = 0, PadY = 0;          // where the scaled picture sits in the frame
  int SarNum = 1, SarDen = 1;      // output sample aspect
  bool Valid = false;
};

TGeometry ComputeGeometry(const TGeometryIn& in);

// The largest size on the alignment grid within maxW x maxH (0: no limit) whose shape is closest to w / h,
// for a picture of about w x h.
void AlignedSize(double w, double h, int maxW, int maxH, int alignW, int alignH, int* outW, int* outH);

// What an H.264 level allows: macroblocks per second and per frame, and the usual frame box of its players.
struct TH264Level {
  double Level = 0;
  int MaxMbps = 0, MaxFs = 0;
  int BoxW = 0, BoxH = 0;
};
// False for a level that is not in the standard's table.
bool H264LevelLimits(double level, TH264Level* out);
// The frame's macroblocks within the level's per-frame limit (also its side limit, sqrt(8 * MaxFs)).
bool H264LevelTakesFrame(const TH264Level& lv, int width, int height);
// The highest picture rate the level allows at that frame size, at most 60.
double H264LevelMaxRate(const TH264Level& lv, int width, int height);

// The display aspects a disc format allows for its frame: bit 1 for 4:3, bit 2 for 16:9; 0 when the frame is
// not one of the format's. mpeg2 false: MPEG-1 (VCD).
enum { kDisc4x3 = 1, kDisc16x9 = 2 };
int DiscFrameAspects(bool mpeg2, int width, int height);

// The display size of a stored picture (upright, square pixels), e.g. 720x1280 for a 1280x720 clip turned by 90.
void DisplaySize(int width, int height, int sarNum, int sarDen, int rotation, int* dw, int* dh);

// ---- The picture as the editor and the players show it ----
// The editor, both players and the watermark drawing take the picture upright and with its own display aspect,
// fitted into a display area; crop margins and watermark positions are percentages of that rectangle.

// The effects editor's areas: the picture is fitted into this size there.
constexpr int kEditAreaWidth = 345;
constexpr int kEditAreaHeight = 260;

struct TPictureRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
};

// The largest rectangle of that display aspect (width / height) that fits the area, with even sides (at least 2),
// centred. An aspect of 0 or less fills the area.
TPictureRect FitPicture(double aspect, int areaWidth, int areaHeight);

// What a crop in percent keeps of a picture rectangle, in its pixels truncated (the editor's frame for a stored crop).
TPictureRect CropKept(const TPictureRect& picture, double top, double left, double right, double bottom);

// Where the editor shows the part of a picture that a crop keeps: the picture fitted into the edit area, cropped.
// The watermark drawing scales its text from this rectangle to the output's picture.
TPictureRect EditorKept(double aspect, double top, double left, double right, double bottom);

}  // namespace media
