/*
 * Reads a region of the flash sector by sector, in image order. walk_region chooses each sector,
 * reads it and hands it to a callback; read_region is such a walk with a callback that gathers the
 * bytes. A region with a flash description gets its sector numbers from RegionWalk, and one
 * without uses the index itself, starting at sector 0.
 */
#include "region_reader.h"

#include "region_walk.h"

namespace nandimg {

const Region* find_region(const std::string& name) {
  const std::string wanted = name == "boot" ? "nand" : name;  // the old name of block 0
  for (const Region& r : kRegions)
    if (r.name == wanted) return &r;
  return nullptr;
}

RegionEnd walk_region(const FlashSession& flash, const Survey& survey, const Region& region,
                      const std::function<void(uint32_t index, const std::vector<uint8_t>& sector)>& each,
                      std::string* error) {
  const uint32_t sectors = RegionSectors(region, survey.geometry);
  RegionWalk walk;
  if (region.flash) RegionWalkStart(&walk, *region.flash, survey.geometry.wSectorsPerBlock);
  std::vector<uint8_t> sector;
  for (uint32_t i = 0; i < sectors; ++i) {
    DWORD s = i;
    // At this point i sectors have been delivered, so running out of blocks when i equals the
    // nominal count still makes a whole region.
    if (region.flash && !RegionWalkNext(&walk, &s))
      return i >= RegionWholeSectors(region, survey.geometry) ? RegionEnd::kWhole : RegionEnd::kShort;
    if (!flash.read_sector(s, sector)) {
      if (error) *error = "sector " + std::to_string(s) + " has an uncorrectable ECC error";
      return RegionEnd::kUnreadable;
    }
    each(i, sector);
  }
  return RegionEnd::kWhole;
}

bool read_region(const FlashSession& flash, const Survey& survey, const Region& region,
                 std::vector<uint8_t>& out, bool* whole, std::string* error) {
  const size_t bytes = size_t{RegionSectors(region, survey.geometry)} * survey.geometry.wDataBytesPerSector;
  out.clear();
  out.reserve(bytes);
  RegionEnd end = walk_region(
      flash, survey, region,
      [&out](uint32_t, const std::vector<uint8_t>& sector) { out.insert(out.end(), sector.begin(), sector.end()); },
      error);
  if (whole) *whole = end == RegionEnd::kWhole;
  if (end == RegionEnd::kShort) out.resize(bytes, 0xFF);
  // After an unreadable sector, out keeps the sectors read before it.
  return end != RegionEnd::kUnreadable;
}

}  // namespace nandimg
