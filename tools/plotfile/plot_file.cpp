#include "plot_file.h"

#include <png.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/sys/whole_file.h"

namespace plotfile {
namespace {

namespace fs = std::filesystem;

constexpr double kDotsPerInch = 90;
// The font size (em) of a character height of 1 mm at kDotsPerInch, in pixels (measured: the
// same on both drivers).
constexpr double kFontPxPerMm = 3.69;
// The colour-map entry the ink is set through (0 is the background).
constexpr PLINT kInkEntry = 15;
// A sans-serif font's advances, in font sizes: capitals, blanks, anything else (digits and
// small letters on average).
constexpr double kCapitalAdvance = 0.72;
constexpr double kBlankAdvance = 0.32;
constexpr double kAverageAdvance = 0.6;

struct Driver {
  Format format;
  const char* device;
  const char* package;  // the Debian package that ships it
};
constexpr Driver kDrivers[] = {{Format::kPng, "pngcairo", "plplot-driver-cairo"},
                               {Format::kSvg, "svg", "libplplot17"}};

const Driver& DriverOf(Format format) {
  for (const Driver& d : kDrivers)
    if (d.format == format) return d;
  return kDrivers[0];
}


// The whole picture is in the file: a PNG decodes to its last row, an SVG ends its document.
bool Complete(const fs::path& file, Format format, int width, int height) {
  if (format == Format::kSvg) {
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t end = text.find_last_not_of(" \r\n\t");
    return end != std::string::npos && text.compare(0, 5, "<?xml") == 0 && end >= 5 &&
           text.compare(end - 5, 6, "</svg>") == 0;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  const bool read = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
  return read && static_cast<int>(image.width) == width && static_cast<int>(image.height) == height;
}


}  // namespace

bool HasDevice(const char* device) {
  constexpr int kMaxDevices = 128;
  const char* menu[kMaxDevices];
  const char* names[kMaxDevices];
  const char** p_menu = menu;
  const char** p_names = names;
  int count = kMaxDevices;
  plgDevs(&p_menu, &p_names, &count);
  for (int i = 0; i < count; ++i)
    if (std::strcmp(names[i], device) == 0) return true;
  return false;
}

Format FormatOf(const fs::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".svg" ? Format::kSvg : Format::kPng;
}

void Canvas::Ink(Rgb c) {
  pls_.scol0(kInkEntry, c.r, c.g, c.b);
  pls_.col0(kInkEntry);
}

void Canvas::Size(double px) {
  PLFLT def = 0, current = 0;
  pls_.gchr(def, current);
  // schr's scale multiplies the default character height (in mm).
  pls_.schr(0, px / kFontPxPerMm / (def > 0 ? def : 1));
}

void Canvas::Text(double x, double y, const std::string& text, double px, double align) {
  Size(px);
  pls_.ptex(x, y, 1, 0, align, text.c_str());
}

void Canvas::TextUp(double x, double y, const std::string& text, double px, double align) {
  Size(px);
  pls_.ptex(x, y, 0, -1, align, text.c_str());
}

void Canvas::Rect(double x, double y, double w, double h) {
  PLFLT xs[4] = {x, x + w, x + w, x}, ys[4] = {y, y, y + h, y + h};
  pls_.fill(4, xs, ys);
}

void Canvas::Line(double x0, double y0, double x1, double y1, double width_px) {
  PLFLT xs[2] = {x0, x1}, ys[2] = {y0, y1};
  pls_.width(width_px);  // both drivers take it in pixels
  pls_.line(2, xs, ys);
  pls_.width(1);
}

double Canvas::TextWidth(const std::string& text, double px) {
  double ems = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) == 0x80) continue;  // inside a UTF-8 sequence
    ems += c >= 'A' && c <= 'Z' ? kCapitalAdvance : c == ' ' ? kBlankAdvance : kAverageAdvance;
  }
  return ems * px;
}

bool WritePicture(const fs::path& path, Format format, int width, int height, const std::function<void(Canvas&)>& draw,
                  std::string* error) {
  const Driver& driver = DriverOf(format);
  if (!HasDevice(driver.device)) {
    *error = std::string("PLplot has no ") + driver.device + " driver (Debian package " + driver.package + ")";
    return false;
  }
  // PLplot ends the process when it cannot open its file: the temporary file exists first.
  plat::whole_file::Pending file(path);
  if (!file.ok(error)) return false;
  const fs::path& temp = file.temp();
  {
    plstream pls;
    pls.sdev(driver.device);
    pls.sfnam(temp.c_str());
    pls.spage(kDotsPerInch, kDotsPerInch, width, height, 0, 0);
    pls.scolbg(255, 255, 255);
    pls.init();
    pls.adv(0);
    pls.vpor(0, 1, 0, 1);
    pls.wind(0, width, height, 0);
    Canvas canvas(pls, width, height);
    draw(canvas);
  }
  return file.commit(Complete(temp, format, width, height),
                     "the picture did not reach the file whole (disk full?)", error);
}

}  // namespace plotfile
