// The progress column and the program icon.
#include <cmath>

#include "design.h"

namespace artwork {

std::vector<Rgb> ProgressPalette() {
  return {Hex(0xC6AEFF), Hex(0x9268F4), Hex(0x7F52EA), Hex(0x7042DD), Hex(0x6034C8)};
}

Canvas ProgressColumn() {
  std::vector<Rgb> shades = ProgressPalette();
  Canvas c(1, static_cast<int>(shades.size()));
  for (int y = 0; y < c.height(); ++y) c.set(0, y, shades[y]);
  return c;
}

Canvas ProgramIcon(int size, std::vector<std::uint8_t>* alpha) {
  // Colour and coverage are drawn separately: the shape on black for the opacity, the
  // artwork on its own colours for the pixels.
  Canvas mask(size, size), art(size, size, colour::kAccent);
  float s = static_cast<float>(size);
  Rect tile{0.5f, 0.5f, s - 0.5f, s - 0.5f};
  mask.FillRoundRect(tile, s * 0.22f, Hex(0xFFFFFF));
  art.VerticalGradient({0, 0, s, s}, Hex(0x8F6BF6), Hex(0x5934C4));
  float cx = s / 2;
  art.FillRect({cx - s * 0.06f, s * 0.18f, cx + s * 0.06f, s * 0.52f}, colour::kText);
  art.FillShape({0, 0, s, s}, [&](float x, float y) {
    return y >= s * 0.44f && std::fabs(x - cx) <= (s * 0.70f - y) * 0.9f;
  }, colour::kText);
  art.FillRoundRect({s * 0.22f, s * 0.74f, s * 0.78f, s * 0.84f}, s * 0.04f, colour::kText);
  alpha->clear();
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) alpha->push_back(mask.at(x, y).r);
  return art;
}

}  // namespace artwork
