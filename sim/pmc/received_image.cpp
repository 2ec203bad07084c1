/*
 * Picks the path for a received image and writes it there, making the parent folder first.
 */
#include "received_image.h"

#include <system_error>

#include "platform/sys/device_profile.h"
#include "platform/sys/whole_file.h"

namespace sim::pmc {

std::filesystem::path received_image_path(const std::filesystem::path& configured) {
  if (!configured.empty()) return configured;
  return plat::profile::current()->root() / "sim" / "pmc-received.bin";
}

bool store_received_image(const std::filesystem::path& path, const std::vector<uint8_t>& image,
                          std::string* error) {
  std::error_code ec;
  // `ec` is not looked at: if the folder cannot be made, the write fails and reports the error. A
  // bare file name has no folder to make.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  return plat::whole_file::write_bytes(
      path, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()), error);
}

}  // namespace sim::pmc
