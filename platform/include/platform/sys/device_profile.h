// The device profile: the folder that holds one simulated device (its file system, its raw
// flash image, its namespace for named objects). One per process; tests replace it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace plat {

class DeviceProfile {
 public:
  // Opens (creating when missing) the profile at `dir`: fs/ with "NAND Flash" and "Windows".
  // Returns null and fills `error` when the folder cannot be made.
  static std::shared_ptr<DeviceProfile> open(const std::filesystem::path& dir, std::string* error);

  const std::filesystem::path& root() const { return root_; }
  // The device's file system root; every device path resolves below it.
  const std::filesystem::path& fs_root() const { return fs_root_; }
  std::filesystem::path nand_image() const { return root_ / "nand.img"; }
  std::filesystem::path nand_faults() const { return root_ / "nand.faults"; }
  // The file system's power cut (platform/sys/file_power.h).
  std::filesystem::path fs_faults() const { return root_ / "fs.faults"; }
  // Where the card's contents wait while it is out (scripted "sdcard remove").
  std::filesystem::path sdcard_store() const { return root_ / "sdcard"; }
  // Lock files of the named objects live here.
  std::filesystem::path objects_dir() const { return root_ / ".objects"; }

 private:
  std::filesystem::path root_;
  std::filesystem::path fs_root_;
};

namespace profile {
// The current profile; when none was set, ./device is opened on first use.
std::shared_ptr<DeviceProfile> current();
void set(std::shared_ptr<DeviceProfile> profile);
// The current profile, or null when none was set (opens nothing).
std::shared_ptr<DeviceProfile> peek();
}  // namespace profile

}  // namespace plat
