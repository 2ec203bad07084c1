// The built UI bitmap archive, and its images looked up the way the update screen does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bmp_image.h"
#include "platform/types.h"

namespace resources_test {

std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
const std::vector<std::uint8_t>& BitmapArchive();
// Finds the entry with the letter case ignored and extracts it in one call, as the screen
// does; fails the test when that does not work.
std::vector<std::uint8_t> ExtractImage(const WCHAR* name);
BmpImage LoadImage(const WCHAR* name);

}  // namespace resources_test
