// Modeless dialogs from in-memory templates, dialog procedures and IsDialogMessageW.
#include <cstring>

#include "gui_test.h"

using namespace gui_test;

namespace {

// Builds a DLGTEMPLATE in memory, word by word.
class TemplateWriter {
 public:
  // The fields go out in the order DLGTEMPLATE lays them down: style, extended style, item count,
  // position and size, menu, class, title. The items argument must equal the number of item()
  // calls that follow.
  void header(DWORD style, WORD items, short x, short y, short cx, short cy, const char16_t* title,
              WORD points = 0, const char16_t* font = nullptr) {
    dword(style);
    dword(0);
    word(items);
    word(static_cast<WORD>(x));
    word(static_cast<WORD>(y));
    word(static_cast<WORD>(cx));
    word(static_cast<WORD>(cy));
    word(0);  // no menu
    word(0);  // the system's dialog class
    text(title);
    // Point size and font name belong to the template only under this flag; font must not be null
    // then, as text() reads through it.
    if (style & DS_SETFONT) {
      word(points);
      text(font);
    }
  }
  // Appends one control after the header. For the "Items" template below the header takes 32
  // words, an even number, so no filler word is needed there.
  void item(DWORD style, short x, short y, short cx, short cy, WORD id, const char16_t* cls, WORD atom,
            const char16_t* title) {
    while (words_.size() % 2) word(0);  // DWORD alignment
    dword(style);
    dword(0);
    for (short v : {x, y, cx, cy}) word(static_cast<WORD>(v));
    word(id);
    // A class is given either by name or, with cls null, as 0xFFFF followed by its atom.
    if (cls) {
      text(cls);
    } else {
      word(0xFFFF);
      word(atom);
    }
    text(title);
    word(0);  // no creation data
  }
  // Points into the vector, so it holds only until the next word is added or the writer goes away;
  // call it after the last item.
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void word(WORD w) { words_.push_back(w); }
  void dword(DWORD d) {
    // Low word first, which is how a DWORD lies in little-endian memory: 0x80000000 becomes
    // 0x0000, 0x8000.
    word(static_cast<WORD>(d));
    word(static_cast<WORD>(d >> 16));
  }
  // An empty string still writes its terminating zero, which the reader of the template needs to
  // find the next field.
  void text(const char16_t* s) {
    while (*s) word(*s++);
    word(0);
  }
  std::vector<WORD> words_;
};

struct DialogLog {
  HWND window = nullptr;
  LPARAM init = 0;
  // Starts at 1 so that a 0 in it proves WM_INITDIALOG arrived without a control to focus.
  WPARAM focus = 1;
  std::vector<UINT> messages;
  std::vector<WPARAM> commands;
};
// The dialog procedure is a plain function with no access to the fixture, so it records through
// this pointer. SetUp must set it before any dialog is made.
DialogLog* g_log = nullptr;

// A nonzero return means the message is dealt with; 0 leaves it to the default dialog handling,
// which the WM_CLOSE test relies on.
INT_PTR dialog_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  g_log->messages.push_back(m);
  switch (m) {
    case WM_INITDIALOG:
      g_log->window = w;
      g_log->init = lp;
      g_log->focus = wp;
      SetWindowLongW(w, GWL_USERDATA, lp);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_COMMAND:
      g_log->commands.push_back(wp);
      return 1;
    default:
      return 0;
  }
}

class DialogTest : public GuiTest {
 protected:
  void SetUp() override {
    g_log = &log;
  }
  DialogLog log;
};

// The update screen's template: popup, visible, centred, 8 point font, no controls.
TemplateWriter update_screen_template() {
  TemplateWriter t;
  // The size is in dialog units, which are larger than pixels with this font; even so the test
  // below expects exactly the 800 by 480 screen.
  t.header(WS_POPUP | WS_VISIBLE | DS_CENTER | DS_SETFONT, 0, 0, 0, 800, 480, u"Zipping", 8, u"MS Sans Serif");
  return t;
}

TEST_F(DialogTest, AModelessDialogIsInitialisedWithItsParameterAndCoversTheScreen) {
  TemplateWriter t = update_screen_template();
  // Only its address matters, as a value that cannot turn up in the parameter by chance.
  int object = 0;
  HWND owner = CreateWindowExW(0, u"Dialog", u"", WS_CAPTION, 0, 0, 800, 480, nullptr, nullptr, nullptr, nullptr);
  HWND dialog = CreateDialogIndirectParamW(nullptr, t.get(), owner, dialog_proc,
                                           reinterpret_cast<LPARAM>(&object));
  ASSERT_TRUE(dialog);
  EXPECT_EQ(log.window, dialog);
  EXPECT_EQ(log.init, reinterpret_cast<LPARAM>(&object));
  EXPECT_EQ(log.focus, 0u);  // no controls
  EXPECT_EQ(GetWindowLongW(dialog, GWL_USERDATA), reinterpret_cast<LONG_PTR>(&object));
  EXPECT_EQ(log.messages.front(), static_cast<UINT>(WM_INITDIALOG));

  RECT window, client;
  GetWindowRect(dialog, &window);
  GetClientRect(dialog, &client);
  RECT screen{0, 0, 800, 480};
  EXPECT_TRUE(EqualRect(&window, &screen));
  EXPECT_TRUE(EqualRect(&client, &screen));
  EXPECT_TRUE(IsWindowVisible(dialog));
  EXPECT_EQ(GetForegroundWindow(), dialog);
  EXPECT_EQ(GetWindow(dialog, GW_OWNER), owner);
  EXPECT_EQ(plat::gui::window_text(dialog), u"Zipping");
}

