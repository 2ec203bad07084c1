// The device profile folder and the process's current profile.
#include "platform/sys/device_profile.h"

#include <mutex>
#include <vector>

#include "platform/sys/process_wide.h"

namespace plat {

std::shared_ptr<DeviceProfile> DeviceProfile::open(const std::filesystem::path& dir,
                                                   std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path root = fs::absolute(dir, ec);
  if (ec) root = dir;
  // A profile made now gets its SD card inserted (empty), unless the card's contents already
  // wait out of the slot (sdcard/): a device as a user expects it, ready for the package.
  const bool fresh = !fs::exists(root / "fs", ec) && !fs::exists(root / "sdcard", ec);
  std::vector<const char*> subs = {"fs/NAND Flash", "fs/Windows"};
  if (fresh) subs.push_back("fs/SD Card");
  for (const char* sub : subs) {
    fs::create_directories(root / sub, ec);
    if (ec) {
      if (error) *error = "cannot create " + (root / sub).string() + ": " + ec.message();
      return nullptr;
    }
  }
  auto profile = std::shared_ptr<DeviceProfile>(new DeviceProfile());
  profile->root_ = fs::canonical(root, ec);
  if (ec) profile->root_ = root;
  profile->fs_root_ = profile->root_ / "fs";
  return profile;
}

namespace profile {
namespace {

struct Current {
  std::mutex mutex;
  std::shared_ptr<DeviceProfile> profile;
};

Current& current_profile() { return process_wide<Current>(); }

}  // namespace

std::shared_ptr<DeviceProfile> current() {
  Current& c = current_profile();
  std::lock_guard lock(c.mutex);
  if (!c.profile) c.profile = DeviceProfile::open("device", nullptr);
  return c.profile;
}

std::shared_ptr<DeviceProfile> peek() {
  Current& c = current_profile();
  std::lock_guard lock(c.mutex);
  return c.profile;
}

void set(std::shared_ptr<DeviceProfile> p) {
  Current& c = current_profile();
  std::lock_guard lock(c.mutex);
  c.profile = std::move(p);
}

}  // namespace profile
}  // namespace plat
