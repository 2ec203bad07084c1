// CCeButton: a normal and a pressed image and a three-mode hit test.
#include "button.h"

CCeButton::CCeButton() : targetDc(nullptr), rect{0, 0, 0, 0}, images(nullptr) {}

CCeButton::~CCeButton() { delete[] images; }

int CCeButton::Create(int left, int top, int right, int bottom, HDC drawDc, const BYTE* normalImage,
                      DWORD normalSize, const BYTE* pressedImage, DWORD pressedSize) {
  rect = {left, top, right, bottom};
  targetDc = drawDc;
  // A second Create frees the earlier pair; before the first, images is null and this does
  // nothing.
  delete[] images;
  images = new CCeBitmap[2];
  images[0].Load(normalImage, normalSize);
  images[1].Load(pressedImage, pressedSize);
  // Draws nothing when the image failed to load.
  images[0].Draw(targetDc, rect);
  return 1;
}

void CCeButton::DrawPressed() {
  if (images) images[1].Draw(targetDc, rect);
}

void CCeButton::OnLButtonUp() {
  NKDbgPrintfW(u"CCeButton::OnLButtonUp ()\r\n");
  if (images) images[0].Draw(targetDc, rect);
}

int CCeButton::HitTest(int x, int y, int mode) {
  if (mode == HIT_LEAVE) {
    // Edges differ from the test below: with right = 50, a pen at x = 50 has not left the button
    // but cannot press or release it either, so each mode returns 0.
    bool inside = rect.left <= x && x <= rect.right && rect.top <= y && y <= rect.bottom;
    if (inside) return 0;
    OnLButtonUp();
    return 1;
  }
  bool inside = rect.left < x && x < rect.right && rect.top < y && y < rect.bottom;
  if (!inside) return 0;
  if (mode == HIT_PRESS) {
    DrawPressed();
  } else {
    // Reached for HIT_RELEASE and for any other value but HIT_PRESS and HIT_LEAVE.
    OnLButtonUp();
  }
  return 1;
}
