// Reading and changing window data: handles, relations, long values, rectangles, text.
#include <algorithm>
#include <utility>

#include "platform/core.h"
#include "window_system.h"

using namespace plat::gui;

namespace {

// Gives callers access to the fields of a window. Most functions go through with_window, which
// holds the windows() lock while a short lambda reads or changes the window, and reports a dead
// handle in one place. Text is the exception: it is read and set by messages to the window, so its
// procedure decides what the text is. Relations come from the parent, owner and sibling lists,
// whose order is the z-order from front to back.
constexpr DWORD ERROR_INVALID_INDEX = 1413;

// Runs f(window) under the lock; `failure` with ERROR_INVALID_WINDOW_HANDLE when it is gone.
template <class T, class F>
T with_window(HWND hwnd, T failure, F f) {
  // Held while f runs, so f should stay short, send no messages and not call back into functions
  // that take this lock.
  std::lock_guard lock(windows().mutex);
  Window* w = find_window(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return failure;
  }
  return f(*w);
}

// Dialog values (DWL_*) of a dialog window.
LONG_PTR* dialog_slot(Window& w, int index) {
  if (!w.dialog) return nullptr;
  switch (index) {
    case DWL_MSGRESULT:
      return &w.dialog->msg_result;
    case DWL_USER:
      return &w.dialog->user;
    default:
      return nullptr;
  }
}

}  // namespace

BOOL IsWindow(HWND window) {
  std::lock_guard lock(windows().mutex);
  return find_window(window) != nullptr;
}

HWND GetParent(HWND window) {
  // A child reports its parent; a top-level window reports its owner, or null if it has none.
  return with_window(window, HWND{}, [](Window& w) { return w.parent ? w.parent : w.owner; });
}

HWND GetWindow(HWND window, UINT relation) {
  return with_window(window, HWND{}, [relation](Window& w) -> HWND {
    if (relation == GW_OWNER) return w.owner;
    if (relation == GW_CHILD) return w.children.empty() ? nullptr : w.children.front();
    auto& list = siblings(w);
    // The window is in its own sibling list, so the list is not empty and front() and back() are
    // valid below.
    auto it = std::find(list.begin(), list.end(), w.hwnd);
    switch (relation) {
      case GW_HWNDFIRST:
        return list.front();
      case GW_HWNDLAST:
        return list.back();
      case GW_HWNDNEXT:
        // Next means one step further back in the z-order; the rearmost window gives null.
        return it + 1 < list.end() ? *(it + 1) : nullptr;
      case GW_HWNDPREV:
        return it > list.begin() ? *(it - 1) : nullptr;
      default:
        return nullptr;
    }
  });
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  std::lock_guard lock(windows().mutex);
  for (HWND hwnd : windows().top_level) {
    Window* w = find_window(hwnd);
    // An unregistered class name gives null here, which matches no window.
    if (className && w->window_class != find_class_locked(className)) continue;
    // Unlike class names, titles must match exactly, including case. A null name or class matches
    // anything.
    if (windowName && w->text != windowName) continue;
    return hwnd;
  }
  return nullptr;
}

LONG_PTR GetWindowLongW(HWND window, int index) {
  return with_window(window, LONG_PTR{0}, [index](Window& w) -> LONG_PTR {
    switch (index) {
      case GWL_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w.proc);
      case GWL_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w.instance);
      case GWL_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(w.parent ? w.parent : w.owner);
      case GWL_ID:
        return static_cast<LONG_PTR>(w.id);
      case GWL_STYLE:
        return static_cast<LONG_PTR>(w.style);
      case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(w.ex_style);
      case GWL_USERDATA:
        return w.user_data;
      default:
        break;
    }
    // Dialog values are tried before the extra bytes because both use small non-negative indices:
    // DWL_MSGRESULT is 0, which is also the first byte offset. In a dialog the dialog value wins.
    if (w.dialog && index == DWL_DLGPROC) return reinterpret_cast<LONG_PTR>(w.dialog->proc);
    if (LONG_PTR* slot = dialog_slot(w, index)) return *slot;
    // The whole LONG must fit: with 8 extra bytes and a 4-byte LONG, index 4 is accepted and 5 is
    // refused. Testing for a negative index first keeps the cast from turning it into a huge
    // offset.
    if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG) <= w.extra.size()) {
      LONG value;
      // Copied byte by byte, since the offset need not be aligned for a LONG.
      std::copy_n(w.extra.data() + index, sizeof value, reinterpret_cast<uint8_t*>(&value));
      return value;
    }
    SetLastError(ERROR_INVALID_INDEX);
    // Zero can also be a stored value; the last error tells the cases apart, but a successful call
    // doesn't clear it.
    return 0;
  });
}

