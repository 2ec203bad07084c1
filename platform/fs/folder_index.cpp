/*
 * Finds the host's spelling of a file name given in any case, using a per-process index of folder
 * listings. A lookup takes the folder's status and compares it with the one stored beside the
 * names; only a difference or an unknown folder causes a new read. Creating a file changes that
 * status, so note_created adds the name and renews the status together, which keeps the listing
 * usable. The index is shared by all threads and is touched only under its mutex.
 */
#include "folder_index.h"

#include <dirent.h>
#include <sys/stat.h>

#include <mutex>
#include <unordered_map>

#include "platform/core.h"
#include "platform/sys/process_wide.h"
#include "platform/sys/utf.h"

namespace plat::fs {
namespace {

// Folders kept at most; more start the index afresh.
constexpr size_t kMaxFolders = 64;

// `status` is the one taken before the names were read, or after the last creation noted.
struct FolderNames {
  struct stat status;
  std::unordered_map<std::u16string, std::string> names;  // folded name -> host name
};

struct Index {
  std::mutex mutex;
  std::unordered_map<std::string, FolderNames> folders;
};

Index& folder_index() { return process_wide<Index>(); }

std::u16string folded(std::u16string name) {
  for (char16_t& c : name) c = towlower16(c);
  return name;
}

// Device and inode are compared as well as times, so another folder put at the same path is not
// taken for the old one.
bool same_status(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec && a.st_nlink == b.st_nlink;
}

bool read_folder(const std::filesystem::path& dir, FolderNames* out) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  while (dirent* e = readdir(d)) {
    std::u16string name;
    // emplace keeps the first entry: if the folder lists "README" and then "readme", both fold to
    // "readme" and "README" is the answer. Names that do not decode are left out.
    if (decode_utf8(e->d_name, name)) out->names.emplace(folded(name), e->d_name);
  }
  closedir(d);
  return true;
}

}  // namespace

std::string find_folded(const std::filesystem::path& dir, const std::u16string& name) {
  struct stat before;
  if (stat(dir.c_str(), &before) != 0) return {};
  Index& ix = folder_index();
  std::lock_guard<std::mutex> lock(ix.mutex);
  auto it = ix.folders.find(dir.string());
  if (it == ix.folders.end() || !same_status(it->second.status, before)) {
    FolderNames fresh;
    fresh.status = before;
    if (!read_folder(dir, &fresh)) return {};
    struct stat after;
    // A folder that changed while it was read is not kept: the next lookup reads it again.
    bool steady = stat(dir.c_str(), &after) == 0 && same_status(before, after);
    auto found = fresh.names.find(folded(name));
    // The result is copied out here because `fresh` is moved into the index below.
    std::string result = found == fresh.names.end() ? std::string() : found->second;
    if (steady) {
      // Clearing invalidates `it`, so it must not be used after this point on this path.
      if (ix.folders.size() >= kMaxFolders) ix.folders.clear();
      ix.folders.insert_or_assign(dir.string(), std::move(fresh));
    } else if (it != ix.folders.end()) {
      ix.folders.erase(it);
    }
    return result;
  }
  auto found = it->second.names.find(folded(name));
  return found == it->second.names.end() ? std::string() : found->second;
}

void note_created(const std::filesystem::path& host) {
  const std::filesystem::path dir = host.parent_path();
  Index& ix = folder_index();
  std::lock_guard<std::mutex> lock(ix.mutex);
  auto it = ix.folders.find(dir.string());
  // A folder that is not indexed needs nothing: its first lookup will read the new name from disk.
  if (it == ix.folders.end()) return;
  struct stat now;
  std::u16string name;
  // Without a status or a decoded name the listing cannot be brought up to date, so it is dropped
  // and read again at the next lookup.
  if (stat(dir.c_str(), &now) != 0 || !decode_utf8(host.filename().string(), name)) {
    ix.folders.erase(it);
    return;
  }
  it->second.names.emplace(folded(name), host.filename().string());
  // Without the new status the next find_folded would see a changed folder and read it all again.
  it->second.status = now;
}

void reset_folder_index() {
  Index& ix = folder_index();
  std::lock_guard<std::mutex> lock(ix.mutex);
  ix.folders.clear();
}

}  // namespace plat::fs
