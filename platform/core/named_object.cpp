// Named objects: one registry per process, and a lock file per name in the device profile
// that tells other processes the name is in use. Each process holds a shared lock while it
// has the name open; a newcomer that cannot take the lock exclusively knows the name exists.
#include "named_object.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>

#include "platform/core.h"
#include "platform/sys/device_profile.h"
#include "platform/sys/utf.h"
#include "platform/sys/process_wide.h"

namespace plat::named {
namespace {

// Holds the shared lock on a name's lock file for the lifetime of the object.
class NameLock {
 public:
  explicit NameLock(int fd) : fd_(fd) {}
  ~NameLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  NameLock(const NameLock&) = delete;
  NameLock& operator=(const NameLock&) = delete;

 private:
  int fd_;
};

// Keeps the object and its lock together; the registry holds only weak references.
struct Entry {
  std::string kind;
  std::weak_ptr<KernelObject> object;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, Entry> entries;  // key: profile root + name
};

Registry& registry() {
  return process_wide<Registry>();
}

std::string lock_file_name(const std::string& kind, const std::string& name) {
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
  std::string safe;
  for (unsigned char c : name) {
    if (safe.size() >= 40) break;
    safe += (isalnum(c) || c == '-' || c == '_') ? static_cast<char>(c) : '_';
  }
  char tail[24];
  std::snprintf(tail, sizeof tail, "-%016llx", static_cast<unsigned long long>(hash));
  return kind + "-" + safe + tail + ".lock";
}

// Takes the name's lock file: exclusive first (to learn whether another process has it),
// then shared. Returns the held lock, or null when the profile has no room for lock files.
std::shared_ptr<NameLock> take_lock(const std::filesystem::path& file, bool* other_process) {
  *other_process = false;
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) *other_process = true;
  // Converting (or taking) a shared lock waits only while a newcomer briefly holds it
  // exclusively.
  ::flock(fd, LOCK_SH);
  return std::make_shared<NameLock>(fd);
}

}  // namespace

std::shared_ptr<KernelObject> open(const std::string& kind, const std::u16string& name,
                                   const std::function<std::shared_ptr<KernelObject>()>& make,
                                   bool* existed) {
  *existed = false;
  auto profile = profile::current();
  std::string utf8 = to_utf8(name);
  std::string key = (profile ? profile->root().string() : std::string()) + "\n" + utf8;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.entries.find(key);
  if (it != r.entries.end()) {
    if (auto object = it->second.object.lock()) {
      if (it->second.kind != kind) return nullptr;
      *existed = true;
      return object;
    }
  }
  std::shared_ptr<NameLock> name_lock;
  if (profile) {
    std::error_code ec;
    std::filesystem::create_directories(profile->objects_dir(), ec);
    bool other = false;
    name_lock = take_lock(profile->objects_dir() / lock_file_name(kind, utf8), &other);
    *existed = other;
  }
  std::shared_ptr<KernelObject> made = make();
  // The lock lives exactly as long as the object: the deleter of a wrapper releases it.
  KernelObject* raw = made.get();
  std::shared_ptr<KernelObject> object(raw, [made, name_lock](KernelObject*) mutable {
    made.reset();
    name_lock.reset();
  });
  r.entries[key] = Entry{kind, object};
  return object;
}

}  // namespace plat::named
