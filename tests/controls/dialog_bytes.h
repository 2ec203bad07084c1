// Dialog templates written word by word, as a resource compiler lays them out, and the
// downloader's dialog (five buttons, a log edit and two statics) as a table.
#pragma once

#include <vector>

#include "platform/windows.h"

namespace controls_test {

class DialogBytes {
 public:
  void header(DWORD style, DWORD ex_style, WORD items, short x, short y, short cx, short cy, const char16_t* title,
              WORD points, const char16_t* font) {
    dword(style);
    dword(ex_style);
    word(items);
    for (short v : {x, y, cx, cy}) word(static_cast<WORD>(v));
    word(0);  // no menu
    word(0);  // the system's dialog class
    text(title);
    if (style & DS_SETFONT) {
      word(points);
      text(font);
    }
  }
  // `atom` 0x80 button, 0x81 edit, 0x82 static.
  void item(DWORD style, DWORD ex_style, short x, short y, short cx, short cy, WORD id, WORD atom, const char16_t* title) {
    while (words_.size() % 2) word(0);
    dword(style);
    dword(ex_style);
    for (short v : {x, y, cx, cy}) word(static_cast<WORD>(v));
    word(id);
    word(0xFFFF);
    word(atom);
    text(title);
    word(0);  // no creation data
  }
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }
  const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(words_.data()); }
  uint32_t size() const { return static_cast<uint32_t>(words_.size() * sizeof(WORD)); }

 private:
  void word(WORD w) { words_.push_back(w); }
  void dword(DWORD d) {
    word(static_cast<WORD>(d));
    word(static_cast<WORD>(d >> 16));
  }
  void text(const char16_t* s) {
    while (*s) word(*s++);
    word(0);
  }
  std::vector<WORD> words_;
};

struct ItemSpec {
  WORD atom;
  const char16_t* text;
  short x, y, cx, cy;
  DWORD style;
  DWORD ex_style;
  WORD id;
};

constexpr WORD kButton = 0x80, kEdit = 0x81, kStatic = 0x82;
constexpr DWORD kPush = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kLogStyle = 0x508108C4;  // child, visible, border, tab stop, multi-line, auto scroll, read-only
constexpr DWORD kLabelStyle = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT;
constexpr DWORD kVersionStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_GROUP | SS_LEFT;

inline const std::vector<ItemSpec>& downloader_items() {
  static const std::vector<ItemSpec> items = {
      {kButton, u"GetVersion", 204, 35, 89, 23, kPush, 0, 1000},
      {kButton, u"Run", 204, 63, 89, 23, kPush, 0, 1001},
      {kButton, u"Enter Download Mode", 204, 7, 89, 23, kPush, 0, 1002},
      {kButton, u"Reboot", 204, 92, 89, 23, kPush, 0, 1003},
      {kButton, u"Exit", 204, 124, 89, 59, kPush, 0, 1004},
      {kEdit, u"", 7, 31, 186, 152, kLogStyle, 0, 1005},
      {kStatic, u"Version", 7, 10, 29, 12, kLabelStyle, 0, 0xFFFF},
      {kStatic, u"", 38, 7, 126, 18, kVersionStyle, WS_EX_CLIENTEDGE, 1006},
  };
  return items;
}

// The downloader's dialog: 300 x 190 dialog units, "System" 8 points.
inline DialogBytes downloader_dialog(DWORD extra_style = 0) {
  DialogBytes t;
  const auto& items = downloader_items();
  t.header(0x90C800C0 | extra_style, 0x80040000, static_cast<WORD>(items.size()), 0, 0, 300, 190, u"Ctlwright Ver0.2", 8,
           u"System");
  for (const ItemSpec& i : items) t.item(i.style, i.ex_style, i.x, i.y, i.cx, i.cy, i.id, i.atom, i.text);
  return t;
}

}  // namespace controls_test
