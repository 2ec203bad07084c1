/*
 * Keeps the access and share flags of each registered open, grouped by the file's device and
 * inode, and decides from them whether another open or a delete may go ahead. A caller gets the
 * key from key_of, registers with it, and must later unregister with the same key, access and
 * share, since that is how the record is found. The table is one per process and is guarded by its
 * mutex.
 */
#include "open_files.h"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <vector>

#include "platform/core.h"
#include "platform/files.h"
#include "platform/sys/process_wide.h"

namespace plat::fs {
namespace {

struct Open {
  DWORD access;
  DWORD share;
};

struct Table {
  std::mutex mutex;
  std::map<FileKey, std::vector<Open>> opens;
};

Table& table() {
  return process_wide<Table>();
}

bool reads(DWORD access) { return access & GENERIC_READ; }
bool writes(DWORD access) { return access & GENERIC_WRITE; }

// The test runs both ways: each open's access must be allowed by the other's share flags. A reader
// that shares only reading thus blocks a later writer, even if that writer shares everything.
bool compatible(const Open& a, const Open& b) {
  if (reads(a.access) && !(b.share & FILE_SHARE_READ)) return false;
  if (writes(a.access) && !(b.share & FILE_SHARE_WRITE)) return false;
  if (reads(b.access) && !(a.share & FILE_SHARE_READ)) return false;
  if (writes(b.access) && !(a.share & FILE_SHARE_WRITE)) return false;
  return true;
}

}  // namespace

// stat follows links, so different paths to one file, hard links included, give the same key and
// share one list of opens.
bool key_of(const char* host_path, FileKey& key) {
  struct stat st;
  if (stat(host_path, &st) != 0) return false;
  key = FileKey{st.st_dev, st.st_ino};
  return true;
}

bool register_open(const FileKey& key, DWORD access, DWORD share) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  Open mine{access, share};
  auto& list = t.opens[key];
  for (const Open& other : list) {
    if (!compatible(other, mine)) {
      if (list.empty()) t.opens.erase(key);
      SetLastError(ERROR_SHARING_VIOLATION);
      return false;
    }
  }
  list.push_back(mine);
  return true;
}

void unregister_open(const FileKey& key, DWORD access, DWORD share) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.opens.find(key);
  if (it == t.opens.end()) return;
  auto& list = it->second;
  // Only one record is removed. Two opens with equal flags are interchangeable, so it does not
  // matter which of them goes.
  for (auto o = list.begin(); o != list.end(); ++o) {
    if (o->access == access && o->share == share) {
      list.erase(o);
      break;
    }
  }
  // An empty list is dropped, so the table holds no entry for a file once its last open is gone.
  if (list.empty()) t.opens.erase(it);
}

bool delete_blocked(const FileKey& key) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.opens.find(key);
  if (it == t.opens.end()) return false;
  for (const Open& o : it->second)
    if (!(o.share & FILE_SHARE_DELETE)) return true;
  return false;
}

}  // namespace plat::fs
