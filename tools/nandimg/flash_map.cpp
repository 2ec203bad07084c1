#include "flash_map.h"

#include <png.h>

#include <cstring>

#include "pixel_font.h"

namespace nandimg {
namespace {

using namespace map_style;

constexpr int kLegendWidth = 300;
constexpr int kTextScale = 2;
constexpr int kTextAdvance = (kGlyphWidth + 1) * kTextScale;
constexpr int kLegendRow = 26;
constexpr int kSwatch = 14;
constexpr Rgb kText{30, 30, 30};

class Canvas {
 public:
  Canvas(int width, int height) {
    picture_.width = width;
    picture_.height = height;
    picture_.rgb.resize(static_cast<size_t>(width) * height * 3);
    fill(0, 0, width, height, kBackground);
  }
  void pixel(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= picture_.width || y >= picture_.height) return;
    uint8_t* p = &picture_.rgb[(static_cast<size_t>(y) * picture_.width + x) * 3];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  }
  void fill(int x, int y, int w, int h, Rgb c) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) pixel(i, j, c);
  }
  void text(int x, int y, const std::string& s, Rgb c) {
    for (char ch : s) {
      const auto& rows = glyph(ch);
      for (int r = 0; r < kGlyphHeight; ++r)
        for (int col = 0; col < kGlyphWidth; ++col)
          if (rows[r] >> (kGlyphWidth - 1 - col) & 1)
            fill(x + col * kTextScale, y + r * kTextScale, kTextScale, kTextScale, c);
      x += kTextAdvance;
    }
  }
  Picture take() { return std::move(picture_); }

 private:
  Picture picture_;
};

// What each block is: a region, a record, the marker area, or unused.
std::vector<Rgb> BlockColours(const Survey& s) {
  std::vector<Rgb> colours(s.geometry.dwNumBlocks, kUnused);
  const uint32_t area = kMarkerAreaAddress / s.geometry.dwBytesPerBlock;
  for (uint32_t b = area; b < area + kChecksumSecondOffset + kRecordWindowBlocks && b < colours.size(); ++b)
    colours[b] = kMarkerArea;
  for (size_t r = 0; r < kRegions.size(); ++r)
    for (uint32_t b : region_blocks(s, kRegions[r])) colours[b] = kRegionColours[r];
  for (const auto& record : s.checksums)
    if (record) colours[record->block] = kChecksum;
  if (s.marker) colours[s.marker->block] = kMarker;
  return colours;
}

void DrawCell(Canvas& canvas, uint32_t block, Rgb colour, uint32_t status) {
  const int x = cell_x(block), y = cell_y(block);
  if (status == BLOCK_STATUS_BAD) {
    canvas.fill(x, y, kCell, kCell, kBad);
    for (int i = 1; i < kCell - 1; ++i) {
      canvas.pixel(x + i, y + i, kBadCross);
      canvas.pixel(x + kCell - 1 - i, y + i, kBadCross);
    }
    return;
  }
  canvas.fill(x, y, kCell, kCell, colour);
  if (status & BLOCK_STATUS_RESERVED) canvas.fill(x + kCell / 2 - 2, y + kCell / 2 - 2, 4, 4, kReservedDot);
}

void DrawLegend(Canvas& canvas, int x, int y) {
  struct Entry {
    Rgb colour;
    std::string label;
    bool bad = false;
    bool dot = false;
  };
  std::vector<Entry> entries;
  for (size_t r = 0; r < kRegions.size(); ++r)
    entries.push_back({kRegionColours[r], std::string(kRegions[r].label)});
  entries.push_back({kMarkerArea, "MARKER AREA"});
  entries.push_back({kMarker, "BOOT SLOT MARKER"});
  entries.push_back({kChecksum, "CHECKSUM RECORD"});
  entries.push_back({kUnused, "UNUSED"});
  entries.push_back({kBad, "BAD BLOCK", true});
  entries.push_back({kUnused, "RESERVED (TESTED GOOD)", false, true});
  for (const Entry& e : entries) {
    canvas.fill(x, y, kSwatch, kSwatch, e.colour);
    if (e.bad)
      for (int i = 1; i < kSwatch - 1; ++i) {
        canvas.pixel(x + i, y + i, kBadCross);
        canvas.pixel(x + kSwatch - 1 - i, y + i, kBadCross);
      }
    if (e.dot) canvas.fill(x + kSwatch / 2 - 2, y + kSwatch / 2 - 2, 4, 4, kReservedDot);
    canvas.text(x + kSwatch + 8, y, e.label, kText);
    y += kLegendRow;
  }
}

}  // namespace

Rgb Picture::at(int x, int y) const {
  const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
  return {p[0], p[1], p[2]};
}

Picture draw_flash_map(const Survey& s, const std::string& title) {
  const uint32_t blocks = s.geometry.dwNumBlocks;
  const int rows = static_cast<int>((blocks + kColumns - 1) / kColumns);
  const int gridWidth = kColumns * kPitch;
  const int width = kMargin + gridWidth + kMargin + kLegendWidth;
  const int height = kMargin + kTitleHeight + rows * kPitch + kMargin;
  Canvas canvas(width, height);
  canvas.text(kMargin, kMargin, title, kText);
  const std::vector<Rgb> colours = BlockColours(s);
  for (uint32_t b = 0; b < blocks; ++b) DrawCell(canvas, b, colours[b], s.block_status[b]);
  DrawLegend(canvas, kMargin + gridWidth + kMargin, kMargin + kTitleHeight);
  return canvas.take();
}

bool write_png(const Picture& picture, const std::filesystem::path& path, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr)) {
    if (error) *error = "cannot write " + path.string() + ": " + image.message;
    return false;
  }
  return true;
}

}  // namespace nandimg
