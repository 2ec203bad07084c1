// Helpers for window-system tests: a fresh window system per test, windows whose procedure
// is a lambda, and message pumping.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/sys/gui.h"
#include "platform/windows.h"

namespace gui_test {

// A window procedure as a closure. Messages are recorded (from any thread).
class Handler {
 public:
  using Function = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;
  Function on;

  void record(UINT message) {
    std::lock_guard lock(mutex_);
    seen_.push_back(message);
  }
  std::vector<UINT> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  int count(UINT message) {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (UINT m : seen_) n += m == message;
    return n;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    seen_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<UINT> seen_;
};

// Registers the test class (once per reset) and creates a window served by `handler`.
HWND make_window(Handler* handler, DWORD style, const RECT& rect, HWND parent = nullptr,
                 DWORD ex_style = 0, const WCHAR* title = u"", UINT_PTR id = 0);

// Dispatches everything queued for this thread; returns how many messages it dispatched.
int pump();

// The screen pixel as 0x00RRGGBB.
uint32_t pixel(int x, int y);

// A DIB section of 32-bit top-down pixels selected into a new memory DC.
struct Canvas {
  Canvas(int width, int height);
  ~Canvas();
  uint32_t at(int x, int y) const { return bits[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
  int width;
  int height;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  uint32_t* bits = nullptr;
};

// Resets the window system before the fixture's members are made and after they are gone.
class GuiTest : public ::testing::Test {
 protected:
  GuiTest();
  ~GuiTest() override;
};

}  // namespace gui_test
