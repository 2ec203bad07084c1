// A tool's picture drawn with PLplot into a file: PNG through its cairo driver (real fonts,
// smooth edges), SVG through its SVG driver (the labels stay text a reader can search). The
// file is whole or absent: PLplot writes under a temporary name beside it, which is checked
// and then renamed into place.
#pragma once

#include <plstream.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace plotfile {

enum class Format { kPng, kSvg };

// ".svg" (any case): SVG; any other name: PNG.
Format FormatOf(const std::filesystem::path& path);

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// A drawing surface: world coordinates are the page's pixels from its top-left corner.
class Canvas {
 public:
  Canvas(plstream& pls, int width, int height) : pls_(pls), width_(width), height_(height) {}
  plstream& pls() { return pls_; }
  int width() const { return width_; }
  int height() const { return height_; }

  void Ink(Rgb c);  // colour of what follows
  // Text `px` pixels high (the font's size), its reference point at (x, y): the middle of the
  // text's height, at its left end (`align` 0), centre (0.5) or right end (1).
  void Text(double x, double y, const std::string& text, double px, double align = 0.0);
  // The same, turned upwards by 90 degrees (read from bottom to top).
  void TextUp(double x, double y, const std::string& text, double px, double align = 0.0);
  void Rect(double x, double y, double w, double h);  // filled with the ink
  void Line(double x0, double y0, double x1, double y1, double width_px = 1.0);
  // A rough width of `text` at `px` (for layout: the fonts differ between viewers).
  static double TextWidth(const std::string& text, double px);

 private:
  void Size(double px);
  plstream& pls_;
  int width_, height_;
};

// Whether PLplot has the output device `device` (it asks on the terminal for another one
// when it lacks the one named, so look first).
bool HasDevice(const char* device);

// Draws a `width` x `height` picture on a white page with `draw` and writes it to `path`.
// False with `error` filled when it cannot be written (no file is left then).
bool WritePicture(const std::filesystem::path& path, Format format, int width, int height,
                  const std::function<void(Canvas&)>& draw, std::string* error);

}  // namespace plotfile
