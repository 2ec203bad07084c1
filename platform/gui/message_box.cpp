// MessageBoxW: a modal box drawn by the system, centred on the screen, with the text and a
// row of buttons; it runs its own message loop and returns the button's id.
#include <algorithm>
#include <vector>

#include "dialog_template.h"
#include "modal_dialog.h"
#include "platform/core.h"
#include "platform/sys/debug_log.h"
#include "platform/sys/screen.h"
#include "platform/sys/utf.h"
#include "window_system.h"

namespace plat::gui {
namespace {

// A negative height asks for the character height, without the internal leading of the cell.
constexpr LONG kFontHeight = -18;
constexpr int kMargin = 16;
constexpr int kButtonHeight = 40;
constexpr int kButtonMinWidth = 96;
constexpr int kButtonPadding = 24;
constexpr int kButtonGap = 12;
constexpr int kMinTextWidth = 160;
constexpr int kMaxTextWidth = 600;
constexpr int kTextSlack = 6;  // the static's own inset
constexpr DWORD kBoxStyle = WS_POPUP | WS_CAPTION;
constexpr DWORD kBoxExStyle = WS_EX_TOPMOST | WS_EX_DLGMODALFRAME;

struct ButtonSet {
  UINT type;
  std::vector<int> ids;
};
// The order of the ids is the order of the buttons from left to right and also what default_button
// counts in. The first entry serves unknown types.
const ButtonSet kButtonSets[] = {
    {MB_OK, {IDOK}},
    {MB_OKCANCEL, {IDOK, IDCANCEL}},
    {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}},
    {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}},
    {MB_YESNO, {IDYES, IDNO}},
    {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}},
};

struct ButtonLabel {
  int id;
  const char16_t* text;
};
const ButtonLabel kLabels[] = {{IDOK, u"OK"},       {IDCANCEL, u"Cancel"}, {IDABORT, u"Abort"}, {IDRETRY, u"Retry"},
                               {IDIGNORE, u"Ignore"}, {IDYES, u"Yes"},       {IDNO, u"No"}};

const char16_t* label_of(int id) {
  for (const ButtonLabel& l : kLabels) {
    if (l.id == id) return l.text;
  }
  return u"";
}

// The mask drops icon and default-button bits: MB_YESNO | MB_DEFBUTTON2 is 0x104 and is looked up
// as 4. The reference points into the static table, so Box can keep its address.
const std::vector<int>& buttons_of(UINT type) {
  for (const ButtonSet& set : kButtonSets) {
    if (set.type == (type & MB_TYPEMASK)) return set.ids;
  }
  return kButtonSets[0].ids;
}

struct Box {
  const std::vector<int>* ids;
  int default_id;

  bool has(int id) const { return std::find(ids->begin(), ids->end(), id) != ids->end(); }
  // The answer a command gives: a button's own id; Enter (IDOK) the default button when the
  // box has no OK; Esc (IDCANCEL) OK when OK is the only button; 0 for nothing.
  int answer(int command) const {
    // The button's own id comes first, so Esc in an OK/Cancel box gives IDCANCEL. In a Yes/No box
    // Esc falls through to 0 and the box stays open, while Enter gives the default button.
    if (has(command)) return command;
    if (command == IDOK) return default_id;
    if (command == IDCANCEL && ids->size() == 1 && has(IDOK)) return IDOK;
    return 0;
  }
};

INT_PTR box_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND) return FALSE;
  auto* box = reinterpret_cast<const Box*>(GetWindowLongW(hwnd, DWL_USER));
  // The pointer is null until create_box stores it, so a command that comes during creation is
  // ignored.
  int result = box ? box->answer(LOWORD(wParam)) : 0;
  if (result) EndDialog(hwnd, result);
  return TRUE;
}

HFONT box_font() {
  LOGFONTW spec{};
  spec.lfHeight = kFontHeight;
  spec.lfWeight = FW_NORMAL;
  spec.lfCharSet = DEFAULT_CHARSET;
  spec.lfQuality = ANTIALIASED_QUALITY;
  return CreateFontIndirectW(&spec);
}

SIZE measure(HFONT font, const std::u16string& text, UINT format, int width) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, font);
  RECT r{0, 0, width, 0};
  // DT_CALCRECT draws nothing; it only resizes the rectangle to the text, wrapped at the given
  // width if the format has DT_WORDBREAK.
  DrawTextW(dc, text.c_str(), -1, &r, format | DT_CALCRECT);
  // The font must be out of the device context before it can be deleted later.
  SelectObject(dc, previous);
  DeleteDC(dc);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

