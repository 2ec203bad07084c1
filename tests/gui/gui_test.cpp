/*
 * Connects window messages to test closures and gives tests direct access to pixels. make_window
 * passes the handler as the creation parameter; test_proc stores it in the window at WM_CREATE and
 * from then on records each message before offering it to the closure. pump drives this for the
 * calling thread. The window system, clock and log setting are shared by the process, so the
 * fixture resets them on both sides of a test.
 */
#include "gui_test.h"

#include "platform/sys/clock.h"
#include "platform/sys/debug_log.h"
#include "platform/sys/screen.h"

namespace gui_test {
namespace {

// Messages that come before WM_CREATE find no handler and go unrecorded to the default procedure.
// Afterwards an empty optional from the closure also means default handling. The handler is not
// owned, so it must outlive its window.
LRESULT test_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongW(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* handler = reinterpret_cast<Handler*>(GetWindowLongW(hwnd, GWL_USERDATA));
  if (handler) {
    handler->record(message);
    if (handler->on) {
      if (auto result = handler->on(hwnd, message, wParam, lParam)) return *result;
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

constexpr WCHAR kClass[] = u"TestWindow";

}  // namespace

HWND make_window(Handler* handler, DWORD style, const RECT& r, HWND parent, DWORD ex_style,
                 const WCHAR* title, UINT_PTR id) {
  WNDCLASSW wc{};
  if (!GetClassInfoW(nullptr, kClass, &wc)) {
    wc.lpfnWndProc = test_proc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);
  }
  return CreateWindowExW(ex_style, kClass, title, style, r.left, r.top, r.right - r.left,
                         r.bottom - r.top, parent, reinterpret_cast<HMENU>(id), nullptr, handler);
}

int pump() {
  int n = 0;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // The quit message is removed here and not counted, so a later loop will not see it.
    if (msg.message == WM_QUIT) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    ++n;
  }
  return n;
}

uint32_t pixel(int x, int y) { return plat::screen().pixel(x, y); }

Canvas::Canvas(int w, int h) : width(w), height(h) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  // A negative height puts row 0 first in memory, which Canvas::at relies on.
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* p = nullptr;
  bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
  bits = static_cast<uint32_t*>(p);
  dc = CreateCompatibleDC(nullptr);
  previous = SelectObject(dc, bitmap);
}

Canvas::~Canvas() {
  // The bitmap must leave the DC before either is deleted.
  SelectObject(dc, previous);
  DeleteDC(dc);
  DeleteObject(bitmap);
}

GuiTest::GuiTest() {
  plat::gui::reset();
  plat::clock::reset();
  plat::debug_log::set_quiet(true);
}

GuiTest::~GuiTest() {
  plat::gui::reset();
  plat::clock::reset();
  plat::debug_log::set_quiet(false);
}

}  // namespace gui_test
