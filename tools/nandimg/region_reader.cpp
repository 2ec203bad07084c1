#include "region_reader.h"

#include "region_walk.h"

namespace nandimg {

const Region* find_region(const std::string& name) {
  const std::string wanted = name == "boot" ? "nand" : name;  // the old name of block 0
  for (const Region& r : kRegions)
    if (r.name == wanted) return &r;
  return nullptr;
}

bool read_region(const FlashSession& flash, const Survey& survey, const Region& region,
                 std::vector<uint8_t>& out, bool* whole, std::string* error) {
  const uint32_t sectorBytes = survey.geometry.wDataBytesPerSector;
  const uint32_t sectors = RegionSectors(region, survey.geometry);
  out.clear();
  out.reserve(size_t{sectors} * sectorBytes);
  if (whole) *whole = true;
  RegionWalk walk;
  if (region.flash) RegionWalkStart(&walk, *region.flash, survey.geometry.wSectorsPerBlock);
  std::vector<uint8_t> sector;
  for (uint32_t i = 0; i < sectors; ++i) {
    DWORD s = i;
    if (region.flash && !RegionWalkNext(&walk, &s)) {
      if (i >= RegionWholeSectors(region, survey.geometry)) return true;
      if (whole) *whole = false;
      out.resize(size_t{sectors} * sectorBytes, 0xFF);
      return true;
    }
    if (!flash.read_sector(s, sector)) {
      if (error) *error = "sector " + std::to_string(s) + " has an uncorrectable ECC error";
      return false;
    }
    out.insert(out.end(), sector.begin(), sector.end());
  }
  return true;
}

}  // namespace nandimg
