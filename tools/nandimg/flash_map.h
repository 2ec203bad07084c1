// `nandimg map`: a picture of the flash, one cell per block, coloured by region, with bad
// and reserved blocks marked, the rows numbered by their first block, and a legend that
// counts each region's blocks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "flash_survey.h"
#include "plot_file.h"

namespace nandimg {

using plotfile::Rgb;

// The map's geometry and colours, in pixels (tests look at cells through these).
namespace map_style {
constexpr int kColumns = 32;
constexpr int kCell = 14;
constexpr int kPitch = 16;
constexpr int kMargin = 16;
constexpr int kTitleHeight = 30;
constexpr int kColumnLabels = 18;  // the block offsets above the columns
constexpr int kRowLabels = 44;     // the rows' first block numbers, left of the grid
constexpr int kLegendGap = 28;
constexpr int kLegendWidth = 330;
constexpr Rgb kBackground{255, 255, 255};
constexpr Rgb kText{30, 30, 30};
constexpr Rgb kLabel{90, 90, 90};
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
constexpr int kGridLeft = kMargin + kRowLabels;
constexpr int kGridTop = kMargin + kTitleHeight + kColumnLabels;
// Top-left pixel of a block's cell.
inline int cell_x(uint32_t block) { return kGridLeft + static_cast<int>(block % kColumns) * kPitch; }
inline int cell_y(uint32_t block) { return kGridTop + static_cast<int>(block / kColumns) * kPitch; }
inline int map_width() { return kGridLeft + kColumns * kPitch + kLegendGap + kLegendWidth + kMargin; }
inline int map_height(uint32_t blocks) {
  return kGridTop + static_cast<int>((blocks + kColumns - 1) / kColumns) * kPitch + kMargin;
}
}  // namespace map_style

// Draws the map of `survey` into `path` as `format`. False with `error` filled when the file
// cannot be written (none is left then).
bool write_flash_map(const Survey& survey, const std::string& title, const std::filesystem::path& path,
                     plotfile::Format format, std::string* error);

}  // namespace nandimg
