// A two-image button that draws itself into a DC it is given and tests pen positions.
#pragma once

#include "bitmap.h"
#include "platform/windows.h"

// HitTest modes.
enum { HIT_PRESS = 0, HIT_RELEASE = 1, HIT_LEAVE = 2 };

class CCeButton {
 public:
  CCeButton();
  virtual ~CCeButton();

  // Loads both images (failures ignored), draws the normal one at the rectangle; returns 1.
  int Create(int left, int top, int right, int bottom, HDC drawDc, const BYTE* normalImage,
             DWORD normalSize, const BYTE* pressedImage, DWORD pressedSize);
  void DrawPressed();
  // Draws the normal image.
  void OnLButtonUp();
  // HIT_PRESS / HIT_RELEASE: 1 when strictly inside (drawing the pressed / normal image).
  // HIT_LEAVE: 1 when outside, edges counting as inside (drawing the normal image).
  int HitTest(int x, int y, int mode);

  HDC targetDc;
  RECT rect;
  CCeBitmap* images;  // [0] normal, [1] pressed; one array
};
