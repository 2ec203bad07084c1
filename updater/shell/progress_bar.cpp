// CCeProgressBar: one-pixel columns of its image, drawn as the percentage grows.
#include "progress_bar.h"

#include <cstdint>

LONG CCeProgressBar::lastColumn = 0;
int CCeProgressBar::columnStarted = 0;

CCeProgressBar::CCeProgressBar() : rect{0, 0, 0, 0} {}

CCeProgressBar::~CCeProgressBar() { NKDbgPrintfW(u"CCeProgressBar::~CCeProgressBar()\r\n"); }

int CCeProgressBar::Create(int left, int top, int right, int bottom, HDC drawDc, const BYTE* image,
                           DWORD imageSize) {
  rect = {left, top, right, bottom};
  return Load(image, imageSize);
}

int CCeProgressBar::Update(HDC targetDc, int percentage) {
  if (!columnStarted) {
    lastColumn = rect.left;
    columnStarted = 1;
  }
  int64_t span = static_cast<int64_t>(rect.right) - rect.left;
  // Widened to 64 bits before the multiplication. For a bar from 132 to 669, 50 percent gives 132
  // + 50 * 537 / 100 = 400, so columns 132 to 399 are drawn.
  LONG target = static_cast<LONG>(rect.left + (static_cast<int64_t>(percentage) * span) / 100);
  while (lastColumn < target) {
    RECT column = {lastColumn, rect.top, lastColumn + 1, rect.bottom};
    Draw(targetDc, column);
    ++lastColumn;
  }
  // After a lower percentage this moves the next column back; nothing is erased, and later growth
  // draws those columns again.
  lastColumn = target;
  return 1;
}
