// A device program that holds a single-instance mutex for a while and reports through the
// debug log; how long it waits comes from HOST_PROBE_WAIT_MS (platform time).
#include <cstdlib>

#include "platform/sys/clock.h"
#include "platform/sys/launcher.h"
#include "platform/windows.h"

namespace {

int WINAPI ProbeMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, u"HOST PROBE");
  if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) return -1;
  NKDbgPrintfW(u"probe started, command line \"%s\"\r\n", commandLine);
  if (std::getenv("HOST_PROBE_HEAP_OVERFLOW")) {
    // A planted fault for the test that a sanitizer report fails an end-to-end test.
    char* block = new char[8];
    static_cast<volatile char*>(block)[8] = 1;
    delete[] block;
  }
  const char* wait = std::getenv("HOST_PROBE_WAIT_MS");
  DWORD start = GetTickCount();
  Sleep(wait ? static_cast<DWORD>(std::atoi(wait)) : 0);
  NKDbgPrintfW(u"probe waited %u ms of platform time\r\n", GetTickCount() - start);
  NKDbgPrintfW(u"probe clock speed %u\r\n", static_cast<unsigned>(plat::clock::speed()));
  CloseHandle(mutex);
  return 0;
}

}  // namespace

const plat::host::ProgramInfo& program_info() {
  static const plat::host::ProgramInfo info{"host_probe", "1.0", "launcher test program", ProbeMain, nullptr, {}};
  return info;
}
