// A progress bar drawn column by column from a one-pixel-wide image.
#pragma once

#include "bitmap.h"
#include "platform/windows.h"

class CCeProgressBar : public CCeBitmap {
 public:
  CCeProgressBar();
  ~CCeProgressBar() override;

  // Returns 1 when the image loaded, else 0.
  int Create(int left, int top, int right, int bottom, HDC drawDc, const BYTE* image,
             DWORD imageSize);
  // Draws the columns from the last one drawn up to the percentage; returns 1.
  int Update(HDC targetDc, int percentage);

  RECT rect;

  // Program-wide: the x of the next column to draw, shared by every bar, set to the bar's
  // left edge by the first Update ever.
  static LONG lastColumn;
  static int columnStarted;
};
