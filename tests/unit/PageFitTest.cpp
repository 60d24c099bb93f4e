/*
 * Checks PlacePageOnPaper, which takes a page's size, the printable area's size, a scaling mode
 * and whether auto-rotation is on. It returns whether to turn the page, its scale and its offsets
 * within the area.
 */
#include "platform/PageFit.h"

#include <gtest/gtest.h>

namespace {

constexpr double kA4W = 595, kA4H = 842;  // portrait A4 in points

}  // namespace

TEST(PageFitTest, PlacesPagesScaledDownRotatedAndCentred) {
  struct Case {
    const char* Name;
    double PageW, PageH, AreaW, AreaH;
    TPDFPrintScalingMode Mode;
    bool AutoRotate;
    TPagePlacement Expected;
  };
  using M = TPDFPrintScalingMode;
  // Worked cases: a 1000x100 page in a 500x400 area scales by 0.5 to 500x50, so OffsetY is (400 -
  // 50) / 2 = 175. Under PageScaleDownToFit a 100x200 page in 500x1000 stays at scale 1, centred
  // at (200, 400). PageScaleNone leaves a 1000x1000 page at scale 1, so its offsets are -250.
  const Case cases[] = {
      {"same size", kA4W, kA4H, kA4W, kA4H, M::PageScaleDownToFit, true, {false, 1, 0, 0}},
      {"landscape on portrait is rotated", kA4H, kA4W, kA4W, kA4H, M::PageScaleDownToFit, true, {true, 1, 0, 0}},
      {"portrait on landscape is rotated", kA4W, kA4H, kA4H, kA4W, M::PageScaleDownToFit, true, {true, 1, 0, 0}},
      {"no rotation without auto-rotate", kA4H, kA4W, kA4W, kA4H, M::PageScaleDownToFit, false,
       {false, kA4W / kA4H, 0, (kA4H - kA4W * kA4W / kA4H) / 2}},
      {"oversized is scaled down", 2 * kA4W, 2 * kA4H, kA4W, kA4H, M::PageScaleDownToFit, true, {false, 0.5, 0, 0}},
      {"small is never scaled up, only centred", 100, 200, 500, 1000, M::PageScaleDownToFit, true, {false, 1, 200, 400}},
      {"scale to fit enlarges", 100, 200, 500, 1000, M::PageScaleToFit, true, {false, 5, 0, 0}},
      {"none keeps an oversized page, centred", 1000, 1000, 500, 500, M::PageScaleNone, true, {false, 1, -250, -250}},
      {"wide page limited by width", 1000, 100, 500, 400, M::PageScaleDownToFit, true, {false, 0.5, 0, 175}},
      {"rotated oversized landscape", 1684, 1190, kA4W, kA4H, M::PageScaleDownToFit, true,
       {true, 0.5, (kA4W - 595) / 2, (kA4H - 842) / 2}},
      {"square page is not rotated", 300, 300, kA4W, kA4H, M::PageScaleDownToFit, true,
       {false, 1, (kA4W - 300) / 2, (kA4H - 300) / 2}},
      {"empty page keeps its size", 0, 0, kA4W, kA4H, M::PageScaleDownToFit, true, {false, 1, kA4W / 2, kA4H / 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TPagePlacement p = PlacePageOnPaper(c.PageW, c.PageH, c.AreaW, c.AreaH, c.Mode, c.AutoRotate);
    EXPECT_EQ(p.Rotate, c.Expected.Rotate);
    EXPECT_DOUBLE_EQ(p.Scale, c.Expected.Scale);
    // An absolute tolerance is used because many expected offsets are 0, where a relative
    // comparison would allow no slack at all.
    EXPECT_NEAR(p.OffsetX, c.Expected.OffsetX, 1e-9);
    EXPECT_NEAR(p.OffsetY, c.Expected.OffsetY, 1e-9);
  }
}
