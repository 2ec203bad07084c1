// Dialogs: the dialog window and its procedure, dialog units, IsDialogMessageW, dialog items.
#include <algorithm>

#include "dialog_template.h"
#include "platform/core.h"
#include "platform/sys/gui.h"
#include "platform/sys/screen.h"
#include "window_system.h"

namespace plat::gui {
namespace {

// Builds dialogs from a parsed template and handles their messages. create_dialog makes the font,
// derives the base units from it, creates the hidden window and its items, sends WM_INITDIALOG and
// then shows the dialog if the template asks for it. dialog_window_proc offers a message to the
// dialog procedure first and falls back on the default handling when that returns 0. The
// procedure, its message result, the font and the base units are kept in the window's DialogInfo
// and read under windows().mutex.
constexpr char16_t kDialogClass[] = u"Dialog";
constexpr int kDotsPerInch = 96;
constexpr int kPointsPerInch = 72;
constexpr char16_t kAverageWidthSample[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

LRESULT dialog_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Messages whose result is the dialog procedure's own return value, not DWL_MSGRESULT.
bool result_is_return_value(UINT message) {
  static const UINT kMessages[] = {WM_INITDIALOG, WM_CTLCOLOREDIT, WM_CTLCOLORBTN, WM_CTLCOLORDLG,
                                   WM_CTLCOLORSTATIC};
  return std::find(std::begin(kMessages), std::end(kMessages), message) != std::end(kMessages);
}

void dialog_data(HWND hwnd, DLGPROC* proc, LONG_PTR* result, HFONT* font) {
  std::lock_guard lock(windows().mutex);
  Window* w = find_window(hwnd);
  // The outputs stay as they were for a window that is gone or is no dialog, so callers set them
  // first.
  if (!w || !w->dialog) return;
  if (proc) *proc = w->dialog->proc;
  if (result) *result = w->dialog->msg_result;
  if (font) *font = w->dialog->font;
}

LRESULT default_dialog_handling(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      // Closing counts as Cancel: the dialog procedure gets the command and decides, and nothing
      // is destroyed here. Without a Cancel item lParam is null.
      PostMessageW(hwnd, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDCANCEL)));
      return 0;
    case WM_GETFONT: {
      HFONT font = nullptr;
      dialog_data(hwnd, nullptr, nullptr, &font);
      return reinterpret_cast<LRESULT>(font);
    }
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

LRESULT dialog_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  DLGPROC proc = nullptr;
  // proc is null until create_dialog has made the window, so messages sent during creation get the
  // default handling.
  dialog_data(hwnd, &proc, nullptr, nullptr);
  if (proc) {
    INT_PTR handled = proc(hwnd, message, wParam, lParam);
    if (handled) {
      if (result_is_return_value(message)) return handled;
      LONG_PTR result = 0;
      dialog_data(hwnd, nullptr, &result, nullptr);
      return result;
    }
    // The procedure may have destroyed the dialog.
    if (!IsWindow(hwnd)) return 0;
  }
  return default_dialog_handling(hwnd, message, wParam, lParam);
}

int mul_div(int value, int numerator, int denominator) {
  // Adding half the denominator rounds to the nearest: 7 * 6 / 4 is (42 + 2) / 4 = 11. The product
  // is taken in 64 bits so that it cannot overflow.
  return static_cast<int>((static_cast<int64_t>(value) * numerator + denominator / 2) / denominator);
}

// Dialog base units from a font: the average width of the letters and the line height.
void base_units(HFONT font, int* x, int* y) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
  SIZE size{};
  TEXTMETRICW metrics{};
  // The sample is both alphabets, 52 letters. Dividing by 26, adding 1 and halving rounds the
  // average: 312 pixels give 12, 13 and then 6.
  GetTextExtentPoint32W(dc, kAverageWidthSample, 52, &size);
  GetTextMetricsW(dc, &metrics);
  if (previous) SelectObject(dc, previous);
  DeleteDC(dc);
  *x = std::max<int>(1, (size.cx / 26 + 1) / 2);
  *y = std::max<int>(1, metrics.tmHeight);
}

