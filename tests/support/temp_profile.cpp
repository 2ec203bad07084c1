/*
 * Gives a test a folder and a device profile of its own and takes both away again. TempDir makes
 * and removes the folder; TempProfile opens a profile inside it, makes it the current one and puts
 * the previous one back at the end. Nested TempProfiles must therefore end in the reverse order.
 */
#include "temp_profile.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace testing_support {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "devsw-XXXXXX").string();
  // mkdtemp writes the name it made over the X's in pattern, which is read again below.
  char* made = mkdtemp(pattern.data());
  if (!made) ADD_FAILURE() << "mkdtemp failed";
  path_ = fs::canonical(pattern);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only files and folders do not stop the clean-up.
  for (auto it = fs::recursive_directory_iterator(path_, ec); it != fs::recursive_directory_iterator(); ++it)
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

TempProfile::TempProfile() : previous_(plat::profile::peek()) {
  std::string error;
  profile_ = plat::DeviceProfile::open(dir_.path() / "device", &error);
  if (!profile_) ADD_FAILURE() << error;
  plat::profile::set(profile_);
}

// Runs before the members go; dir_, declared first, is removed last, after profile_ has been let
// go.
TempProfile::~TempProfile() { plat::profile::set(previous_); }

void TempProfile::write(const std::string& relative, const std::string& bytes) const {
  fs::path p = host(relative);
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string TempProfile::read(const std::string& relative) const {
  std::ifstream in(host(relative), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace testing_support
