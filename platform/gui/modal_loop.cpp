// The modal loop and EndDialog.
#include <atomic>

#include "controls/extension.h"
#include "modal_dialog.h"
#include "platform/core.h"

namespace plat::gui {
namespace {

// What EndDialog recorded for a dialog window.
struct DialogEnd {
  // EndDialog stores the result first and sets this flag second, so a loop that sees the flag can
  // read a finished result.
  std::atomic<bool> ended{false};
  std::atomic<INT_PTR> result{0};
};

// Climbs the parent links under the windows lock, and gives null when the handle or one of its
// parents cannot be found.
HWND top_level_of(HWND hwnd) {
  std::lock_guard lock(windows().mutex);
  Window* w = find_window(hwnd);
  while (w && w->parent) w = find_window(w->parent);
  return w ? w->hwnd : nullptr;
}

// The first enabled tab stop of the dialog, else the dialog itself.
HWND first_focus(HWND dialog) {
  // Only direct children are tried, in the order GetWindow walks them. One that is hidden or
  // disabled is skipped even if it is a tab stop.
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    LONG_PTR style = GetWindowLongW(child, GWL_STYLE);
    if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) return child;
  }
  return dialog;
}

// Keys go to the dialog once it shows: the focus moves into it unless it is there already.
void focus_into(HWND dialog) {
  HWND focus = GetFocus();
  bool inside;
  {
    std::lock_guard lock(windows().mutex);
    // The test needs the lock, but SetFocus runs after it is released, because a focus change
    // sends messages to window procedures.
    inside = focus && (focus == dialog || is_descendant(focus, dialog));
  }
  if (!inside) SetFocus(first_focus(dialog));
}

// A dialog without a record counts as ended, so run_modal never waits for a window that cannot
// report its end.
bool ended(HWND dialog) {
  auto end = window_extension<DialogEnd>(dialog);
  return !end || end->ended;
}

}  // namespace

INT_PTR run_modal(HWND owner, const std::function<HWND()>& create) {
  HWND top = owner ? top_level_of(owner) : nullptr;
  // An owner that was already disabled, for example by an outer modal dialog, is left disabled
  // afterwards.
  bool disabled = top && IsWindowEnabled(top);
  if (disabled) EnableWindow(top, FALSE);
  HWND dialog = create();
  if (!dialog) {
    if (disabled) EnableWindow(top, TRUE);
    return -1;
  }
  auto end = window_extension<DialogEnd>(dialog);
  // The dialog can end while it is being created. It is then never shown and the loop below is
  // skipped.
  if (!ended(dialog)) {
    ShowWindow(dialog, SW_SHOW);
    focus_into(dialog);
  }
  MSG msg;
  while (!ended(dialog)) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == -1) break;
    if (!got) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    // Dialog keys such as Tab and Enter are consumed here; what remains goes through the normal
    // dispatch.
    if (!IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // The result is 0 when the loop stopped without EndDialog, as after WM_QUIT.
  INT_PTR result = end && end->ended ? end->result.load() : 0;
  // The owner is enabled before the dialog goes away, since a disabled window cannot take the
  // activation back.
  if (disabled && IsWindow(top)) EnableWindow(top, TRUE);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  return result;
}

}  // namespace plat::gui

using namespace plat::gui;

BOOL EndDialog(HWND dialog, INT_PTR result) {
  {
    std::lock_guard lock(windows().mutex);
    Window* w = find_window(dialog);
    if (!w || !w->dialog) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
  }
  auto end = window_extension<DialogEnd>(dialog);
  if (!end) return FALSE;
  end->result = result;
  end->ended = true;
  ShowWindow(dialog, SW_HIDE);
  PostMessageW(dialog, WM_NULL, 0, 0);  // wakes the modal loop
  return TRUE;
}
