#include "region_reader.h"

namespace nandimg {

const Region* find_region(const std::string& name) {
  for (const Region& r : kRegions)
    if (r.name == name) return &r;
  return nullptr;
}

bool read_region(const FlashSession& flash, const Survey& survey, const Region& region,
                 std::vector<uint8_t>& out, std::string* error) {
  const uint32_t sectorBytes = survey.geometry.wDataBytesPerSector;
  const uint32_t sectors = region.bytes / sectorBytes;
  const std::vector<uint32_t> blocks = region_blocks(survey, region);
  out.clear();
  out.reserve(region.bytes);
  std::vector<uint8_t> sector;
  for (uint32_t i = 0; i < sectors; ++i) {
    const uint32_t index = i / survey.geometry.wSectorsPerBlock;
    if (index >= blocks.size()) {
      if (error) *error = std::string(region.name) + " runs past the last block";
      return false;
    }
    const uint32_t s = flash.first_sector(blocks[index]) + i % survey.geometry.wSectorsPerBlock;
    if (!flash.read_sector(s, sector)) {
      if (error) *error = "sector " + std::to_string(s) + " has an uncorrectable ECC error";
      return false;
    }
    out.insert(out.end(), sector.begin(), sector.end());
  }
  return true;
}

}  // namespace nandimg
