// Where the simulated PMC keeps the image it received, and how it is written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sim::pmc {

// `configured`, or sim/pmc-received.bin in the current device profile when it is empty.
std::filesystem::path received_image_path(const std::filesystem::path& configured);

// Writes the image whole (a reader never sees half of it), creating the folder. False with
// `error` filled when the host refuses.
bool store_received_image(const std::filesystem::path& path, const std::vector<uint8_t>& image,
                          std::string* error);

}  // namespace sim::pmc
