#include "received_image.h"

#include <fstream>
#include <system_error>

#include "platform/sys/device_profile.h"

namespace sim::pmc {

std::filesystem::path received_image_path(const std::filesystem::path& configured) {
  if (!configured.empty()) return configured;
  return plat::profile::current()->root() / "sim" / "pmc-received.bin";
}

bool store_received_image(const std::filesystem::path& path, const std::vector<uint8_t>& image,
                          std::string* error) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  std::filesystem::path part = path;
  part += ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out.flush()) {
      if (error) *error = "cannot write " + part.string();
      return false;
    }
  }
  std::filesystem::rename(part, path, ec);
  if (ec) {
    if (error) *error = "cannot write " + path.string() + ": " + ec.message();
    std::filesystem::remove(part, ec);
    return false;
  }
  return true;
}

}  // namespace sim::pmc
