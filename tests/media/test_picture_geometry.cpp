// Where the picture goes: display size, crop in percent of the displayed picture, keep inside the frame (bars only
// where the format needs the exact size), stretch, and a level's box.
#include <gtest/gtest.h>

#include <string>

#include "PictureGeometry.h"

using media::ComputeGeometry;
using media::TGeometry;
using media::TGeometryIn;
using media::TZoom;

namespace {

// One table line: the input and the whole geometry expected from it. The name goes into the
// failure trace.
struct Row {
  const char* name;
  TGeometryIn in;
  // The frame includes any bars, the scaled picture lies inside it, and the pads are the bars to
  // its left and above it. The last pair is the shape of one pixel.
  int frameW, frameH, scaleW, scaleH, padX, padY, sarNum, sarDen;
  // Counted in source pixels after the turn but before scaling, so a 1280x720 clip turned by 90
  // expects 720x1280 here.
  int cropX, cropY, cropW, cropH;
};

// Zero frame sides ask for no particular size, and aspect 0 keeps the picture's own shape. Fields
// not set here keep their defaults until a test changes them.
TGeometryIn In(int w, int h, int fw, int fh, TZoom zoom, bool fixed = false, double aspect = 0, int rot = 0) {
  TGeometryIn g;
  g.Width = w;
  g.Height = h;
  g.FrameWidth = fw;
  g.FrameHeight = fh;
  g.Zoom = zoom;
  g.FixedFrame = fixed;
  g.Aspect = aspect;
  g.Rotation = rot;
  return g;
}

}  // namespace

TEST(PictureGeometry, Table) {
  TGeometryIn crop = In(320, 240, 1024, 576, TZoom::Keep);
  // Percent, not pixels: 10% of 240 removes 24 rows. The remaining 320x216 grows by 576/216 to
  // 853.3 wide, and the even 854 is expected.
  crop.CropTop = 10;
  TGeometryIn anamorphic = In(720, 576, 0, 0, TZoom::Keep);
  // 720 x 16/11 is about 1047, and the expected width is the even 1046.
  anamorphic.SarNum = 16;
  anamorphic.SarDen = 11;  // 16:9 PAL DVD
  TGeometryIn boxed = In(2560, 1440, 0, 0, TZoom::Keep);
  boxed.MaxWidth = 1280;
  boxed.MaxHeight = 720;
  // The box limits the long and the short side, so it turns with the picture: 720x1280 fits
  // unshrunk.
  TGeometryIn portraitBoxed = In(1280, 720, 0, 0, TZoom::Keep, false, 0, 90);
  portraitBoxed.MaxWidth = 1280;
  portraitBoxed.MaxHeight = 720;
  // In the first bars row, 4:3 over 720x576 gives pixels of 16:15. A 16:9 picture then fills 576 x
  // (4/3) / (16/9) = 432 rows, leaving 72 above and 72 below.
  const Row rows[] = {
      {"4:3 into 1024x576 keeps its shape, no bars", In(320, 240, 1024, 576, TZoom::Keep), 768, 576, 768, 576, 0, 0, 1,
       1, 0, 0, 320, 240},
      {"portrait clip turned by 90", In(1280, 720, 1024, 576, TZoom::Keep, false, 0, 90), 324, 576, 324, 576, 0, 0, 1,
       1, 0, 0, 720, 1280},
      {"16:9 into a 4:3 DVD frame gets bars", In(1280, 720, 720, 576, TZoom::Keep, true, 4.0 / 3), 720, 576, 720, 432,
       0, 72, 16, 15, 0, 0, 1280, 720},
      {"4:3 into a 16:9 DVD frame gets side bars", In(640, 480, 720, 576, TZoom::Keep, true, 16.0 / 9), 720, 576, 540,
       576, 90, 0, 64, 45, 0, 0, 640, 480},
      {"stretch fills the frame and keeps the shape by its sample aspect", In(1280, 720, 720, 576, TZoom::Stretch),
       720, 576, 720, 576, 0, 0, 64, 45, 0, 0, 1280, 720},
      {"stretch with an aspect", In(1280, 720, 720, 576, TZoom::Stretch, false, 4.0 / 3), 720, 576, 720, 576, 0, 0,
       16, 15, 0, 0, 1280, 720},
      {"10% top crop of the source, not of the frame", crop, 854, 576, 854, 576, 0, 0, 1, 1, 0, 24, 320, 216},
      {"anamorphic source at its own size", anamorphic, 1046, 576, 1046, 576, 0, 0, 1, 1, 0, 0, 720, 576},
      {"2560x1440 into a 720p box", boxed, 1280, 720, 1280, 720, 0, 0, 1, 1, 0, 0, 2560, 1440},
      {"portrait into a 720p box stands upright", portraitBoxed, 720, 1280, 720, 1280, 0, 0, 1, 1, 0, 0, 720, 1280},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TGeometry g = ComputeGeometry(r.in);
    // An invalid result ends the whole test here, while a wrong number below still lets the other
    // rows run.
    ASSERT_TRUE(g.Valid);
    EXPECT_EQ(g.FrameW, r.frameW);
    EXPECT_EQ(g.FrameH, r.frameH);
    EXPECT_EQ(g.ScaleW, r.scaleW);
    EXPECT_EQ(g.ScaleH, r.scaleH);
    EXPECT_EQ(g.PadX, r.padX);
    EXPECT_EQ(g.PadY, r.padY);
    EXPECT_EQ(g.SarNum, r.sarNum);
    EXPECT_EQ(g.SarDen, r.sarDen);
    EXPECT_EQ(g.CropX, r.cropX);
    EXPECT_EQ(g.CropY, r.cropY);
    EXPECT_EQ(g.CropW, r.cropW);
    EXPECT_EQ(g.CropH, r.cropH);
  }
}

