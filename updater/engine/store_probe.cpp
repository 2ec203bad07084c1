/*
 * Probes a storage device by opening its store and starting a partition search. The handles and
 * the partition buffer stay held until Close, which a new Open, a failed Open and the destructor
 * all run.
 */
#include "store_probe.h"

namespace {

// The prefix takes 10 characters, so 10 + 245 + 1 for the terminator is 256, within MAX_PATH
// (260).
constexpr size_t kMaxDeviceNameLength = 245;

bool empty_handle(HANDLE h) { return h == nullptr || h == INVALID_HANDLE_VALUE; }

}  // namespace

CCeStoreProbe::CCeStoreProbe() : store(nullptr), search(nullptr), partitionInfo(nullptr) {}

CCeStoreProbe::~CCeStoreProbe() { Close(); }

int CCeStoreProbe::Open(const WCHAR* deviceName) {
  Close();
  WCHAR path[MAX_PATH] = u"\\StoreMgr\\";
  wcsncat(path, deviceName, kMaxDeviceNameLength);
  store = CreateFileW(path, 0, 0, nullptr, 0, 0, nullptr);
  if (store != INVALID_HANDLE_VALUE) {
    partitionInfo = new PARTINFO();
    partitionInfo->cbSize = sizeof(PARTINFO);
    search = FindFirstPartition(store, partitionInfo);
    if (search != INVALID_HANDLE_VALUE) return 1;
  }
  Close();
  return 0;
}

void CCeStoreProbe::Close() {
  delete partitionInfo;
  partitionInfo = nullptr;
  if (!empty_handle(search)) FindClose(search);
  if (!empty_handle(store)) CloseHandle(store);
  search = nullptr;
  store = nullptr;
}
