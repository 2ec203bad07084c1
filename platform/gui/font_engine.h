// Text rendering with fontconfig and FreeType: the face a LOGFONTW names when it is
// installed, else the nearest installed face that covers the text; weight, slant and
// anti-aliasing as the LOGFONTW asks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi.h"

namespace plat::gui::text {

struct Metrics {
  int ascent = 0;
  int descent = 0;
  int height = 0;  // ascent + descent: the line height
  int internal_leading = 0;
  int average_width = 0;
  int max_width = 0;
  int weight = FW_NORMAL;
};

// Columns [begin, end) of one row of a glyph where every pixel has ink; solid: all of it
// full coverage.
struct InkSpan {
  int row = 0;
  int begin = 0;
  int end = 0;
  bool solid = false;
};

// A rendered glyph: coverage 0-255, row by row, and where the ink is (rows top down, spans
// left to right), so that drawing passes over the empty pixels.
struct Glyph {
  int left = 0;  // from the pen position to the first column
  int top = 0;   // from the baseline up to the first row
  int width = 0;
  int rows = 0;
  int advance = 0;
  std::vector<uint8_t> coverage;
  std::vector<InkSpan> ink;
};

// A text prepared for one font: the faces chosen for it, the advance of each UTF-16 unit,
// the line metrics and the glyphs. Building one locks the engine; using one does not.
class Run {
 public:
  Run(const LOGFONTW& font, std::u16string_view text);

  const Metrics& metrics() const { return metrics_; }
  // One value per UTF-16 unit (0 for control characters and the second half of a pair).
  const std::vector<int>& advances() const { return advances_; }
  // Calls sink(unit, glyph) for the units of [begin, end) that have ink.
  void glyphs(size_t begin, size_t end,
              const std::function<void(size_t unit, const Glyph& glyph)>& sink) const;
  // The family of the face that drew each unit ("" where none did).
  std::string family_of(size_t unit) const;

 private:
  Metrics metrics_;
  std::vector<int> advances_;
  std::vector<std::shared_ptr<const Glyph>> glyphs_;
  std::vector<int> face_of_unit_;
  std::vector<std::string> families_;
};

}  // namespace plat::gui::text
