// The window system's state: classes, windows, z-order, activation, focus and capture.
// One lock guards it; no window procedure is ever called while it is held.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/user.h"
#include "region.h"

namespace plat::gui {

struct WindowClass {
  std::u16string name;
  WNDCLASSW info{};  // lpszClassName and lpszMenuName are not kept
  ATOM atom = 0;
  bool system = false;  // kept across reset()
};

struct DialogInfo {
  DLGPROC proc = nullptr;
  LONG_PTR msg_result = 0;
  LONG_PTR user = 0;
  HFONT font = nullptr;
  int base_x = 4;  // dialog base units: pixels per 4 horizontal, 8 vertical dialog units
  int base_y = 8;
};

struct Window {
  HWND hwnd = nullptr;
  std::shared_ptr<WindowClass> window_class;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD ex_style = 0;
  RECT rect{};  // in the parent's client coordinates (screen coordinates at the top level)
  HWND parent = nullptr;
  HWND owner = nullptr;
  std::vector<HWND> children;  // front first
  DWORD thread = 0;
  std::u16string text;
  LONG_PTR user_data = 0;
  UINT_PTR id = 0;
  HINSTANCE instance = nullptr;
  std::vector<uint8_t> extra;
  HFONT font = nullptr;  // WM_SETFONT of windows that keep no font of their own
  bool has_update = false;
  int painting = 0;  // BeginPaint calls not yet ended by EndPaint
  RECT update{};  // client coordinates
  bool erase = false;
  bool destroying = false;
  std::unique_ptr<DialogInfo> dialog;
  std::shared_ptr<void> extension;           // state of the system's classes (controls, modal loops)
  std::optional<std::u16string> frame_title;  // shown in the caption in place of the text (edits)
  HICON icons[2] = {};                        // WM_SETICON: ICON_SMALL, ICON_BIG
};

struct WindowSystem {
  std::mutex mutex;
  std::unordered_map<HWND, std::shared_ptr<Window>> windows;
  std::vector<HWND> top_level;  // z-order, front first; topmost windows lead
  std::vector<std::shared_ptr<WindowClass>> classes;
  uintptr_t next_handle = 0;
  ATOM next_atom = 0;
  HWND active = nullptr;
  HWND focus = nullptr;
  HWND capture = nullptr;
};

WindowSystem& windows();

// Everything below expects the lock to be held.
std::shared_ptr<WindowClass> find_class_locked(LPCWSTR name);  // by name or atom
Window* find_window(HWND hwnd);
std::vector<HWND>& siblings(const Window& w);
bool visible_chain(const Window& w);
RECT window_screen_rect(const Window& w);
RECT client_screen_rect(const Window& w);
// Client rectangle at (0, 0).
RECT client_rect(const Window& w);
bool is_descendant(HWND window, HWND ancestor);
// The window and all its descendants, parents before children.
void collect_tree(HWND hwnd, std::vector<HWND>& out);
// Puts a top-level window at the front of its band (topmost windows first).
void bring_to_front(HWND hwnd);
// The first visible top-level window in z-order that may be activated.
HWND next_active(HWND except);

// Queues a paint of `area` (client coordinates; null for all of it) and wakes the thread.
void invalidate_locked(Window& w, const RECT* area, bool erase, std::vector<DWORD>& wake);
void wake_threads(const std::vector<DWORD>& threads);

// Creates a window on the calling thread; dialogs pass their dialog data.
struct CreateParams {
  DWORD ex_style = 0;
  LPCWSTR class_name = nullptr;
  LPCWSTR name = nullptr;
  DWORD style = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  HWND parent = nullptr;
  HMENU menu = nullptr;
  HINSTANCE instance = nullptr;
  LPVOID param = nullptr;
};
HWND create_window(const CreateParams& params, std::unique_ptr<DialogInfo> dialog);

// Calls the window's procedure on this thread (no lock held); 0 for a window that is gone.
LRESULT call_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The system's control classes ("BUTTON", "EDIT", "STATIC"), registered on first use.
void register_control_classes();

// Frames (border, caption with the title, close box) are drawn by the system.
constexpr int kCaptionHeight = 26;
struct FrameInsets {
  int left = 0;
  int top = 0;  // includes the caption
  int right = 0;
  int bottom = 0;
  int caption = 0;
};
FrameInsets frame_insets(DWORD style, DWORD ex_style);
// The close box in window coordinates; empty when there is none.
RECT close_box(const Window& w);
// The caption's OK button (WS_EX_CAPTIONOKBTN) in window coordinates; empty when there is none.
RECT ok_box(const Window& w);
// Draws the frame of a visible window (no lock held).
void paint_frame(HWND hwnd);

// Screen areas uncovered by a window that was hidden, moved or destroyed: windows below get
// a paint and their frames are drawn again; what no window covers shows the desktop.
void expose(const RECT& area, HWND gone);
// Draws the frames of a window and its visible descendants and queues their paint.
void show_tree(HWND hwnd);

// Forgets the pen's state (reset).
void reset_input();

// Makes a top-level window the active (foreground) one.
void activate(HWND hwnd);

}  // namespace plat::gui
