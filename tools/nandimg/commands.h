// The four commands of nandimg; each returns the exit status (0 success, 1 failure).
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace nandimg {

int run_create(const std::string& image, const std::set<uint32_t>& bad_blocks, bool force);
// `images_dir` (may be empty): the package's images, for the region states.
int run_info(const std::string& image, bool json, const std::string& images_dir);
int run_read(const std::string& image, const std::string& region, const std::string& output);
// `output` (PNG, or SVG by its extension) and `svg` (SVG): either may be empty, not both.
int run_map(const std::string& image, const std::string& output, const std::string& svg);

}  // namespace nandimg
