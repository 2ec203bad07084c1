// A small RGB drawing surface for the artwork: flat fills, gradients and anti-aliased shapes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace artwork {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

constexpr Rgb Hex(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

Rgb Mix(Rgb under, Rgb over, float alpha);

struct Rect {
  float left, top, right, bottom;  // right and bottom exclusive
};

class Canvas {
 public:
  Canvas(int width, int height, Rgb fill = {});

  int width() const { return width_; }
  int height() const { return height_; }
  Rgb at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  void set(int x, int y, Rgb c) { pixels_[static_cast<std::size_t>(y) * width_ + x] = c; }
  // Blends c over the pixel with the given coverage (0..1); outside the canvas does nothing.
  void blend(int x, int y, Rgb c, float coverage);

  void FillRect(const Rect& r, Rgb c);
  void VerticalGradient(const Rect& r, Rgb top, Rgb bottom);
  // Any shape given by an inside test, sampled 4x4 per pixel inside its bounds.
  void FillShape(const Rect& bounds, const std::function<bool(float, float)>& inside, Rgb c, float alpha = 1);
  // Same, with the colour taken per pixel (for gradient-filled shapes).
  void FillShape(const Rect& bounds, const std::function<bool(float, float)>& inside,
                 const std::function<Rgb(int, int)>& colour, float alpha = 1);
  void FillRoundRect(const Rect& r, float radius, Rgb c, float alpha = 1);
  void StrokeRoundRect(const Rect& r, float radius, float width, Rgb c);
  // A soft round glow that fades from alpha at the centre to nothing at the radius.
  void Glow(float cx, float cy, float radius, Rgb c, float alpha);

  Canvas Crop(int x, int y, int width, int height) const;
  void Paste(const Canvas& other, int x, int y);

 private:
  int width_, height_;
  std::vector<Rgb> pixels_;
};

bool InsideRoundRect(const Rect& r, float radius, float x, float y);

}  // namespace artwork
