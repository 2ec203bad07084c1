#include "sanitizer_exit.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLAT_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define PLAT_TSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PLAT_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define PLAT_TSAN 1
#endif

#if PLAT_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace plat::sanitizers {
namespace {

#if PLAT_ASAN || PLAT_TSAN
std::atomic<int> g_reports{0};
#endif

#if PLAT_ASAN
// A fatal report ends the process once it is printed; this long at most is waited for that.
constexpr auto kReportPatience = std::chrono::seconds(30);
#endif

}  // namespace

int settle(int status) {
#if PLAT_ASAN
  auto give_up = std::chrono::steady_clock::now() + kReportPatience;
  while (__asan_report_present() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (__lsan_do_recoverable_leak_check()) ++g_reports;
#endif
#if PLAT_ASAN || PLAT_TSAN
  if (g_reports.load() > 0) {
    std::fprintf(stderr, "[host] the program printed %d sanitizer report(s)\n", g_reports.load());
    return kReportedStatus;
  }
#endif
  return status;
}

}  // namespace plat::sanitizers

#if PLAT_ASAN || PLAT_TSAN
// The runtimes call this at the end of every report (ASan, UBSan, LSan, TSan); it counts the
// report and prints its summary line as the runtime's own version does.
extern "C" void __sanitizer_report_error_summary(const char* summary) {
  ++plat::sanitizers::g_reports;
  std::fprintf(stderr, "%s\n", summary);
}
#endif
