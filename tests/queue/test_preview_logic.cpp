// The effects editor's crop geometry and the players' trim and seek arithmetic, without any widget.
#include <gtest/gtest.h>

#include "CropGeometry.h"
#include "EntyMediaInfo.h"
#include "TrimLogic.h"

using namespace preview;

namespace {

// ---- handles and hit test ----

struct HitCase {
  int x, y;
  THandleKind kind;
};

TEST(CropHitTest, HandleSquaresInOrder) {
  // A 100 x 80 frame: r = (2, 2)-(98, 78), middles at x 50 and y 40.
  const HitCase cases[] = {
      {2, 2, THandleKind::DiagDown},    {0, 0, THandleKind::DiagDown},   {3, 3, THandleKind::DiagDown},
      {4, 2, THandleKind::None},        {97, 77, THandleKind::DiagDown}, {99, 79, THandleKind::DiagDown},
      {98, 2, THandleKind::DiagUp},     {1, 79, THandleKind::DiagUp},    {50, 1, THandleKind::Vertical},
      {48, 79, THandleKind::Vertical},  {99, 40, THandleKind::Horizontal}, {0, 38, THandleKind::Horizontal},
      {50, 40, THandleKind::None},      {51, 4, THandleKind::None},      {100, 80, THandleKind::None},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HitTestHandles(c.x, c.y, 100, 80), c.kind) << "at " << c.x << "," << c.y;
}

TEST(CropHitTest, OverlappingHandlesFirstWins) {
  // On a 6 x 6 frame the corner squares overlap: top-left is tested before the others.
  EXPECT_EQ(HitTestHandles(3, 3, 6, 6), THandleKind::DiagDown);
  EXPECT_EQ(HitTestHandles(4, 1, 6, 6), THandleKind::DiagUp);
  const auto c = HandleCentres(345, 260);
  EXPECT_EQ(c[4].X, 172);  // 2 + (343 - 2) div 2
  EXPECT_EQ(c[6].Y, 130);
}

// ---- one-axis resize step ----

struct StepCase {
  int c, p;
  int r0, rs;
};

TEST(CropResizeStep, TableOfNearAndFarEdges) {
  // Frame origin 10, size 200, area 260.
  const StepCase cases[] = {
      // near edge (press 3 < 196)
      {-20, 3, 0, 208},    // clamped at the area's border, far edge stays at 10 + 200 - 2
      {1, 3, 11, 197},
      {50, 3, 60, 148},
      {198, 3, 208, 0},    // turned over past the far edge
      {230, 3, 208, 32},
      // far edge (press 199 >= 196)
      {-20, 199, -8, 20},  // turned over past the near edge
      {1, 199, 13, 1},
      {100, 199, 12, 98},
      {240, 199, 12, 238},
      {300, 199, 12, 248},  // c lowered to 260 - 10
  };
  for (const auto& t : cases) {
    int r0 = -999, rs = -999;
    ResizeStep(t.c, t.p, 10, 200, 260, r0, rs);
    EXPECT_EQ(r0, t.r0) << "c=" << t.c << " p=" << t.p;
    EXPECT_EQ(rs, t.rs) << "c=" << t.c << " p=" << t.p;
  }
}

// ---- drags ----

TEST(CropDrag, ResizeThenMoveClampsTheBand) {
  TCropDrag d;
  d.Move(10, 10, false);  // before the first press nothing happens
  EXPECT_FALSE(d.PressedOnce);

  d.Press(343, 258, true);  // bottom-right corner
  EXPECT_TRUE(d.Resizing);
  EXPECT_EQ(d.Handle, THandleKind::DiagDown);
  EXPECT_EQ(d.Band, (TRect{2, 2, 341, 256}));
  EXPECT_FALSE(d.BandVisible);
  d.Move(300, 200, true);
  EXPECT_TRUE(d.BandVisible);
  EXPECT_EQ(d.Band, (TRect{2, 2, 298, 198}));
  d.Release();
  EXPECT_FALSE(d.Resizing);
  EXPECT_FALSE(d.BandVisible);
  EXPECT_EQ(d.Frame, (TRect{0, 0, 302, 202}));
  const TMasks m = MasksOf(d.Frame);
  EXPECT_EQ(m.Right, 43);
  EXPECT_EQ(m.Bottom, 58);

  // Moving to the top-left corner: the band stops at the border, the frame lies 2 pixels beyond it.
  d.Press(100, 100, true);
  EXPECT_FALSE(d.Resizing);
  d.Move(60, 50, true);
  EXPECT_EQ(d.Band.Left, 0);
  EXPECT_EQ(d.Band.Top, 0);
  d.Release();
  EXPECT_EQ(d.Frame, (TRect{-2, -2, 302, 202}));
  TMargins g = MarginsOf(d.Frame);
  EXPECT_EQ(g.Top, 0);
  EXPECT_EQ(g.Left, 0);
  EXPECT_EQ(MasksOf(d.Frame).Left, 0);
  EXPECT_EQ(MarginText(g.Right), "13.0");   // 45 px of 345
  EXPECT_EQ(MarginText(g.Bottom), "23.0");  // 60 px of 260

  // And to the bottom-right corner.
  d.Press(100, 100, true);
  d.Move(300, 300, true);
  EXPECT_EQ(d.Band.Left, 345 - 298);
  EXPECT_EQ(d.Band.Top, 260 - 198);
  d.Release();
  EXPECT_EQ(d.Frame, (TRect{45, 60, 302, 202}));
  EXPECT_EQ(MasksOf(d.Frame).Right, 0);
  EXPECT_EQ(MarginsOf(d.Frame).Bottom, 0);
}

TEST(CropDrag, HandlePastTheOppositeEdgeTurnsOver) {
  TCropDrag d;
  d.Press(172, 2, true);  // top middle
  EXPECT_EQ(d.Handle, THandleKind::Vertical);
  d.Move(172, 300, true);
  EXPECT_EQ(d.Band, (TRect{2, 258, 341, 42}));
  d.Release();
  EXPECT_EQ(d.Frame, (TRect{0, 256, 345, 46}));
}

TEST(CropDrag, SideHandleResizesOneAxisOnly) {
  TCropDrag d;
  d.Press(2, 130, true);  // left middle
  EXPECT_EQ(d.Handle, THandleKind::Horizontal);
  d.Move(-30, 50, true);
  EXPECT_EQ(d.Band, (TRect{0, 2, 343, 256}));
  d.Release();
  EXPECT_EQ(d.Frame, (TRect{-2, 0, 347, 260}));
}

TEST(CropDrag, ClickWithoutMovementAndOtherButtons) {
  TCropDrag d;
  d.Press(343, 258, true);  // a handle, but no movement
  d.Release();
  EXPECT_EQ(d.Frame, (TRect{0, 0, 345, 260}));

  TCropDrag r;
  r.Press(100, 100, false);  // right button: no drag
  EXPECT_TRUE(r.PressedOnce);
  EXPECT_FALSE(r.Resizing);
  r.Move(2, 2, false);  // from now on the cursor follows the handles
  EXPECT_EQ(r.Cursor, THandleKind::DiagDown);
  EXPECT_FALSE(r.BandVisible);
  r.Release();
  EXPECT_EQ(r.Frame, (TRect{0, 0, 345, 260}));
}

// ---- margins, stored crops, the sample ----

TEST(CropMargins, TextIsCutNotRounded) {
  struct {
    double v;
    const char* text;
  } cases[] = {{32 * 100.0 / 260, "12.3"}, {100.0 / 345, "0.28"}, {20 * 100.0 / 260, "7.69"},
               {100, "100"},               {0, "0"},            {50, "50"},
               {14.9999, "14.9"}};
  for (const auto& c : cases) EXPECT_EQ(MarginText(c.v), c.text) << c.v;
  EXPECT_EQ(DecimalText(32 * 100.0 / 260), "12.3076923076923");
}

TEST(CropMargins, DecimalTextsReadBack) {
  for (double v : {12.3, 0.28, 7.69, 100.0, 0.0, 1.0 / 3}) {
    double back = -1;
    ASSERT_TRUE(ParseDecimal(FullDecimalText(v), back));
    EXPECT_EQ(back, v);
  }
  double x = 0;
  EXPECT_FALSE(ParseDecimal("0%", x));
  EXPECT_FALSE(ParseDecimal("", x));
  EXPECT_TRUE(ParseDecimal("12.5", x));
  EXPECT_EQ(x, 12.5);
}

TEST(CropMargins, StoredCropGivesWholePixels) {
  EXPECT_EQ(FrameOfStoredCrop(12.3, 0.28, 14.4, 7.69), (TRect{0, 31, 295, 209}));
  EXPECT_EQ(FrameOfStoredCrop(0, 0, 0, 0), (TRect{0, 0, 345, 260}));
  EXPECT_EQ(FrameOfStoredCrop(10, 10, 10, 10), (TRect{34, 26, 276, 208}));
}

// A 16:9 picture lies between bars: the frame cannot leave it, and masks and margins are of the picture alone.
TEST(CropOnThePicture, FrameMasksAndMarginsStayOnAWidePicture) {
  const TRect pic = PictureRectOf(16.0 / 9);
  EXPECT_EQ(pic, (TRect{0, 33, 344, 194}));
  EXPECT_EQ(PictureRectOf(9.0 / 16), (TRect{99, 0, 146, 260}));
  EXPECT_EQ(PictureRectOf(0), kWholeArea);  // no picture known: the whole area

  TCropDrag d;
  d.Bounds = pic;
  d.ResetFrame();
  EXPECT_EQ(d.Frame, pic);
  d.Press(172, 2, true);  // top middle, dragged far above the picture: it stops at the picture's top
  d.Move(172, -80, true);
  EXPECT_EQ(d.Band.Top, 33);
  d.Release();
  EXPECT_EQ(d.Frame.Top, 31);  // 2 pixels beyond the band, as at the area's border
  EXPECT_EQ(MasksOf(d.Frame, pic).Top, 0);
  d.Press(172, 2, true);  // and into the picture (mouse positions are in frame coordinates)
  d.Move(172, 21, true);
  d.Release();
  EXPECT_EQ(d.Frame.Top, 50);
  const TMasks m = MasksOf(d.Frame, pic);
  EXPECT_EQ(m.Top, 17);
  EXPECT_EQ(m.Bottom, 0);  // the bottom bar is no margin
  const TMargins g = MarginsOf(d.Frame, pic);
  EXPECT_EQ(MarginText(g.Top), "8.76");  // 17 of 194 rows
  EXPECT_EQ(g.Bottom, 0);

  // Moving the frame stops at the picture's edges, not at the area's.
  d.Press(100, 60, true);
  d.Move(100, 400, true);
  EXPECT_EQ(d.Band.Top + d.Band.Height, 33 + 194);
  d.Release();
  // A stored crop comes back on the picture.
  EXPECT_EQ(FrameOfStoredCrop(10, 10, 10, 10, pic), (TRect{34, 33 + 19, 275, 155}));
}

TEST(CropMargins, SamplePlacedInsideTheFrame) {
  const TPoint p = PlaceSample(50, 10, TRect{20, 30, 200, 100});
  EXPECT_EQ(p.Y, 80);
  EXPECT_EQ(p.X, 40);
  const TPoint q = PlaceSample(0, 0, TRect{0, 0, 345, 260});
  EXPECT_EQ(q.X, 0);
  EXPECT_EQ(q.Y, 0);
  const TPoint r = PlaceSample(100, 33, TRect{0, 0, 345, 260});
  EXPECT_EQ(r.Y, 260);
  EXPECT_EQ(r.X, 113);  // trunc(0.33 * 345) = trunc(113.85)
}

// ---- time texts and the seek bar ----

TEST(TrimArithmetic, TimeTexts) {
  EXPECT_EQ(TimeText(0), "00:00:00");
  EXPECT_EQ(TimeText(3723999999LL), "01:02:03");
  EXPECT_EQ(TimeText(360000LL * 1000000), "100:00:0");  // 100 hours, cut to 8 characters
}

TEST(TrimArithmetic, BarStepsAndMediaTime) {
  EXPECT_EQ(SeekTarget(10000000, 112, 224), 5000000);
  EXPECT_EQ(SeekTarget(7, 1, 3), 3);  // rounded up
  EXPECT_EQ(SeekTarget(7, 1, 0), 0);
  EXPECT_EQ(BarPosition(5000000, 224, 10000000), 112);
  EXPECT_EQ(BarPosition(9999999, 224, 10000000), 223);
  // Two hours on 717 steps: a step is about 10 s, with 64-bit arithmetic throughout.
  const int64_t twoHours = 7200LL * 1000000;
  EXPECT_EQ(SeekTarget(twoHours, 1, 717), 10041842);
  EXPECT_EQ(BarPosition(twoHours, 717, twoHours), 717);
  EXPECT_EQ(ThumbTime(1, 3, 10), 3);
  EXPECT_EQ(ThumbTime(2, 3, 10), 7);  // rounded, not truncated
  EXPECT_EQ(ThumbTime(5, 0, 10), 0);
  EXPECT_EQ(ThumbTime(717, 717, 6000000), 6000000);
}

TEST(TrimArithmetic, ASeekTargetLandsOnItsOwnBarStep) {
  // The position reported for a seek is its target: the thumb must stay on the step the user chose.
  for (int64_t duration : {6000000LL, 60000000LL, 999999LL, 7200LL * 1000000})
    for (int maximum : {224, 717})
      for (int step = 0; step <= maximum; ++step)
        ASSERT_EQ(BarPosition(SeekTarget(duration, step, maximum), maximum, duration), step)
            << duration << " " << maximum << " " << step;
  EXPECT_FALSE(ReachesEnd(5999999, 6000000));
  EXPECT_TRUE(ReachesEnd(6000000, 6000000));
  EXPECT_FALSE(ReachesEnd(500000, 0));  // an unknown duration never ends by position
}

// ---- trim points and the duration effect ----

TEST(TrimPoints, SetApplyReset) {
  profiles::TMediaInfo item;
  TTrim t;
  t.SetEnd(item, 3000000, 100);  // only an end: the trim runs from the start
  ASSERT_TRUE(item.DurationEft);
  EXPECT_FALSE(item.DurationEft->Enabled);
  EXPECT_EQ(item.DurationEft->SelEnd, 100);
  EXPECT_EQ(item.DurationEft->StartTime, 0);
  EXPECT_TRUE(t.CanApply());
  EXPECT_TRUE(item.HasEffects());

  t.SetBegin(item, 3000000, 100);  // begin at the end: nothing to apply
  EXPECT_FALSE(t.CanApply());
  t.SetBegin(item, 1000000, 33);
  ASSERT_TRUE(t.CanApply());
  t.Apply(item);
  EXPECT_TRUE(item.DurationEft->Enabled);
  EXPECT_EQ(item.DurationEft->StartTime, 1000000);
  EXPECT_EQ(item.DurationEft->Duration, 2000000);
  EXPECT_EQ(item.DurationEft->SelStart, 33);

  TTrim loaded;
  loaded.Load(*item.DurationEft);
  EXPECT_EQ(loaded.Begin, 1000000);
  EXPECT_EQ(loaded.End, 3000000);

  t.Reset(item);
  EXPECT_FALSE(item.DurationEft);
  EXPECT_EQ(t.Begin, 0);
  EXPECT_EQ(t.End, 0);
}

}  // namespace
