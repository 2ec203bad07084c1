// CreateWindowExW: a window of a registered class, placed in the z-order, sent WM_CREATE.
#include "platform/core.h"
#include "platform/sys/screen.h"
#include "window_system.h"

namespace plat::gui {
namespace {

// Builds a window in two phases. Under the windows() lock the class and parent are checked, the
// geometry is settled and the window is entered in the table and z-order. With the lock released,
// the new window gets WM_CREATE, then WM_SIZE, and is shown last if that was asked for.
// CreateWindowExW just packs its arguments for create_window, which can also take dialog data.
constexpr uintptr_t kFirstWindowHandle = 0x00020000;
constexpr uintptr_t kWindowHandleStep = 0x10;
constexpr int kMaxExtraBytes = 4096;

HWND top_level_ancestor(HWND hwnd) {
  Window* w = find_window(hwnd);
  while (w && w->parent) w = find_window(w->parent);
  return w ? w->hwnd : nullptr;
}

}  // namespace

HWND create_window(const CreateParams& p, std::unique_ptr<DialogInfo> dialog) {
  register_control_classes();
  HWND hwnd;
  int client_width, client_height;
  {
    auto& ws = windows();
    std::lock_guard lock(ws.mutex);
    auto window_class = find_class_locked(p.class_name);
    if (!window_class) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    Window* parent = find_window(p.parent);
    if (p.parent && !parent) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    // As on the device, a window made with a parent and without WS_POPUP is that parent's
    // child (the device has no overlapped top-level windows).
    bool child = (p.style & WS_CHILD) != 0 || (parent && !(p.style & WS_POPUP));
    if (child && !parent) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    int x = p.x, y = p.y, width = p.width, height = p.height;
    // A default x overrides y as well, just as a default width overrides height below. With x = 40
    // and a default width, the window reaches from 40 to the right edge of the screen.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
      width = Screen::kWidth - x;
      height = Screen::kHeight - y;
    }
    if (width < 0) width = 0;
    if (height < 0) height = 0;

    if (ws.next_handle < kFirstWindowHandle) ws.next_handle = kFirstWindowHandle;
    hwnd = reinterpret_cast<HWND>(ws.next_handle);
    // The counter moves on for each window, so a handle isn't given out again after its window is
    // destroyed.
    ws.next_handle += kWindowHandleStep;

    auto w = std::make_shared<Window>();
    w->hwnd = hwnd;
    w->window_class = window_class;
    w->proc = window_class->info.lpfnWndProc;
    // WS_VISIBLE is held back until the end: ShowWindow returns early for a window that already
    // has the bit, and would neither activate nor draw it.
    w->style = (p.style & ~WS_VISIBLE) | (child ? WS_CHILD : 0);
    w->ex_style = p.ex_style;
    w->rect = RECT{x, y, x + width, y + height};
    w->thread = GetCurrentThreadId();
    w->text = p.name ? p.name : u"";
    w->instance = p.instance;
    int extra = window_class->info.cbWndExtra;
    // A negative or too large request gives no extra bytes instead of failing the call.
    w->extra.resize(extra > 0 && extra <= kMaxExtraBytes ? static_cast<size_t>(extra) : 0);
    w->dialog = std::move(dialog);
    if (child) {
      w->parent = p.parent;
      // For a child the menu argument carries its control id.
      w->id = reinterpret_cast<UINT_PTR>(p.menu);
      // The front of the list is the top of the z-order.
      parent->children.insert(parent->children.begin(), hwnd);
    } else {
      // An owner is a top-level window, so a popup made from a control belongs to the window
      // around that control.
      w->owner = top_level_ancestor(p.parent);
      Window* owner = find_window(w->owner);
      if (owner && (owner->ex_style & WS_EX_TOPMOST)) w->ex_style |= WS_EX_TOPMOST;
    }
    // Must come before bring_to_front, which gets just the handle.
    ws.windows.emplace(hwnd, w);
    if (!child) bring_to_front(hwnd);
    RECT client = client_rect(*w);
    client_width = client.right;
    client_height = client.bottom;
  }

  CREATESTRUCTW cs{p.param, p.instance, p.menu, p.parent, p.height, p.width, p.y, p.x,
                   static_cast<LONG>(p.style), p.name, p.class_name, p.ex_style};
  if (call_window_proc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  // The WM_CREATE handler may itself have destroyed the window.
  if (!IsWindow(hwnd)) return nullptr;
  call_window_proc(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client_width, client_height));
  if (p.style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

}  // namespace plat::gui

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  plat::gui::CreateParams p;
  p.ex_style = exStyle;
  p.class_name = className;
  p.name = windowName;
  p.style = style;
  p.x = x;
  p.y = y;
  p.width = width;
  p.height = height;
  p.parent = parent;
  p.menu = menu;
  p.instance = instance;
  p.param = param;
  return plat::gui::create_window(p, nullptr);
}
