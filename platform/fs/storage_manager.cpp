// Stores and partitions: "DSK1:" is the SD card, "DSK2:" the flash store; each is present
// while its folder below fs/ exists, looked at on every call.
#include "storage_manager.h"

#include <sys/statvfs.h>

#include <string>

#include "platform/core.h"
#include "platform/store.h"
#include "platform/sys/device_path.h"
#include "platform/sys/kernel_object.h"
#include "search_object.h"

namespace {

// Compared without case; what follows it must be a whole store name.
constexpr std::u16string_view kStorePrefix = u"\\StoreMgr\\";

struct StoreDevice {
  const char16_t* device;
  const char16_t* folder;
};
constexpr StoreDevice kStores[] = {
    {u"DSK1:", u"\\SD Card"},
    {u"DSK2:", u"\\NAND Flash"},
};

// The reference stays valid because it points into the static kStores table.
class StoreObject : public plat::KernelObject {
 public:
  explicit StoreObject(const StoreDevice& d) : device(d) {}
  const StoreDevice& device;
};

// Needs no position: a store has one partition, which FindFirstPartition has already returned.
class PartitionSearch : public plat::fs::SearchObject {};

// Restores the last error, so that a failed probe does not leak its own code; each caller sets the
// one that fits.
bool folder_present(const StoreDevice& d, plat::fs::HostPath& host) {
  DWORD saved = GetLastError();
  bool ok = plat::fs::resolve(d.folder, plat::fs::Resolve::kExisting, host) && host.is_directory;
  SetLastError(saved);
  return ok;
}

const StoreDevice* store_named(std::u16string_view name) {
  // The view is copied into a string because _wcsicmp needs a terminated one.
  for (const auto& d : kStores)
    if (_wcsicmp(std::u16string(name).c_str(), d.device) == 0) return &d;
  return nullptr;
}

}  // namespace

namespace plat::fs {

// False means the path is not the storage manager's and `handle` is untouched. True means the open
// is settled, even when it failed: "\StoreMgr\DSK9:" gives true with INVALID_HANDLE_VALUE and
// ERROR_FILE_NOT_FOUND.
bool open_store_path(const WCHAR* path, HANDLE& handle) {
  std::u16string_view p(path);
  if (p.size() < kStorePrefix.size() ||
      _wcsnicmp(p.data(), kStorePrefix.data(), kStorePrefix.size()) != 0)
    return false;
  const StoreDevice* d = store_named(p.substr(kStorePrefix.size()));
  HostPath host;
  if (!d || !folder_present(*d, host)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    handle = INVALID_HANDLE_VALUE;
    return true;
  }
  handle = handles::insert(std::make_shared<StoreObject>(*d));
  SetLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace plat::fs

HANDLE OpenStore(const WCHAR* deviceName) {
  if (!deviceName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // "DSK1:" becomes "\StoreMgr\DSK1:", so both ways to open a store share one path.
  std::u16string path = std::u16string(kStorePrefix) + deviceName;
  return CreateFileW(path.c_str(), 0, 0, nullptr, 0, 0, nullptr);
}

HANDLE FindFirstPartition(HANDLE store, PPARTINFO info) {
  auto object = plat::handles::get<StoreObject>(store);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_HANDLE_VALUE;
  }
  // The caller must fill in cbSize beforehand; a structure of another size is refused before
  // anything is written to it.
  if (!info || info->cbSize != sizeof(PARTINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  plat::fs::HostPath host;
  // Checked again because the folder may have gone since the store was opened, which is reported
  // as a disconnected device.
  if (!folder_present(object->device, host)) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return INVALID_HANDLE_VALUE;
  }
  // Clearing the structure would wipe the caller's cbSize, so it is carried across.
  DWORD size = info->cbSize;
  *info = PARTINFO{};
  info->cbSize = size;
  wcscpy(info->szPartitionName, u"Part00");
  wcscpy(info->szFileSys, u"FATFS");
  wcscpy(info->szVolumeName, object->device.folder);
  struct statvfs vfs;
  // Sectors are 512 bytes: 1000 blocks of 4096 bytes give 8000. If statvfs fails the count stays
  // zero and the search still succeeds.
  if (statvfs(host.path.c_str(), &vfs) == 0)
    info->snNumSectors = static_cast<ULONGLONG>(vfs.f_blocks) * vfs.f_frsize / 512;
  return plat::handles::insert(std::make_shared<PartitionSearch>());
}

// Always returns FALSE. The error tells a finished search from a handle that is not a partition
// search.
BOOL FindNextPartition(HANDLE search, PPARTINFO) {
  SetLastError(plat::handles::get<PartitionSearch>(search) ? ERROR_NO_MORE_ITEMS : ERROR_INVALID_HANDLE);
  return FALSE;
}
