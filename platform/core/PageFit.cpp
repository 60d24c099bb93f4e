#include "platform/PageFit.h"

#include <algorithm>

TPagePlacement PlacePageOnPaper(double pageWidth, double pageHeight, double areaWidth, double areaHeight,
                                TPDFPrintScalingMode mode, bool autoRotate) {
  TPagePlacement placement;
  const bool landscapePage = pageWidth > pageHeight;
  const bool portraitPage = pageWidth < pageHeight;
  const bool landscapeArea = areaWidth > areaHeight;
  const bool portraitArea = areaWidth < areaHeight;
  // A square page or square paper has no orientation to match.
  placement.Rotate = autoRotate && ((landscapePage && portraitArea) || (portraitPage && landscapeArea));

  const double width = placement.Rotate ? pageHeight : pageWidth;
  const double height = placement.Rotate ? pageWidth : pageHeight;
  // Degenerate sizes (an empty page, no printable area) keep the page at its own size rather
  // than dividing by zero or collapsing it.
  if (width > 0 && height > 0 && areaWidth > 0 && areaHeight > 0) {
    const double fit = std::min(areaWidth / width, areaHeight / height);
    if (mode == TPDFPrintScalingMode::PageScaleToFit)
      placement.Scale = fit;
    else if (mode == TPDFPrintScalingMode::PageScaleDownToFit)
      placement.Scale = std::min(1.0, fit);
  }
  placement.OffsetX = (areaWidth - width * placement.Scale) / 2;
  placement.OffsetY = (areaHeight - height * placement.Scale) / 2;
  return placement;
}
