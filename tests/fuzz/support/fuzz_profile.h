// What every in-process fuzz target shares: one device profile in a fresh temporary folder
// for the whole run (removed at exit), the platform clock sped up so that no input waits
// real time, the debug log kept quiet, and file helpers below the profile's fs/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "platform/sys/device_profile.h"

namespace fuzz_support {

// Platform clock speed of the in-process targets: a 2 s wait of a program takes 2 us.
constexpr double kClockSpeed = 1e6;

class FuzzProfile {
 public:
  // The process's profile, made on first use and set as the current profile.
  static FuzzProfile& get();

  const std::filesystem::path& root() const { return profile_->root(); }
  const std::filesystem::path& fs_root() const { return profile_->fs_root(); }
  std::shared_ptr<plat::DeviceProfile> profile() const { return profile_; }
  std::filesystem::path host(const std::string& relative) const { return fs_root() / relative; }

  // Writes a host file below fs/, creating its folders.
  void write(const std::string& relative, const uint8_t* data, size_t size) const;
  // Empties the folder below fs/ (read-only entries included) and makes sure it exists.
  void clear(const std::string& relative) const;
  // Empties fs/ except for the named top folders, which are emptied and kept; anything else
  // in the profile folder but fs/, nand.img and the objects' folder is removed. Returns
  // false when something outside fs/ had appeared (a write that left the sandbox).
  bool reset_fs(std::initializer_list<const char*> keep) const;

 private:
  FuzzProfile();
  std::filesystem::path dir_;
  std::shared_ptr<plat::DeviceProfile> profile_;
};

// Quiet debug log (FUZZ_DEBUG_LOG=FILE writes it there instead) and the fast clock.
void quiet_fast_platform();

}  // namespace fuzz_support
