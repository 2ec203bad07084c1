// One "[host]" line for each kind of host fault, the first time it is seen.
#include "platform/sys/host_faults.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>

#include "platform/sys/debug_log.h"
#include "platform/sys/device_profile.h"
#include "platform/sys/process_wide.h"

namespace plat::host_faults {
namespace {

struct Kind {
  int err;
  const char* what;
};

constexpr Kind kKinds[] = {
    {EROFS, "the host file system is read-only"},
    {ENOSPC, "no space left on the host's disk"},
    {EDQUOT, "the host's disk quota is used up"},
    {EFBIG, "the host's file size limit is reached"},
};
// Taken from the table, so the flags in g_told, which share its indexes, grow with it.
constexpr size_t kKindCount = sizeof kKinds / sizeof kKinds[0];

std::atomic<bool> g_told[kKindCount];

struct ToldLinks {
  std::mutex mutex;
  std::set<std::string> links;
};

ToldLinks& told_links() {
  return process_wide<ToldLinks>();
}

// The profile is only peeked at and may be absent, in which case a general phrase stands in for
// the path.
std::string device_files() {
  auto profile = profile::peek();
  return "the device's files in " + (profile ? profile->fs_root().string() : std::string("its profile"));
}

}  // namespace

// Returns true when err is one of the listed kinds, even if its line was written earlier, and
// false for any other error. An empty where names the device's files.
bool note(int err, const std::string& where) {
  for (size_t i = 0; i < kKindCount; ++i) {
    if (kKinds[i].err != err) continue;
    // exchange sets the flag and returns its old value in one step, so of several threads failing
    // at once only one writes the line.
    if (!g_told[i].exchange(true))
      debug_log::write_line(std::string("[host] ") + kKinds[i].what + ": cannot write " +
                            (where.empty() ? device_files() : where));
    return true;
  }
  return false;
}

void note_link_out(const std::string& link, const std::string& target) {
  {
    ToldLinks& told = told_links();
    std::lock_guard lock(told.mutex);
    // insert reports whether the link was new. The key is the link alone, so a changed target does
    // not bring a second line.
    if (!told.links.insert(link).second) return;
  }
  debug_log::write_line("[host] a symbolic link leads out of the device's files: " + link + " -> " + target +
                        " (the device gets access denied)");
}

// Afterwards each kind of fault and each link is reported once more.
void reset() {
  for (auto& told : g_told) told = false;
  ToldLinks& told = told_links();
  std::lock_guard lock(told.mutex);
  told.links.clear();
}

}  // namespace plat::host_faults
