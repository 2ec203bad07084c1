// The registry of device-name openers.
#include "platform/sys/device_names.h"

#include <map>
#include <mutex>

#include "platform/text.h"
#include "platform/sys/process_wide.h"

namespace plat::device_names {
namespace {

std::u16string upper(std::u16string s) {
  for (auto& c : s) c = towupper16(c);
  return s;
}

struct Registry {
  std::mutex mutex;
  std::map<std::u16string, Opener> openers;  // upper-case prefix
};

Registry& registry() {
  return process_wide<Registry>();
}

}  // namespace

// A second registration of a prefix replaces the first, and an empty opener removes it.
void register_opener(const std::u16string& prefix, Opener opener) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (opener)
    r.openers[upper(prefix)] = std::move(opener);
  else
    r.openers.erase(upper(prefix));
}

// Only names ending in a colon are devices: "com1:" matches the prefix "COM1". The opener is
// returned by value, so it runs after the lock is released.
Opener find(const WCHAR* path) {
  if (!path) return {};
  std::u16string name = upper(path);
  if (name.empty() || name.back() != u':') return {};
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // The map is sorted, so a shorter prefix such as "COM" wins over "COM1".
  for (auto& [prefix, opener] : r.openers)
    if (name.compare(0, prefix.size(), prefix) == 0) return opener;
  return {};
}

}  // namespace plat::device_names