HFONT template_font(const DialogTemplate& t) {
  if (!(t.style & DS_SETFONT)) return nullptr;
  LOGFONTW spec{};
  // A negative height asks for the character height, not the cell height: 8 points give (768 + 36)
  // / 72 = 11, so -11.
  spec.lfHeight = -mul_div(t.point_size, kDotsPerInch, kPointsPerInch);
  spec.lfWeight = FW_NORMAL;
  spec.lfCharSet = DEFAULT_CHARSET;
  size_t n = std::min<size_t>(t.font.size(), LF_FACESIZE - 1);
  std::copy_n(t.font.data(), n, spec.lfFaceName);
  return CreateFontIndirectW(&spec);
}

}  // namespace

LPCWSTR dialog_class_name() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = dialog_window_proc;
  // A system colour stands for a brush as its index plus 1, so that index 0 is not taken for no
  // brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
  wc.lpszClassName = kDialogClass;
  register_system_class(wc);
  return kDialogClass;
}

HWND create_dialog(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM init) {
  LPCWSTR class_name = t.class_name.empty() ? dialog_class_name() : t.class_name.c_str();
  auto info = std::make_unique<DialogInfo>();
  info->font = template_font(t);
  base_units(info->font, &info->base_x, &info->base_y);
  int bx = info->base_x, by = info->base_y;
  // Kept apart because info is moved into create_window, while the font is still needed for the
  // items and for clean-up.
  HFONT font = info->font;

  FrameInsets f = frame_insets(t.style, t.ex_style);
  // The template gives the client size in dialog units, a quarter of base_x across and an eighth
  // of base_y down; the frame is added. With a base of 6 by 13, 100 by 50 units are 150 by 81
  // pixels.
  int width = mul_div(t.cx, bx, 4) + f.left + f.right;
  int height = mul_div(t.cy, by, 8) + f.top + f.bottom;
  int x = mul_div(t.x, bx, 4), y = mul_div(t.y, by, 8);
  bool child = (t.style & WS_CHILD) != 0;
  if (!child) {
    // A dialog never exceeds the screen.
    width = std::min(width, Screen::kWidth);
    height = std::min(height, Screen::kHeight);
    if (t.style & DS_CENTER) {
      x = (Screen::kWidth - width) / 2;
      y = (Screen::kHeight - height) / 2;
    } else if (owner && !(t.style & DS_ABSALIGN)) {
      POINT origin{0, 0};
      ClientToScreen(owner, &origin);
      x += origin.x;
      y += origin.y;
    }
  }
  CreateParams p{.ex_style = t.ex_style,
                 .class_name = class_name,
                 .name = t.title.c_str(),
                 .style = t.style & ~WS_VISIBLE,
                 .x = x,
                 .y = y,
                 .width = width,
                 .height = height,
                 .parent = owner,
                 .instance = instance};
  HWND dialog = create_window(p, std::move(info));
  if (!dialog) {
    if (font) DeleteObject(font);
    return nullptr;
  }
  {
    // The procedure starts with the dialog's items and WM_INITDIALOG, not with WM_CREATE.
    std::lock_guard lock(windows().mutex);
    if (Window* w = find_window(dialog)) w->dialog->proc = proc;
  }
  HWND focus = nullptr;
  for (const DialogItemTemplate& item : t.items) {
    HWND control = CreateWindowExW(
        item.ex_style, item.class_name.c_str(), item.text.c_str(), item.style | WS_CHILD,
        mul_div(item.x, bx, 4), mul_div(item.y, by, 8), mul_div(item.cx, bx, 4), mul_div(item.cy, by, 8),
        dialog, reinterpret_cast<HMENU>(static_cast<uintptr_t>(item.id)), instance,
        item.creation_data.empty() ? nullptr : const_cast<uint8_t*>(item.creation_data.data()));
    if (!control) {
      DestroyWindow(dialog);
      return nullptr;
    }
    if (font) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // The first enabled tab stop becomes the focus offered in WM_INITDIALOG.
    if (!focus && (item.style & WS_TABSTOP) && !(item.style & WS_DISABLED)) focus = control;
  }
  LRESULT set_focus = SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), init);
  // The procedure may have destroyed the dialog during WM_INITDIALOG.
  if (!IsWindow(dialog)) return nullptr;
  // A result of 0 means that the procedure has set the focus itself.
  if (set_focus && focus) SetFocus(focus);
  if (t.style & WS_VISIBLE) ShowWindow(dialog, SW_SHOW);
  return dialog;
}

}  // namespace plat::gui