TEST_F(DialogTest, IsDialogMessageHandlesTheDialogsMessagesOnly) {
  TemplateWriter t = update_screen_template();
  HWND dialog = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, dialog_proc, 0);
  Handler other_handler;
  HWND other = make_window(&other_handler, WS_POPUP, RECT{0, 0, 10, 10});
  // Delivers what creating the windows left queued, then clears the log, so that the exact counts
  // below see only the messages of this test.
  pump();
  log.messages.clear();

  MSG mine{dialog, WM_USER + 5, 0, 0, 0, {}};
  EXPECT_TRUE(IsDialogMessageW(dialog, &mine));
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0], WM_USER + 5);

  MSG theirs{other, WM_USER + 6, 0, 0, 0, {}};
  // A message for another window is refused and not delivered either: dispatching it stays with
  // the caller.
  EXPECT_FALSE(IsDialogMessageW(dialog, &theirs));
  EXPECT_EQ(other_handler.count(WM_USER + 6), 0);

  MSG enter{dialog, WM_KEYDOWN, VK_RETURN, 1, 0, {}};
  MSG escape{dialog, WM_KEYDOWN, VK_ESCAPE, 1, 0, {}};
  EXPECT_TRUE(IsDialogMessageW(dialog, &enter));
  EXPECT_TRUE(IsDialogMessageW(dialog, &escape));
  // Enter and Escape become commands although the dialog has no buttons.
  std::vector<WPARAM> expected{IDOK, IDCANCEL};
  EXPECT_EQ(log.commands, expected);
}

TEST_F(DialogTest, TheDialogProcedureDecidesWhatIsHandled) {
  TemplateWriter t = update_screen_template();
  HWND dialog = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, dialog_proc, 0);
  pump();
  // WM_CLOSE is not handled by the procedure: the default turns it into IDCANCEL.
  SendMessageW(dialog, WM_CLOSE, 0, 0);
  pump();
  ASSERT_EQ(log.commands.size(), 1u);
  EXPECT_EQ(LOWORD(log.commands[0]), IDCANCEL);
  // The default handling only sends the command. The procedure takes it without destroying
  // anything, so the window is still there.
  EXPECT_TRUE(IsWindow(dialog));
  SetWindowLongW(dialog, DWL_USER, 99);
  EXPECT_EQ(GetWindowLongW(dialog, DWL_USER), 99);
}

TEST_F(DialogTest, ItemsBecomeChildWindowsInDialogUnits) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"Plain";
  // The class must exist before the dialog is created, or creation fails as in the last test.
  RegisterClassW(&wc);
  TemplateWriter t;
  t.header(WS_POPUP | DS_SETFONT, 1, 10, 10, 100, 50, u"Items", 8, u"MS Sans Serif");
  t.item(WS_CHILD | WS_VISIBLE | WS_TABSTOP, 8, 16, 40, 12, 1001, u"Plain", 0, u"item text");
  HWND dialog = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, dialog_proc, 0);
  ASSERT_TRUE(dialog);
  HWND item = GetDlgItem(dialog, 1001);
  ASSERT_TRUE(item);
  EXPECT_EQ(reinterpret_cast<HWND>(log.focus), item);
  EXPECT_EQ(plat::gui::window_text(item), u"item text");
  // Left, top, right and bottom of the item: 8 + 40 = 48 and 16 + 12 = 28. MapDialogRect converts
  // them to pixels in place.
  RECT units{8, 16, 48, 28};
  MapDialogRect(dialog, &units);
  RECT r;
  GetWindowRect(item, &r);
  POINT origin{0, 0};
  // The item's rectangle is in screen coordinates; taking off the client origin makes it
  // comparable with the template's position.
  ClientToScreen(dialog, &origin);
  EXPECT_EQ(r.left - origin.x, units.left);
  EXPECT_EQ(r.top - origin.y, units.top);
  EXPECT_EQ(r.right - r.left, units.right - units.left);
  EXPECT_GT(units.left, 8);  // dialog units are larger than pixels with this font
}

TEST_F(DialogTest, ADialogWhoseItemClassIsMissingIsNotCreated) {
  TemplateWriter t;
  t.header(WS_POPUP, 1, 0, 0, 100, 50, u"Broken");
  t.item(WS_CHILD, 0, 0, 10, 10, 1, u"NoSuchClass", 0, u"");
  EXPECT_EQ(CreateDialogIndirectParamW(nullptr, t.get(), nullptr, dialog_proc, 0), nullptr);
  // The dialog window itself must not be left behind when one of its items cannot be made.
  EXPECT_EQ(plat::gui::counts().windows, 0u);
}

}  // namespace
