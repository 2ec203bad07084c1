// `nandimg read`: a region's area as its reader sees it: inside the region only the blocks
// marked reserved hold the image (the updater's own block-skip rule); block 0 as it is.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "flash_survey.h"

namespace nandimg {

const Region* find_region(const std::string& name);
// The region as the updater writes it (RegionSectors: the nominal length and one sector more).
// False with `error` filled when a sector cannot be read. When the region's blocks hold fewer
// image sectors than its nominal length, the rest reads as erased (0xFF) and `whole` is false;
// when a bad block took the room of the sector after it, `out` ends with the nominal length.
bool read_region(const FlashSession& flash, const Survey& survey, const Region& region,
                 std::vector<uint8_t>& out, bool* whole, std::string* error);

// How a walk over a region's sectors ended: every sector read (or the blocks ended past the
// nominal length, as read_region returns them), the blocks ended before the nominal length,
// or a sector did not read (`error` filled).
enum class RegionEnd { kWhole, kShort, kUnreadable };
// The sectors read_region reads, in order, one at a time: `each` gets the sector's index in
// the region and its bytes, and holds nothing of the region itself.
RegionEnd walk_region(const FlashSession& flash, const Survey& survey, const Region& region,
                      const std::function<void(uint32_t index, const std::vector<uint8_t>& sector)>& each,
                      std::string* error);

}  // namespace nandimg
