/*
 * Prints debug lines and reads them back through a LineWaiter, which gives either the whole text
 * or a timed wait for one line. Each test makes its waiter before it prints, and a wait that
 * succeeds uses up the line it matched.
 */
#include <gtest/gtest.h>

#include "platform/core.h"
#include "platform/sys/debug_log.h"

namespace {

TEST(DebugLog, OneUtf8LineWithoutLineEndPerCall) {
  plat::debug_log::LineWaiter waiter;
  NKDbgPrintfW(u"[INFO] Nandwright is started!!!!!!!!\r\n");
  NKDbgPrintfW(u"%s : %d\r\n", u"알림", 3);
  std::string all = waiter.all_text();
  // The \r\n at the end of each call's text arrives as a single \n.
  EXPECT_EQ(all, "[INFO] Nandwright is started!!!!!!!!\n알림 : 3\n");
}

TEST(DebugLog, WaitsForALineFromAnotherThread) {
  plat::debug_log::LineWaiter waiter;
  HANDLE t = CreateThread(nullptr, 0, [](LPVOID) -> DWORD {
    Sleep(30);
    NKDbgPrintfW(u"OS Update done\r\n");
    return 0;
  }, nullptr, 0, nullptr);
  EXPECT_TRUE(waiter.wait_for("OS Update done", 5000));
  EXPECT_FALSE(waiter.wait_for("OS Update done", 20)) << "a matched line counts once";
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
}

TEST(DebugLog, SameTextTwiceNeedsTwoLines) {
  plat::debug_log::LineWaiter waiter;
  NKDbgPrintfW(u"tick\r\n");
  NKDbgPrintfW(u"tick\r\n");
  // With a time-out of 0 these waits can only be met by lines that are already there.
  EXPECT_TRUE(waiter.wait_for("tick", 0));
  EXPECT_TRUE(waiter.wait_for("tick", 0));
  EXPECT_FALSE(waiter.wait_for("tick", 0));
}

}  // namespace
