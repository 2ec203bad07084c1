// A bitmap made from a BMP file held in memory, drawn opaquely or with the key colour
// 0xFF00FF left out.
#pragma once

#include "platform/windows.h"

constexpr COLORREF kTransparentKey = 0xFF00FF;

class CCeBitmap {
 public:
  CCeBitmap();
  virtual ~CCeBitmap();

  // Decodes the BMP file image of `fileSize` bytes; the caller keeps the image. Returns 1, or
  // 0 when the file is not a bitmap, its headers or pixels lie outside the buffer, or the
  // bitmap cannot be made.
  int Load(const BYTE* fileImage, DWORD fileSize);
  // Copies the image's top-left part of the rectangle's size into the rectangle.
  void Draw(HDC targetDc, const RECT& rect);
  // Scales the whole image to the rectangle, leaving out pixels of the key colour.
  void DrawTransparent(HDC targetDc, const RECT& rect);

  HBITMAP dibSection;
  HBITMAP bitmap;
  HDC memoryDc;
  LONG width;
  LONG height;
};