HWND create_box(HWND owner, const std::u16string& text, const std::u16string& caption, const Box& box) {
  HFONT font = box_font();
  constexpr UINT kTextFormat = DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX;
  SIZE text_size = measure(font, text, kTextFormat, kMaxTextWidth);
  SIZE line = measure(font, u"X", kTextFormat, kMaxTextWidth);
  // The height of a single letter stands for one line. Text no taller than that is centred, longer
  // text is aligned left.
  bool one_line = text_size.cy <= line.cy;
  std::vector<int> widths;
  int row = 0;
  for (int id : *box.ids) {
    // A label 80 pixels wide gives a button of 104; one of 30 gives the minimum of 96.
    int w = std::max<int>(kButtonMinWidth, measure(font, label_of(id), DT_SINGLELINE, kMaxTextWidth).cx + kButtonPadding);
    widths.push_back(w);
    // The gap is added only from the second button on: two buttons of 96 make a row of 204.
    row += w + (row ? kButtonGap : 0);
  }
  // The widest of text, minimum and button row decides: text of 200 gives 206, which beats 160 and
  // a row of 204.
  int inner = std::max({static_cast<int>(text_size.cx) + kTextSlack, kMinTextWidth, row});
  FrameInsets f = frame_insets(kBoxStyle, kBoxExStyle);
  int width = std::min(inner + 2 * kMargin + f.left + f.right, Screen::kWidth);
  // Empty text still gets the height of one line.
  int text_height = std::max<int>(text_size.cy, line.cy) + kTextSlack;
  int height = std::min(f.top + f.bottom + kMargin + text_height + kMargin + kButtonHeight + kMargin, Screen::kHeight);

  auto info = std::make_unique<DialogInfo>();
  info->proc = box_proc;
  info->font = font;
  CreateParams p;
  p.ex_style = kBoxExStyle;
  p.class_name = dialog_class_name();
  p.name = caption.c_str();
  p.style = kBoxStyle;
  p.x = (Screen::kWidth - width) / 2;
  p.y = (Screen::kHeight - height) / 2;
  p.width = width;
  p.height = height;
  p.parent = owner;
  HWND hwnd = create_window(p, std::move(info));
  if (!hwnd) {
    // On success the font must outlive this function, because the box and its controls go on using
    // it.
    DeleteObject(font);
    return nullptr;
  }
  // The window keeps only the address. The Box is a local of MessageBoxW and stays valid because
  // run_modal returns before it goes out of scope.
  SetWindowLongW(hwnd, DWL_USER, reinterpret_cast<LONG_PTR>(&box));
  RECT client;
  GetClientRect(hwnd, &client);
  // Read back from the window because the width may have been cut to the screen; text and buttons
  // are laid out in what is really there.
  int client_width = client.right;
  DWORD align = one_line ? SS_CENTER : SS_LEFT;
  HWND label = CreateWindowExW(0, u"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_NOPREFIX | align, kMargin, kMargin,
                               client_width - 2 * kMargin, text_height, hwnd,
                               reinterpret_cast<HMENU>(static_cast<uintptr_t>(IDC_MESSAGEBOX_TEXT)), nullptr, nullptr);
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  int x = (client_width - row) / 2;
  int y = kMargin + text_height + kMargin;
  for (size_t i = 0; i < box.ids->size(); ++i) {
    int id = (*box.ids)[i];
    DWORD kind = id == box.default_id ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    HWND button = CreateWindowExW(0, u"BUTTON", label_of(id), WS_CHILD | WS_VISIBLE | WS_TABSTOP | kind, x, y, widths[i],
                                  kButtonHeight, hwnd, reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr,
                                  nullptr);
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (id == box.default_id) SetFocus(button);
    x += widths[i] + kButtonGap;
  }
  return hwnd;
}

int default_button(UINT type, const std::vector<int>& ids) {
  // The default-button bits become an index from 0: MB_DEFBUTTON2 is 0x100 and gives 1, which is
  // IDNO in a Yes/No box. An index past the last button, such as 2 there, falls back to the first.
  size_t index = (type & MB_DEFMASK) >> 8;
  return ids[index < ids.size() ? index : 0];
}

}  // namespace
}  // namespace plat::gui

using namespace plat::gui;

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  std::u16string body = text ? text : u"";
  std::u16string title = caption ? caption : u"Error";
  const std::vector<int>& ids = buttons_of(type);
  Box box{&ids, default_button(type, ids)};
  plat::debug_log::write_line("[gui] message box \"" + plat::to_utf8(title) + "\": " + plat::to_utf8(body));
  // The lambda captures by reference, so body, title and box must live until run_modal returns.
  INT_PTR result = run_modal(owner, [&] { return create_box(owner, body, title, box); });
  // A negative result becomes 0, which is no button's id, so callers can tell it from an answer.
  return result < 0 ? 0 : static_cast<int>(result);
}
