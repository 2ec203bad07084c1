// FindFirstFileW / FindNextFileW over a folder of the device.
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "attributes.h"
#include "host_time.h"
#include "platform/core.h"
#include "platform/files.h"
#include "platform/sys/device_path.h"
#include "platform/sys/utf.h"
#include "search_object.h"

namespace {

// Patterns: "*", "*.*", "*.ext", "name*", or an exact name; letters compared without case.
bool matches(std::u16string_view pattern, std::u16string_view name) {
  // An empty pattern matches only an empty name, so an exact pattern fails when the name still has
  // letters left over.
  if (pattern.empty()) return name.empty();
  if (pattern[0] == u'*') {
    // The star tries every length, from nothing to the whole rest of the name. For "*.txt" against
    // "a.txt", i = 0 compares ".txt" with "a.txt" and fails, and i = 1 succeeds. Going up to i ==
    // name.size() is what lets "name*" match "name" itself.
    for (size_t i = 0; i <= name.size(); ++i)
      if (matches(pattern.substr(1), name.substr(i))) return true;
    return false;
  }
  if (name.empty()) return false;
  if (pattern[0] != u'?' && towlower16(pattern[0]) != towlower16(name[0])) return false;
  return matches(pattern.substr(1), name.substr(1));
}

// A search is a snapshot: FindFirstFileW fills `results` completely and `next` is the index of the
// entry to hand out next. Files created or removed later do not change a running search.
class FileSearch : public plat::fs::SearchObject {
 public:
  std::vector<WIN32_FIND_DATAW> results;
  size_t next = 0;
};

// Returns false when the file cannot be read with stat or when its name and terminator would not
// fit in MAX_PATH characters; the caller then leaves the entry out.
bool fill(const std::filesystem::path& host, const std::u16string& name, WIN32_FIND_DATAW& data) {
  struct stat st;
  if (stat(host.c_str(), &st) != 0 || name.size() >= MAX_PATH) return false;
  data = WIN32_FIND_DATAW{};
  data.dwFileAttributes = plat::fs::read_attributes(host);
  data.ftLastAccessTime = plat::fs::to_filetime(st.st_atim);
  data.ftLastWriteTime = plat::fs::to_filetime(st.st_mtim);
  // Where no creation time can be read, the last write time stands in for it.
  if (!plat::fs::read_creation_time(host, data.ftCreationTime)) data.ftCreationTime = data.ftLastWriteTime;
  // Folders keep size zero. A file's size is split over two 32-bit halves: 5368709120 bytes give
  // high 1 and low 1073741824.
  if (!S_ISDIR(st.st_mode)) {
    data.nFileSizeLow = static_cast<DWORD>(st.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
  }
  wcscpy(data.cFileName, name.c_str());
  return true;
}

}  // namespace

HANDLE FindFirstFileW(const WCHAR* pattern, LPWIN32_FIND_DATAW data) {
  if (!pattern || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string full(pattern);
  // "\Temp\*.txt" splits into the folder "\Temp\" and the mask "*.txt". A pattern without a
  // separator is looked up in the root.
  size_t cut = full.find_last_of(u"\\/");
  std::u16string folder = cut == std::u16string::npos ? u"\\" : full.substr(0, cut + 1);
  std::u16string mask = cut == std::u16string::npos ? full : full.substr(cut + 1);
  // Taken literally, "*.*" would demand a dot, and names without an extension would be missed.
  if (mask == u"*.*") mask = u"*";
  plat::fs::HostPath host;
  if (!plat::fs::resolve(folder.c_str(), plat::fs::Resolve::kExisting, host)) return INVALID_HANDLE_VALUE;
  if (!host.is_directory) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto search = std::make_shared<FileSearch>();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(host.path, ec)) {
    std::u16string name;
    if (!plat::decode_utf8(entry.path().filename().string(), name) || !matches(mask, name)) continue;
    // Links that leave fs/ are not listed.
    plat::fs::HostPath check;
    if (!plat::fs::resolve((folder + name).c_str(), plat::fs::Resolve::kExisting, check)) continue;
    WIN32_FIND_DATAW found;
    if (fill(check.path, name, found)) search->results.push_back(found);
  }
  // A folder that could not be iterated also ends here, since its iterator starts at the end. Past
  // this check there is at least one result to return.
  if (search->results.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *data = search->results[search->next++];
  return plat::handles::insert(search);
}

BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) {
  auto search = plat::handles::get<FileSearch>(find);
  if (!search || !data) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // `next` stays at the end, so further calls keep giving the same error.
  if (search->next >= search->results.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *data = search->results[search->next++];
  return TRUE;
}

// Looks the handle up by the base class, so that partition searches close here too.
BOOL FindClose(HANDLE find) {
  if (!plat::handles::get<plat::fs::SearchObject>(find) || !plat::handles::close(find)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
