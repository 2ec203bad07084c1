// Draws UTF-8 text onto a canvas with an installed font found through fontconfig and
// rendered by FreeType (grey-scale anti-aliasing).
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#include "canvas.h"

namespace artwork {

class TextPainter {
 public:
  TextPainter() = default;
  ~TextPainter();
  TextPainter(const TextPainter&) = delete;
  TextPainter& operator=(const TextPainter&) = delete;

  // pattern is a fontconfig pattern such as "NanumSquareRound:weight=bold". Fails when the
  // matched font is not of the wanted family (no silent fallback to some other face).
  bool Open(const std::string& pattern, const std::string& family, std::string* error);
  const std::string& file() const { return file_; }

  void SetSize(int pixels);
  int Width(const std::string& utf8);
  // Draws with the baseline at y, starting at x.
  void Draw(Canvas& canvas, float x, float y, const std::string& utf8, Rgb colour);
  // Centred on cx, baseline at y.
  void DrawCentred(Canvas& canvas, float cx, float y, const std::string& utf8, Rgb colour);
  // Centred in the box both ways (the ink of capital-height text centred vertically).
  void DrawInBox(Canvas& canvas, const Rect& box, const std::string& utf8, Rgb colour, float dy = 0);

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  std::string file_;
};

}  // namespace artwork