LONG_PTR SetWindowLongW(HWND window, int index, LONG_PTR value) {
  return with_window(window, LONG_PTR{0}, [index, value](Window& w) -> LONG_PTR {
    switch (index) {
      case GWL_WNDPROC: {
        LONG_PTR old = reinterpret_cast<LONG_PTR>(w.proc);
        // Takes effect for later messages; the old procedure is returned so that a subclass can
        // pass messages on to it.
        w.proc = reinterpret_cast<WNDPROC>(value);
        return old;
      }
      case GWL_ID:
        return static_cast<LONG_PTR>(std::exchange(w.id, static_cast<UINT_PTR>(value)));
      case GWL_STYLE:
        // Just stores the bits. Nothing is repainted, reordered or notified, so ShowWindow,
        // EnableWindow or SetWindowPos are needed for those effects.
        return static_cast<LONG_PTR>(std::exchange(w.style, static_cast<DWORD>(value)));
      case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(std::exchange(w.ex_style, static_cast<DWORD>(value)));
      case GWL_USERDATA:
        return std::exchange(w.user_data, value);
      default:
        break;
    }
    if (w.dialog && index == DWL_DLGPROC) {
      return reinterpret_cast<LONG_PTR>(std::exchange(w.dialog->proc, reinterpret_cast<DLGPROC>(value)));
    }
    if (LONG_PTR* slot = dialog_slot(w, index)) return std::exchange(*slot, value);
    // The same bounds as for reading. GWL_HINSTANCE and GWL_HWNDPARENT can be read but have no
    // case here, so they end as invalid indices.
    if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG) <= w.extra.size()) {
      LONG old;
      LONG now = static_cast<LONG>(value);
      std::copy_n(w.extra.data() + index, sizeof old, reinterpret_cast<uint8_t*>(&old));
      std::copy_n(reinterpret_cast<const uint8_t*>(&now), sizeof now, w.extra.data() + index);
      return old;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  });
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  if (!rect) return FALSE;
  return with_window(window, FALSE, [rect](Window& w) {
    *rect = window_screen_rect(w);
    return TRUE;
  });
}

BOOL GetClientRect(HWND window, RECT* rect) {
  if (!rect) return FALSE;
  return with_window(window, FALSE, [rect](Window& w) {
    *rect = client_rect(w);
    return TRUE;
  });
}

BOOL ClientToScreen(HWND window, POINT* point) {
  if (!point) return FALSE;
  return with_window(window, FALSE, [point](Window& w) {
    RECT client = client_screen_rect(w);
    // Adds to the point in place, so the caller's value is both input and result.
    point->x += client.left;
    point->y += client.top;
    return TRUE;
  });
}

BOOL ScreenToClient(HWND window, POINT* point) {
  if (!point) return FALSE;
  return with_window(window, FALSE, [point](Window& w) {
    RECT client = client_screen_rect(w);
    point->x -= client.left;
    point->y -= client.top;
    return TRUE;
  });
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  // Mapping a zero point gives the origin of `from` on the screen; a null handle stands for the
  // screen itself and leaves the zero.
  POINT offset{0, 0};
  if (from && !ClientToScreen(from, &offset)) return 0;
  POINT back{0, 0};
  if (to && !ScreenToClient(to, &back)) return 0;
  // With client origins (10, 20) for `from` and (4, 5) for `to`, offset is (10, 20) and back is
  // (-4, -5), so points move by (6, 15).
  int dx = offset.x + back.x, dy = offset.y + back.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // The shift is packed into two 16-bit halves. It is 0 when both origins coincide, the same value
  // as for a failed call.
  return MAKELONG(dx, dy);
}

BOOL IsWindowVisible(HWND window) {
  std::lock_guard lock(windows().mutex);
  Window* w = find_window(window);
  // Asks visible_chain, not just the window's own WS_VISIBLE bit. A dead handle gives FALSE
  // without setting an error.
  return w && visible_chain(*w);
}

BOOL IsWindowEnabled(HWND window) {
  // Looks at the window's own bit; a disabled parent doesn't change the answer.
  return with_window(window, FALSE, [](Window& w) { return (w.style & WS_DISABLED) ? FALSE : TRUE; });
}

int GetDlgCtrlID(HWND window) {
  return with_window(window, 0, [](Window& w) { return static_cast<int>(w.id); });
}

HWND GetForegroundWindow() {
  std::lock_guard lock(windows().mutex);
  return windows().active;
}

HWND GetActiveWindow() { return GetForegroundWindow(); }

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  // Null is sent as an empty string, so handlers of WM_SETTEXT get a valid pointer from here.
  return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) ? TRUE : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR text, int maxCount) {
  if (!text || maxCount <= 0) return 0;
  // Leaves an empty string in the buffer if the window doesn't exist or its procedure writes
  // nothing.
  text[0] = 0;
  return static_cast<int>(SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                       reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthW(HWND window) {
  return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
}
