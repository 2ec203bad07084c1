// Packs files into a deflate ZIP archive with a fixed time stamp, so that the same
// contents always give the same archive bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace artwork {

struct PackedFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

bool WriteZip(const std::string& path, const std::vector<PackedFile>& files, std::string* error);

}  // namespace artwork
