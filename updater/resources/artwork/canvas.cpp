/*
 * Draws in software on an array of RGB pixels stored row by row. Anti-aliased shapes go through
 * FillShape, which counts the sample points of a pixel that lie inside and passes that share to
 * blend; the rounded rectangles only supply the inside test. Fills, blends and glows clip to the
 * canvas. Crop and Paste use at and set without a bounds check, so their callers must keep the
 * whole area inside.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>

namespace artwork {

namespace {

constexpr int kSamples = 4;  // per axis

// Rounds to nearest and clamps first, since a plain cast would wrap values outside 0..255.
std::uint8_t Channel(float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

Rgb Mix(Rgb under, Rgb over, float alpha) {
  // The difference is taken as int, so it may be negative: from 200 to 100 at 0.25 gives 175.
  auto m = [alpha](std::uint8_t a, std::uint8_t b) { return Channel(a + (b - a) * alpha); };
  return {m(under.r, over.r), m(under.g, over.g), m(under.b, over.b)};
}

Canvas::Canvas(int width, int height, Rgb fill)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, fill) {}

void Canvas::blend(int x, int y, Rgb c, float coverage) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage <= 0) return;
  set(x, y, Mix(at(x, y), c, std::min(coverage, 1.0f)));
}

// Edges are cut to whole pixels, with no anti-aliasing.
void Canvas::FillRect(const Rect& r, Rgb c) {
  for (int y = std::max(0, static_cast<int>(r.top)); y < std::min(height_, static_cast<int>(r.bottom)); ++y)
    for (int x = std::max(0, static_cast<int>(r.left)); x < std::min(width_, static_cast<int>(r.right)); ++x)
      set(x, y, c);
}

void Canvas::VerticalGradient(const Rect& r, Rgb top, Rgb bottom) {
  // The minus one lets the last row reach the bottom colour exactly: with ten rows, row 9 gives 9
  // / 9. The minimum of 1 avoids dividing by zero for a single row.
  float span = std::max(1.0f, r.bottom - r.top - 1);
  for (int y = static_cast<int>(r.top); y < static_cast<int>(r.bottom); ++y) {
    Rgb c = Mix(top, bottom, (y - r.top) / span);
    FillRect({r.left, static_cast<float>(y), r.right, static_cast<float>(y + 1)}, c);
  }
}

void Canvas::FillShape(const Rect& bounds, const std::function<bool(float, float)>& inside,
                       const std::function<Rgb(int, int)>& colour, float alpha) {
  // Rounding outwards takes in every pixel the bounds touch; the inside test alone decides how
  // much of an edge pixel is covered.
  int x0 = std::max(0, static_cast<int>(std::floor(bounds.left)));
  int y0 = std::max(0, static_cast<int>(std::floor(bounds.top)));
  int x1 = std::min(width_, static_cast<int>(std::ceil(bounds.right)));
  int y1 = std::min(height_, static_cast<int>(std::ceil(bounds.bottom)));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      int hits = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx)
          hits += inside(x + (sx + 0.5f) / kSamples, y + (sy + 0.5f) / kSamples) ? 1 : 0;
      // With 8 of 16 samples inside and alpha 1, the pixel is mixed half and half.
      if (hits) blend(x, y, colour(x, y), alpha * hits / (kSamples * kSamples));
    }
}

void Canvas::FillShape(const Rect& bounds, const std::function<bool(float, float)>& inside, Rgb c, float alpha) {
  FillShape(bounds, inside, [c](int, int) { return c; }, alpha);
}

bool InsideRoundRect(const Rect& r, float radius, float x, float y) {
  if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) return false;
  // The nearest point of the rectangle shrunk by the radius; only near corners can it be further
  // than the radius. With radius 16 at the origin, (2, 2) is measured from (16, 16): 196 + 196
  // exceeds 256, so it is outside. The radius must not exceed half of either side, or the clamp
  // limits would cross.
  float cx = std::clamp(x, r.left + radius, r.right - radius);
  float cy = std::clamp(y, r.top + radius, r.bottom - radius);
  float dx = x - cx, dy = y - cy;
  return dx * dx + dy * dy <= radius * radius;
}

void Canvas::FillRoundRect(const Rect& r, float radius, Rgb c, float alpha) {
  FillShape(r, [&](float x, float y) { return InsideRoundRect(r, radius, x, y); }, c, alpha);
}

void Canvas::StrokeRoundRect(const Rect& r, float radius, float width, Rgb c) {
  Rect inner{r.left + width, r.top + width, r.right - width, r.bottom - width};
  // Reducing the radius by the line width keeps the ring equally thick round the corners.
  float innerRadius = std::max(0.0f, radius - width);
  FillShape(r, [&](float x, float y) {
    return InsideRoundRect(r, radius, x, y) && !InsideRoundRect(inner, innerRadius, x, y);
  }, c);
}

void Canvas::Glow(float cx, float cy, float radius, Rgb c, float alpha) {
  for (int y = std::max(0, static_cast<int>(cy - radius)); y < std::min(height_, static_cast<int>(cy + radius) + 1); ++y)
    for (int x = std::max(0, static_cast<int>(cx - radius)); x < std::min(width_, static_cast<int>(cx + radius) + 1); ++x) {
      float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / radius;
      // Fades with the square of the distance left: halfway out, a quarter of alpha remains.
      if (d < 1) blend(x, y, c, alpha * (1 - d) * (1 - d));
    }
}

Canvas Canvas::Crop(int x, int y, int width, int height) const {
  Canvas out(width, height);
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) out.set(i, j, at(x + i, y + j));
  return out;
}

void Canvas::Paste(const Canvas& other, int x, int y) {
  for (int j = 0; j < other.height(); ++j)
    for (int i = 0; i < other.width(); ++i) set(x + i, y + j, other.at(i, j));
}

}  // namespace artwork
