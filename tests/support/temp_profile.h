// A temporary device profile for one test: made fresh, set as the current profile, and
// removed (with the previous profile restored) when the test ends.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/sys/device_profile.h"

namespace testing_support {

// A fresh empty host folder that is removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class TempProfile {
 public:
  TempProfile();
  ~TempProfile();
  TempProfile(const TempProfile&) = delete;
  TempProfile& operator=(const TempProfile&) = delete;

  const std::filesystem::path& root() const { return profile_->root(); }
  const std::filesystem::path& fs_root() const { return profile_->fs_root(); }
  std::shared_ptr<plat::DeviceProfile> profile() const { return profile_; }

  // Host path of a file below fs/ (relative, with '/' separators), for checks and fixtures.
  std::filesystem::path host(const std::string& relative) const { return fs_root() / relative; }
  // Writes a host file below fs/, creating its folders.
  void write(const std::string& relative, const std::string& bytes) const;
  std::string read(const std::string& relative) const;

 private:
  TempDir dir_;
  std::shared_ptr<plat::DeviceProfile> previous_;
  std::shared_ptr<plat::DeviceProfile> profile_;
};

}  // namespace testing_support
