// CheckPackage: wait for the flash store and the SD card, read and check the package
// header, choose the updates and start the worker.
#include <cstring>

#include "ce_file.h"
#include "package_sections.h"
#include "shown_text.h"
#include "unzip_dialog.h"
#include "update_engine.h"

namespace {

constexpr DWORD kFirstNoticeMs = 2000;
constexpr DWORD kWaitTickMs = 1000;
constexpr int kDeviceWaitRepeats = 180;
constexpr int kCardWaitRepeats = 120;
constexpr DWORD kPreviousWorkerWaitMs = 5000;

// Probes the store until it is present, showing the seconds waited. Returns whether the store
// appeared within `repeats` one-second waits.
bool WaitForStore(CCeUnzipDialog* screen, const WCHAR* device, int waitingText, int repeats) {
  bool present = screen->storeProbe.Open(device) != 0;
  for (int n = 0; !present && n < repeats; ++n) {
    WCHAR body[1024];
    wsprintfW(body, screen->texts[waitingText], n);
    screen->ShowMessageBox(screen->texts[TEXT_ERROR], body, 0);
    Sleep(kWaitTickMs);
    present = screen->storeProbe.Open(device) != 0;
  }
  return present;
}

// A retry can come while the previous worker still cleans up after its failure box.
void WaitForPreviousWorker() {
  DWORD start = GetTickCount();
  while (workerThread.load() && GetTickCount() - start < kPreviousWorkerWaitMs) Sleep(10);
}

// Only the low 32 bits of the header's 64-bit sizes are used.
DWORD low32(ULONGLONG v) { return static_cast<DWORD>(v); }

}  // namespace

int CCeUnzipDialog::CheckPackage() {
  WaitForPreviousWorker();
  ShowMessageBox(texts[TEXT_NOTICE], texts[TEXT_DEVICE_CHECKING], 0);
  Sleep(kFirstNoticeMs);

  bool device = WaitForStore(this, u"DSK2:", TEXT_DEVICE_INIT, kDeviceWaitRepeats);
  ClearMessageBox(nullptr, 0);
  storeProbe.Close();
  if (!device) {
    ShowError(TEXT_DEVICE_INIT_FAIL);
    return 0;
  }
  ClearMessageBox(nullptr, 0);

  bool card = WaitForStore(this, u"DSK1:", TEXT_SDCARD_CHECKING, kCardWaitRepeats);
  ClearMessageBox(nullptr, 0);
  storeProbe.Close();
  if (!card) {
    ShowError(TEXT_SDCARD_DETECT_FAIL);
    return 0;
  }

  CCeFile package;
  if (!package.Open(kPackagePath, u"rb")) {
    ShowError(TEXT_UPGRADE_FILE_NOT_EXIST);
    return 0;
  }
  // A short file leaves the rest of the header zero, not the previous package's.
  std::memset(&packageHeader, 0, sizeof packageHeader);
  DWORD got = package.Read(&packageHeader, 1, sizeof packageHeader);
  WCHAR reason[PACKAGE_REASON_CHARS];
  int empty = 0;
  if (!CheckPackageHeader(packageHeader, got, reason, &empty)) {
    package.Close();
    LogPackageProblem(reason);
    // A package without archives is refused with a box, but its run ends as every run does.
    if (empty) DeleteFileW(kSosFile);
    ShowError(TEXT_UPGRADE_FILE_NOT_EXIST);
    return 0;
  }

  ReportProgress(this, 0, 1);
  DrawUpdateBackground();

  NKDbgPrintfW(u"Flash Size : %d\r\n", low32(packageHeader.osSize));
  NKDbgPrintfW(u"Application Size : %d\r\n", low32(packageHeader.appSize));
  WCHAR version[sizeof packageHeader.osVersion + 1] = {};
  for (size_t i = 0; i < sizeof packageHeader.osVersion && packageHeader.osVersion[i]; ++i)
    version[i] = static_cast<unsigned char>(packageHeader.osVersion[i]);
  NKDbgPrintfW(u"OS Version : %s\r\n", ShownText(version).text);

  updateFlags = 0;
  if (packageHeader.osSize > kEmptyArchiveSize) updateFlags |= UPDATE_OS;
  if (packageHeader.appSize > kEmptyArchiveSize) updateFlags |= UPDATE_APP;
  progressStart = 0;
  progressEnd = updateFlags == UPDATE_OS ? 40 : updateFlags == (UPDATE_OS | UPDATE_APP) ? 20 : 0;
  package.Close();

  // Started suspended so that the slot holds the handle before the worker can clear it.
  AddRef();
  HANDLE worker = CreateThread(nullptr, 0, UpdateWorker, this, CREATE_SUSPENDED, nullptr);
  if (!worker) {
    Release();
    return 0;
  }
  workerThread.store(worker);
  ResumeThread(worker);
  return 1;
}
