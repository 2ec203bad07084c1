// Case-insensitive, sandboxed resolution of device paths below fs/.
#include "platform/sys/device_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "folder_index.h"
#include "platform/core.h"
#include "platform/sys/device_profile.h"
#include "platform/sys/host_faults.h"
#include "platform/sys/utf.h"

namespace plat::fs {
namespace {

// Counted in UTF-8 bytes, not characters: a name of 100 characters of three bytes each is 300
// bytes and is refused.
constexpr size_t kMaxNameBytes = 255;

bool fail(DWORD error) {
  SetLastError(error);
  return false;
}

// The colon is in the refused set, so a path with a drive letter fails as an invalid name.
bool bad_character(WCHAR c) {
  static const std::u16string_view kRefused = u":*?\"<>|";
  return c < 0x20 || kRefused.find(c) != std::u16string_view::npos;
}

// Splits on '\' and '/', dropping empty and "." names.
bool split(std::u16string_view path, std::vector<std::u16string>& names) {
  std::u16string name;
  auto flush = [&] {
    if (!name.empty() && name != u".") names.push_back(name);
    name.clear();
  };
  for (WCHAR c : path) {
    if (c == u'\\' || c == u'/')
      flush();
    else
      name += c;
  }
  flush();
  return true;
}

// The host name in `dir` that matches `name` without case; the exact name wins.
std::string match_in(const std::filesystem::path& dir, const std::u16string& name) {
  std::string exact = to_utf8(name);
  struct stat st;
  // lstat also finds a dangling link, which resolve() then handles as a link instead of a free
  // name.
  if (lstat((dir / exact).c_str(), &st) == 0) return exact;
  return find_folded(dir, name);
}

// Compares whole names, so /p/fs2 is not inside /p/fs although its text begins the same way.
bool inside(const std::filesystem::path& root, const std::filesystem::path& p) {
  auto r = root.begin(), q = p.begin();
  for (; r != root.end(); ++r, ++q)
    if (q == p.end() || *r != *q) return false;
  return true;
}

}  // namespace

// Walks down from the canonical root, turning each name into the host's own spelling and each
// permitted link into its target. The resulting path therefore holds no links, which the later
// opens with O_NOFOLLOW depend on. On failure the last error is set and `out` stays cleared.
bool resolve(const WCHAR* device_path, Resolve mode, HostPath& out) {
  out = HostPath{};
  if (!device_path) return fail(ERROR_INVALID_PARAMETER);
  std::u16string_view path(device_path);
  if (path.size() > MAX_PATH - 1) return fail(ERROR_FILENAME_EXCED_RANGE);
  auto profile = profile::current();
  if (!profile) return fail(ERROR_PATH_NOT_FOUND);
  std::error_code ec;
  std::filesystem::path root = std::filesystem::canonical(profile->fs_root(), ec);
  if (ec) return fail(ERROR_PATH_NOT_FOUND);

  std::vector<std::u16string> names;
  split(path, names);
  for (const auto& name : names) {
    // Refused before the disk is touched, even where the path would come back inside, as in
    // a\..\b.
    if (name == u"..") return fail(ERROR_ACCESS_DENIED);
    for (WCHAR c : name)
      if (bad_character(c)) return fail(ERROR_INVALID_NAME);
    if (to_utf8(name).size() > kMaxNameBytes) return fail(ERROR_FILENAME_EXCED_RANGE);
  }

  std::filesystem::path current = root;
  for (size_t i = 0; i < names.size(); ++i) {
    bool last = i + 1 == names.size();
    std::string host_name = match_in(current, names[i]);
    if (host_name.empty()) {
      // A missing folder on the way fails in both modes; only the last name may be absent, and
      // then the path keeps the caller's spelling with exists false.
      if (!last) return fail(ERROR_PATH_NOT_FOUND);
      if (mode == Resolve::kExisting) return fail(ERROR_FILE_NOT_FOUND);
      out.path = current / to_utf8(names[i]);
      return true;
    }
    std::filesystem::path next = current / host_name;
    struct stat st;
    if (lstat(next.c_str(), &st) != 0) return fail(ERROR_PATH_NOT_FOUND);
    if (S_ISLNK(st.st_mode)) {
      // A link is followed only while it stays inside fs/.
      std::filesystem::path target = std::filesystem::canonical(next, ec);
      if (ec) {
        if (!last || mode == Resolve::kExisting) return fail(last ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        return fail(ERROR_ACCESS_DENIED);  // a dangling link is never created through
      }
      if (!inside(root, target)) {
        host_faults::note_link_out(next.string(), target.string());  // the user hears why
        return fail(ERROR_ACCESS_DENIED);
      }
      // The walk goes on from the real target, and its own type replaces that of the link for the
      // folder check.
      next = target;
      if (stat(next.c_str(), &st) != 0) return fail(ERROR_PATH_NOT_FOUND);
    }
    if (!last && !S_ISDIR(st.st_mode)) return fail(ERROR_PATH_NOT_FOUND);
    current = next;
    if (last) {
      out.exists = true;
      out.is_directory = S_ISDIR(st.st_mode);
    }
  }
  out.path = current;
  // An empty path, "\" and "." leave no names and mean the root itself.
  if (names.empty()) {
    out.exists = out.is_directory = out.is_root = true;
  }
  return true;
}

}  // namespace plat::fs