using namespace plat::gui;

HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                DLGPROC dialogProc, LPARAM initParam) {
  DialogTemplate t;
  if (!parse_dialog_template(dialogTemplate, SIZE_MAX, &t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return create_dialog(instance, t, owner, dialogProc, initParam);
}

LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Serves window procedures of classes named in a template: they pass messages on to here, and
  // the dialog procedure is called from here.
  return dialog_window_proc(dialog, message, wParam, lParam);
}

BOOL IsDialogMessageW(HWND dialog, MSG* msg) {
  if (!msg || !dialog || !IsWindow(dialog)) return FALSE;
  {
    std::lock_guard lock(windows().mutex);
    if (msg->hwnd != dialog && !is_descendant(msg->hwnd, dialog)) return FALSE;
  }
  struct KeyCommand {
    UINT key;
    WCHAR ch;
    int command;
  };
  static const KeyCommand kKeys[] = {{VK_RETURN, u'\r', IDOK}, {VK_ESCAPE, 0x1B, IDCANCEL}};
  for (const KeyCommand& k : kKeys) {
    if (msg->message == WM_KEYDOWN && msg->wParam == k.key) {
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(k.command, 0),
                   reinterpret_cast<LPARAM>(GetDlgItem(dialog, k.command)));
      return TRUE;
    }
    // Takes the character as well, so that a WM_CHAR for Enter or Escape does not reach a control.
    if (msg->message == WM_CHAR && msg->wParam == k.ch) return TRUE;
  }
  TranslateMessage(msg);
  DispatchMessageW(msg);
  // The message has been dispatched, so TRUE tells the caller's loop not to dispatch it again.
  return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
  std::lock_guard lock(windows().mutex);
  Window* w = find_window(dialog);
  if (!w) return nullptr;
  // Looks at direct children in their stored order: with duplicate ids the first one wins.
  for (HWND child : w->children) {
    Window* c = find_window(child);
    if (c && c->id == static_cast<UINT_PTR>(id)) return child;
  }
  return nullptr;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowTextW(item, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int maxCount) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    if (text && maxCount > 0) text[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextW(item, text, maxCount));
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessageW(item, message, wParam, lParam) : 0;
}

BOOL MapDialogRect(HWND dialog, RECT* rect) {
  if (!rect) return FALSE;
  int bx, by;
  {
    std::lock_guard lock(windows().mutex);
    Window* w = find_window(dialog);
    if (!w || !w->dialog) return FALSE;
    bx = w->dialog->base_x;
    by = w->dialog->base_y;
  }
  // Rounds as mul_div does, with 2 and 4 as the halves, so a position maps to the same pixel as in
  // create_dialog: with bx 6, 7 units give 11.
  auto mx = [bx](LONG v) { return static_cast<LONG>((static_cast<int64_t>(v) * bx + 2) / 4); };
  auto my = [by](LONG v) { return static_cast<LONG>((static_cast<int64_t>(v) * by + 4) / 8); };
  *rect = RECT{mx(rect->left), my(rect->top), mx(rect->right), my(rect->bottom)};
  return TRUE;
}

void InitCommonControls() { dialog_class_name(); }
