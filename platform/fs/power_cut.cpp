// The file system's power cut: the count of write-type operations, the files open for
// writing, and what a cut leaves of them.
#include "platform/sys/file_power.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "beneath.h"
#include "platform/core.h"
#include "platform/sys/debug_log.h"
#include "platform/sys/device_profile.h"
#include "platform/sys/process.h"
#include "platform/sys/process_wide.h"

namespace plat::file_power {
namespace {

// `kept` is the length that survives a cut: the file's length when it was tracked or last
// committed.
struct OpenForWriting {
  std::filesystem::path relative;  // below fs/, so that a cut applies to the profile's files
  off_t kept;
};

// The process's whole power state, guarded by `mutex`. `count` numbers the operations let through,
// and once `dead` is set each further operation fails until a reset, restored power or another
// profile.
struct State {
  std::mutex mutex;
  Options options;
  bool configured = false;          // by configure(), or fs.faults read for `loaded_for`
  const DeviceProfile* loaded_for = nullptr;
  uint64_t count = 0;
  bool dead = false;
  std::map<int, OpenForWriting> open;
};

State& state() {
  return process_wide<State>();
}

off_t length_of(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? st.st_size : 0;
}

// fs.faults of the current profile, once per profile.
void load_profile_faults(State& s) {
  // Options set by configure() win: the profile's file is then not read at all.
  if (s.configured) return;
  auto profile = profile::peek();
  // `loaded_for` is set before the file is opened, so a missing or faulty fs.faults is not tried
  // again on each operation.
  if (!profile || profile.get() == s.loaded_for) return;
  // Another profile is another device, with its power on.
  s.loaded_for = profile.get();
  s.options.cut_after.reset();
  s.count = 0;
  s.dead = false;
  s.open.clear();
  std::ifstream in(profile->fs_faults(), std::ios::binary);
  if (!in) return;
  std::ostringstream text;
  text << in.rdbuf();
  std::string error;
  if (!parse_faults(text.str(), s.options.cut_after, &error)) debug_log::write_line("[fs] " + error);
}

// Every file open for writing back to the length it kept.
void lose_unclosed_data(State& s) {
  auto profile = profile::peek();
  if (!profile) return;
  for (const auto& [fd, file] : s.open) {
    const std::filesystem::path host = profile->fs_root() / file.relative;
    int out = fs::open_beneath(host, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (out < 0) continue;
    struct stat st;
    // Only growth is undone. A file that kept 100 bytes and has 150 goes back to 100, while bytes
    // overwritten within the first 100 stay as written.
    if (fstat(out, &st) == 0 && st.st_size > file.kept) {
      // A file with several names is separated first, so that the cut does not shorten it under
      // its other names. The call can give back a negative descriptor, hence the checks below.
      if (st.st_nlink > 1) out = fs::unshare_hard_link(host, out, O_WRONLY | O_NOFOLLOW | O_CLOEXEC, true);
      if (out >= 0 && ftruncate(out, file.kept) != 0) debug_log::write_line("[fs] cannot cut back " + host.string());
    }
    if (out >= 0) ::close(out);
  }
}

}  // namespace

void configure(Options options) {
  // Leaves the count, the dead flag and the tracked files as they are; reset() clears those.
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.options = std::move(options);
  s.configured = true;
}

void reset() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.options = Options{};
  s.configured = false;
  s.loaded_for = nullptr;
  s.count = 0;
  s.dead = false;
  s.open.clear();
}

// Does not set `configured`, so the first operation under a profile not yet loaded replaces this
// value with that profile's.
void set_cut_after(std::optional<uint64_t> cut_after) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.options.cut_after = cut_after;
}

void restore_power() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.dead = false;
  // The count still stands at the limit, so keeping the limit would cut the power again at the
  // next operation.
  s.options.cut_after.reset();
}

bool powered() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return !s.dead;
}

uint64_t operations() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.count;
}

// Text after '#' and blank lines are ignored, and the last power_cut line wins. `cut_after` is
// written only when the whole text is valid; text without a fault clears it.
bool parse_faults(std::string_view text, std::optional<uint64_t>& cut_after, std::string* error) {
  std::istringstream lines{std::string(text)};
  std::string line;
  std::optional<uint64_t> found;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string keyword, value, extra;
    if (!(words >> keyword)) continue;
    uint64_t n = 0;
    bool ok = keyword == "power_cut" && (words >> value) && !(words >> extra);
    if (ok) {
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      // The number must use up the whole word: "3" is accepted and "3x" is not.
      ok = ec == std::errc() && end == value.data() + value.size();
    }
    if (!ok) {
      if (error)
        *error = "fs.faults line " + std::to_string(number) + ": " + keyword +
                 (keyword == "power_cut" ? ": takes one number" : ": unknown fault");
      return false;
    }
    found = n;
  }
  cut_after = found;
  return true;
}

bool check_powered() {
  if (powered()) return true;
  SetLastError(ERROR_NOT_READY);
  return false;
}

// Asked before each write-type operation, with the limit as the number let through. With cut_after
// = 2, indexes 0 and 1 pass; the third call finds index 2, cuts the power and fails, leaving the
// count at 2.
bool operation(const char* what) {
  State& s = state();
  std::unique_lock lock(s.mutex);
  load_profile_faults(s);
  if (s.dead) {
    SetLastError(ERROR_NOT_READY);
    return false;
  }
  const uint64_t index = s.count;
  if (auto before = s.options.before_operation) {
    // The hook runs without the lock because the mutex is not recursive and the hook may call
    // functions here. The limit is read after relocking, so a hook can still set it for this very
    // operation.
    lock.unlock();
    before(index, what);
    lock.lock();
  }
  if (!s.options.cut_after || index < *s.options.cut_after) {
    ++s.count;
    return true;
  }
  s.dead = true;
  lose_unclosed_data(s);
  auto handler = s.options.on_power_cut;
  // The handler is copied and the lock released first, so that the handler may call back, for
  // example to restore power.
  lock.unlock();
  const std::string reason = std::string("power cut before file ") + what + " after " + std::to_string(index) +
                             " file operations";
  debug_log::write_line("[fs] " + reason);
  if (handler)
    handler(reason);
  else
    process::exit(0, reason);
  // Reached when a handler returns: the operation that met the cut fails like those after it.
  SetLastError(ERROR_NOT_READY);
  return false;
}

void track(int fd, const std::filesystem::path& host) {
  State& s = state();
  auto profile = profile::peek();
  std::lock_guard lock(s.mutex);
  // The starting length counts as kept, so data already in the file outlives a cut. The path is
  // stored relative to the profile's root, which lose_unclosed_data puts back in front.
  s.open[fd] = {profile ? host.lexically_relative(profile->fs_root()) : host, length_of(fd)};
}

void commit(int fd) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (auto it = s.open.find(fd); it != s.open.end()) it->second.kept = length_of(fd);
}

// Call this before closing the descriptor: its number may be reused at once, and a late call would
// then drop another file's record.
void untrack(int fd) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.open.erase(fd);
}

}  // namespace plat::file_power
