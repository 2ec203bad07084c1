// `nandimg read`: a region's area as the updater wrote it, bad blocks skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "flash_survey.h"

namespace nandimg {

const Region* find_region(const std::string& name);
// False with `error` filled when a sector cannot be read or the region runs off the chip.
bool read_region(const FlashSession& flash, const Survey& survey, const Region& region,
                 std::vector<uint8_t>& out, std::string* error);

}  // namespace nandimg
