/*
 * Builds a throwaway device profile in a fresh temporary folder and keeps it for the life of the
 * process. The first call of get() makes the folder, opens the profile inside it and sets it as
 * the current one. The file helpers then work below the profile's fs/, and an exit handler deletes
 * the whole tree. reset_fs() empties fs/ between inputs and looks for entries that turned up
 * outside it. Removal adds owner permissions first, since a read-only folder would otherwise keep
 * its contents.
 */
#include "fuzz_profile.h"

#include <stdlib.h>
#include <sys/prctl.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/sys/clock.h"
#include "platform/sys/debug_log.h"

namespace fuzz_support {

namespace fs = std::filesystem;

namespace {

// Held outside the class because an atexit handler takes no argument.
fs::path made_dir;

void remove_made_dir() {
  std::error_code ec;
  // Each folder gets its permissions before ++it steps into it, so an unreadable folder can still
  // be walked.
  for (auto it = fs::recursive_directory_iterator(made_dir, ec); it != fs::recursive_directory_iterator(); ++it)
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(made_dir, ec);
}

void make_writable(const fs::path& p) {
  std::error_code ec;
  fs::permissions(p, fs::perms::owner_all, fs::perm_options::add, ec);
  // A link to a folder is not walked, or the permissions of files outside the profile would
  // change.
  if (fs::is_directory(p, ec) && !fs::is_symlink(p, ec))
    for (auto it = fs::recursive_directory_iterator(p, ec); it != fs::recursive_directory_iterator(); ++it)
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ec);
}

void remove_all_below(const fs::path& dir) {
  std::error_code ec;
  make_writable(dir);
  for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
}

}  // namespace

FuzzProfile& FuzzProfile::get() {
  static FuzzProfile profile;
  return profile;
}

FuzzProfile::FuzzProfile() {
  std::string pattern = (fs::temp_directory_path() / "devsw-fuzz-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern holds the real folder name afterwards.
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  dir_ = fs::canonical(pattern);
  made_dir = dir_;
  // Exit work runs in reverse order of registration: the static profile, whose constructor ends
  // after this line, is destroyed before its folder is deleted.
  std::atexit(remove_made_dir);
  std::string error;
  // One level down, so that reset_fs() can notice anything written beside the profile.
  profile_ = plat::DeviceProfile::open(dir_ / "device", &error);
  if (!profile_) {
    std::fprintf(stderr, "device profile: %s\n", error.c_str());
    std::abort();
  }
  plat::profile::set(profile_);
}

void FuzzProfile::write(const std::string& relative, const uint8_t* data, size_t size) const {
  fs::path p = host(relative);
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                             static_cast<std::streamsize>(size));
}

void FuzzProfile::clear(const std::string& relative) const {
  fs::path p = host(relative);
  std::error_code ec;
  fs::create_directories(p, ec);
  remove_all_below(p);
}

bool FuzzProfile::reset_fs(std::initializer_list<const char*> keep) const {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fs_root(), ec)) {
    bool kept = false;
    for (const char* k : keep) kept = kept || e.path().filename() == k;
    if (!kept) {
      make_writable(e.path());
      fs::remove_all(e.path(), ec);
    }
  }
  for (const char* k : keep) clear(k);
  // Nothing may appear beside fs/ in the profile, nor beside the profile in our folder.
  bool sealed = true;
  for (const auto& e : fs::directory_iterator(root(), ec)) {
    auto name = e.path().filename().string();
    if (name == "fs" || name == "nand.img" || name == ".objects" || name == "nand.faults") continue;
    // The loop goes on after a stray entry, so that each one is printed.
    std::fprintf(stderr, "fuzz: %s appeared outside fs/\n", e.path().c_str());
    sealed = false;
  }
  for (const auto& e : fs::directory_iterator(dir_, ec)) {
    if (e.path().filename() == "device") continue;
    std::fprintf(stderr, "fuzz: %s appeared outside the profile\n", e.path().c_str());
    sealed = false;
  }
  return sealed;
}

void quiet_fast_platform() {
  // FUZZ_DEBUG_LOG=FILE keeps the debug lines, to see what one input did.
  const char* log = std::getenv("FUZZ_DEBUG_LOG");
  // A variable that is set but empty counts as unset.
  if (log && *log)
    plat::debug_log::set_file(log);
  else
    plat::debug_log::set_quiet(true);
  plat::clock::set_speed(kClockSpeed);
  // At this speed every platform wait is a few nanoseconds: without the kernel's default 50 us
  // of timer slack each one ends at once instead of costing the input 50 us asleep. Threads
  // made from here on (the updater's worker) inherit it.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

}  // namespace fuzz_support