TEST(PictureGeometry, NoPictureIsInvalid) { EXPECT_FALSE(ComputeGeometry(In(0, 0, 640, 480, TZoom::Keep)).Valid); }

// A codec's coarse grid: the size on it nearest the picture's shape, within the limit.
TEST(PictureGeometry, AlignedSizeKeepsTheShapeOnTheGrid) {
  int w = 0, h = 0;
  // 180 is 11.25 cells of 16, so the height drops to 11 cells, 176.
  media::AlignedSize(320, 180, 320, 240, 16, 16, &w, &h);
  EXPECT_EQ(std::to_string(w) + "x" + std::to_string(h), "320x176");
  // Both sides may give way: 348x196 is 1.776, closer to 16:9 than 352x196 at 1.796.
  media::AlignedSize(352, 198, 352, 288, 4, 4, &w, &h);
  EXPECT_EQ(std::to_string(w) + "x" + std::to_string(h), "348x196");
  // Zero limits mean no limit, and a size already on the grid is kept.
  media::AlignedSize(1280, 720, 0, 0, 16, 16, &w, &h);
  EXPECT_EQ(std::to_string(w) + "x" + std::to_string(h), "1280x720");
}

TEST(PictureGeometry, H264LevelLimits) {
  media::TH264Level l31, l41;
  ASSERT_TRUE(media::H264LevelLimits(3.1, &l31));
  ASSERT_TRUE(media::H264LevelLimits(4.1, &l41));
  // There is no level 3.3. The checks below still use l31, so a failed lookup must leave its
  // values alone.
  EXPECT_FALSE(media::H264LevelLimits(3.3, &l31));
  // The rate is the level's macroblocks per second over those in a frame: 108000 / (64 x 36) =
  // 46.875.
  EXPECT_NEAR(media::H264LevelMaxRate(l31, 1024, 576), 46.875, 1e-9);
  EXPECT_NEAR(media::H264LevelMaxRate(l31, 1280, 720), 30.0, 1e-9);
  EXPECT_NEAR(media::H264LevelMaxRate(l41, 1280, 720), 60.0, 1e-9);  // room for 68, players take 60
  // 1080 rows round up to 68 macroblocks, so 245760 / (120 x 68) gives about 30.1.
  EXPECT_LT(media::H264LevelMaxRate(l41, 1920, 1080), 31.0);
  // An upright frame has as many macroblocks as the same frame lying down.
  EXPECT_TRUE(media::H264LevelTakesFrame(l31, 576, 1024));
  EXPECT_FALSE(media::H264LevelTakesFrame(l31, 1920, 1080));
}

TEST(PictureGeometry, DiscFramesAndTheirAspects) {
  // The result is a set of flags, and 0 means the size is no disc frame. The first argument
  // matters too: 720x576 has both aspects with true and none with false.
  EXPECT_EQ(media::DiscFrameAspects(true, 720, 576), media::kDisc4x3 | media::kDisc16x9);
  EXPECT_EQ(media::DiscFrameAspects(true, 352, 288), media::kDisc4x3);
  EXPECT_EQ(media::DiscFrameAspects(true, 480, 480), media::kDisc4x3 | media::kDisc16x9);
  EXPECT_EQ(media::DiscFrameAspects(false, 352, 240), media::kDisc4x3);
  EXPECT_EQ(media::DiscFrameAspects(false, 720, 576), 0);
  EXPECT_EQ(media::DiscFrameAspects(true, 640, 480), 0);
}
