#pragma once
// How a PDF page is placed on the printable area of the paper.

enum class TPDFPrintScalingMode : long long { PageScaleNone = 0, PageScaleToFit = 1, PageScaleDownToFit = 2 };

struct TPagePlacement {
  bool Rotate = false;  // turn the page by 90 degrees onto the paper
  double Scale = 1.0;   // applied after rotation
  double OffsetX = 0;   // top-left of the placed page inside the printable area, in points
  double OffsetY = 0;
};

// Places a page of `pageWidth` x `pageHeight` points on a printable area of `areaWidth` x
// `areaHeight` points. With `autoRotate`, a landscape page on a portrait area (or the other
// way) is rotated. ScaleDownToFit shrinks a page that does not fit and never enlarges one;
// ScaleToFit does both; None keeps the size. The placed page is centred in the area.
TPagePlacement PlacePageOnPaper(double pageWidth, double pageHeight, double areaWidth, double areaHeight,
                                TPDFPrintScalingMode mode, bool autoRotate);
