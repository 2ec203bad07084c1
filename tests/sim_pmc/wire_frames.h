// Frames as the downloader puts them on the wire, made here by the rule itself for the
// tests of the simulated PMC.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim_pmc_test {

// Start, command, escaped data, escaped checksum, end. `sum_error` is added to the checksum.
std::string Frame(uint8_t command, const std::vector<uint8_t>& data = {}, uint8_t sum_error = 0);
std::string Bytes(std::initializer_list<int> bytes);
// A block of `size` bytes from a seed (every value 0..255 occurs, escaped ones too).
std::vector<uint8_t> Pattern(size_t size, uint32_t seed);
// An image of `size` bytes with its header's size and CRC-32 filled in.
std::vector<uint8_t> PatchedImage(size_t size, uint32_t seed);
// The image's data frames: 1024-byte blocks, the last padded with 0xFF.
std::vector<std::string> BlockFrames(const std::vector<uint8_t>& image);

}  // namespace sim_pmc_test
