// `nandimg map`: a picture of the flash, one cell per block, coloured by region, with bad
// and reserved blocks marked and a legend.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "flash_survey.h"

namespace nandimg {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // rows top to bottom, 3 bytes a pixel
  Rgb at(int x, int y) const;
};

// The map's geometry and colours (tests look at cells through these).
namespace map_style {
constexpr int kColumns = 32;
constexpr int kCell = 14;
constexpr int kPitch = 16;
constexpr int kMargin = 16;
constexpr int kTitleHeight = 28;
constexpr Rgb kBackground{255, 255, 255};
constexpr Rgb kUnused{220, 220, 220};
constexpr Rgb kBad{0, 0, 0};
constexpr Rgb kBadCross{230, 30, 30};
constexpr Rgb kReservedDot{255, 255, 255};
constexpr Rgb kMarkerArea{250, 240, 170};
constexpr Rgb kMarker{230, 170, 0};
constexpr Rgb kChecksum{200, 130, 40};
// The regions, in the order of kRegions.
constexpr Rgb kRegionColours[] = {{40, 40, 120}, {60, 110, 220}, {40, 170, 170},
                                  {240, 140, 40}, {60, 170, 70}, {150, 80, 190}};
// Top-left pixel of a block's cell.
inline int cell_x(uint32_t block) { return kMargin + static_cast<int>(block % kColumns) * kPitch; }
inline int cell_y(uint32_t block) {
  return kMargin + kTitleHeight + static_cast<int>(block / kColumns) * kPitch;
}
}  // namespace map_style

Picture draw_flash_map(const Survey& survey, const std::string& title);
// False with `error` filled when the file cannot be written.
bool write_png(const Picture& picture, const std::filesystem::path& path, std::string* error);

}  // namespace nandimg
