// Dialog templates (the in-memory layout of DLGTEMPLATE and its items) and making a dialog
// from one.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/user.h"

namespace plat::gui {

struct DialogItemTemplate {
  DWORD style = 0;
  DWORD ex_style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  WORD id = 0;
  std::u16string class_name;  // predefined classes by name ("BUTTON", "EDIT", ...)
  std::u16string text;
  WORD text_ordinal = 0;  // a resource number in place of the text
  std::vector<uint8_t> creation_data;
};

struct DialogTemplate {
  DWORD style = 0;
  DWORD ex_style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::u16string class_name;  // empty: the system's dialog class
  std::u16string title;
  WORD point_size = 0;  // with DS_SETFONT
  std::u16string font;
  std::vector<DialogItemTemplate> items;
};

// Reads a template of at most `size` bytes (SIZE_MAX for one the caller vouches for).
bool parse_dialog_template(const void* data, size_t size, DialogTemplate* out);

// Creates the dialog window and its controls, sends WM_INITDIALOG with `init`, and shows it
// when the template says WS_VISIBLE.
HWND create_dialog(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM init);

// The system's dialog class (registered on first use).
LPCWSTR dialog_class_name();

}  // namespace plat::gui
