// Modal dialogs from resource templates: layout in dialog units, keys and the caption's OK
// button, the owner disabled meanwhile, timers and other windows kept going.
#include <functional>

#include "dialog_bytes.h"
#include "gui_test.h"
#include "platform/sys/resources.h"

using namespace gui_test;
using namespace controls_test;

namespace {

constexpr WORD kDialogId = 102;

// Runs `step` inside the dialog's modal loop, once the dialog is up.
struct Session {
  std::function<void(HWND)> step;
  HWND dialog = nullptr;
  int timer_ticks = 0;
  std::vector<WORD> commands;
};
// A dialog procedure is a plain function and cannot capture the fixture, so it reaches the running
// test's session through this pointer. SetUp sets it and TearDown clears it, so session_proc may
// only run between the two.
Session* g_session = nullptr;

INT_PTR CALLBACK session_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      g_session->dialog = hwnd;
      SetTimer(hwnd, 1, 20, nullptr);
      return TRUE;
    case WM_TIMER:
      // Comparing with exactly 2 runs the step once, although the timer keeps ticking while the
      // dialog stays open. The first tick only counts. A session without a step, as in the
      // modeless test, is allowed.
      if (++g_session->timer_ticks == 2 && g_session->step) g_session->step(hwnd);
      return TRUE;
    case WM_COMMAND:
      // Every command is recorded before the dialog ends, so a test can check that one action gave
      // exactly one command.
      g_session->commands.push_back(LOWORD(wParam));
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(hwnd, LOWORD(wParam));
      return TRUE;
    default:
      return FALSE;
  }
}

// Publishes the downloader's dialog as resource 102 for the length of one test. The entry points
// into the words held by `bytes`, and the table is given the address of `entry`, so both members
// must outlive the table; TearDown drops the table first.
struct DialogBoxTest : GuiTest {
  void SetUp() override {
    GuiTest::SetUp();
    g_session = &session;
    entry = plat::resources::Entry{5, kDialogId, bytes.bytes(), bytes.size()};
    table = std::make_unique<plat::resources::Table>("dialog_box_test", &entry, 1);
  }
  void TearDown() override {
    table.reset();
    g_session = nullptr;
    GuiTest::TearDown();
  }
  // Blocks until something calls EndDialog, so a test has to set session.step beforehand to act on
  // the open dialog.
  INT_PTR run(HWND owner = nullptr) {
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCE(kDialogId), owner, session_proc, 0);
  }
  DialogBytes bytes = downloader_dialog();
  plat::resources::Entry entry{};
  std::unique_ptr<plat::resources::Table> table;
  Session session;
};

// Pixels per 4 horizontal and 8 vertical dialog units, from the dialog's own font.
POINT base_units(HWND dialog) {
  auto font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, font);
  SIZE letters;
  // The horizontal unit is the average width of these 52 letters, rounded to the nearest pixel by
  // the expression in the return. With a total of 338 pixels, 338 / 26 = 13 and (13 + 1) / 2 = 7;
  // with 312 it is (12 + 1) / 2 = 6.
  GetTextExtentPoint32W(dc, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters);
  TEXTMETRICW metrics;
  GetTextMetricsW(dc, &metrics);
  // The font belongs to the dialog, so it is taken out of the device context before that is
  // deleted, and is not deleted here.
  SelectObject(dc, previous);
  DeleteDC(dc);
  return POINT{(letters.cx / 26 + 1) / 2, metrics.tmHeight};
}

// Adds half the denominator to round to nearest, which is right for the non-negative values used
// here. A width of 89 units at 6 pixels per 4 units is (534 + 2) / 4 = 134.
int round_div(int value, int numerator, int denominator) { return (value * numerator + denominator / 2) / denominator; }

TEST_F(DialogBoxTest, ControlsSitWhereTheirDialogUnitsSayAndEscEndsWithCancel) {
  std::vector<std::string> failures;
  session.step = [&](HWND dialog) {
    POINT units = base_units(dialog);
    EXPECT_GT(units.x, 2);
    EXPECT_GT(units.y, 8);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    RECT client;
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, round_div(300, units.x, 4));
    EXPECT_EQ(client.bottom, round_div(190, units.y, 8));
    for (const ItemSpec& item : downloader_items()) {
      HWND control = GetDlgItem(dialog, item.id);
      ASSERT_TRUE(control) << item.id;
      RECT r;
      GetWindowRect(control, &r);
      // Moves the screen rectangle into the dialog's client coordinates, which is what template
      // positions are relative to.
      OffsetRect(&r, -origin.x, -origin.y);
      RECT expected{round_div(item.x, units.x, 4), round_div(item.y, units.y, 8),
                    round_div(item.x + item.cx, units.x, 4), round_div(item.y + item.cy, units.y, 8)};
      EXPECT_EQ(r.left, expected.left) << item.id;
      EXPECT_EQ(r.top, expected.top) << item.id;
      // The size is converted on its own, not taken as the difference of two rounded edges. At 6
      // pixels per 4 units, the label at x 7 with width 29 has edges at 11 and 54, which are 43
      // apart, but its width converts to 44.
      EXPECT_EQ(r.right - r.left, round_div(item.cx, units.x, 4)) << item.id;
      EXPECT_EQ(r.bottom - r.top, round_div(item.cy, units.y, 8)) << item.id;
      EXPECT_EQ(plat::gui::window_text(control), item.text) << item.id;
      EXPECT_TRUE(IsWindowVisible(control));
    }
    plat::gui::key_press(VK_ESCAPE);
  };
  EXPECT_EQ(run(), IDCANCEL);
  EXPECT_FALSE(IsWindow(session.dialog)) << "the dialog is gone when the call returns";
  EXPECT_EQ(plat::gui::counts().windows, 0u);
}

TEST_F(DialogBoxTest, EnterAndTheCaptionOkButtonEndWithOk) {
  struct Way {
    const char* name;
    std::function<void(HWND)> act;
  } ways[] = {
      {"enter", [](HWND) { plat::gui::key_press(VK_RETURN); }},
      {"caption OK button",
       [](HWND dialog) {
         RECT r;
         GetWindowRect(dialog, &r);
         POINT client{0, 0};
         ClientToScreen(dialog, &client);
         // The caption ends with the close box (20 pixels, 3 from the border) and, left of it,
         // the 34-pixel OK button.
         plat::gui::tap(r.right - 1 - 3 - 20 - 3 - 17, (r.top + client.y) / 2);
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    // Starts the tick count from zero again; left over from the first way, it would be past 2 and
    // the second step would never run. Assigning in place keeps g_session pointing at the same
    // object.
    session = Session{};
    session.step = way.act;
    EXPECT_EQ(run(), IDOK);
    EXPECT_EQ(session.commands, std::vector<WORD>{IDOK});
  }
}

TEST_F(DialogBoxTest, TheOwnerIsDisabledWhileItRunsAndItsWindowsStillPaint) {
  Handler owner_handler;
  HWND owner = make_window(&owner_handler, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 480});
  Handler other_handler;
  HWND other = make_window(&other_handler, WS_POPUP | WS_VISIBLE, RECT{0, 0, 50, 50});
  pump();
  bool owner_enabled_inside = true;
  int paints_before = 0;
  session.step = [&](HWND dialog) {
    owner_enabled_inside = IsWindowEnabled(owner);
    paints_before = other_handler.count(WM_PAINT);
    // The other window can only get its WM_PAINT from the dialog's own modal loop, since the
    // test's thread is inside run() until the dialog ends.
    InvalidateRect(other, nullptr, TRUE);
    // Esc is put off to a second timer so that the loop has time to paint before the dialog
    // closes. The callback has no captures because SetTimer takes a plain function pointer, so it
    // finds the dialog through g_session.
    SetTimer(dialog, 2, 20, [](HWND, UINT, UINT_PTR, DWORD) {
      KillTimer(g_session->dialog, 2);
      plat::gui::key_press(VK_ESCAPE);
    });
  };
  EXPECT_EQ(run(owner), IDCANCEL);
  EXPECT_FALSE(owner_enabled_inside);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_GT(other_handler.count(WM_PAINT), paints_before) << "another window painted during the modal loop";
  EXPECT_GE(session.timer_ticks, 2);
  DestroyWindow(owner);
  DestroyWindow(other);
}

TEST_F(DialogBoxTest, MissingTemplatesAndEndingDuringInitialisation) {
  // No entry has the id 999. The modal call reports this as -1 and the modeless one as a null
  // handle.
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCE(999), nullptr, session_proc, 0), -1);
  EXPECT_EQ(CreateDialogParamW(nullptr, MAKEINTRESOURCE(999), nullptr, session_proc, 0), nullptr);
  // Ends the dialog from WM_INITDIALOG, before any step or input; the value 42 must still come
  // back as the result of the modal call.
  auto ends_at_once = [](HWND hwnd, UINT message, WPARAM, LPARAM) -> INT_PTR {
    if (message == WM_INITDIALOG) EndDialog(hwnd, 42);
    return message == WM_INITDIALOG;
  };
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCE(kDialogId), nullptr, ends_at_once, 0), 42);
  EXPECT_EQ(plat::gui::counts().windows, 0u);
}

TEST_F(DialogBoxTest, AModelessDialogFromTheResourcesAndSetDlgItemText) {
  HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCE(kDialogId), nullptr, session_proc, 0);
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(IsWindowVisible(dialog)) << "the template says WS_VISIBLE";
  EXPECT_TRUE(SetDlgItemTextW(dialog, 1006, u"PMCSIM01"));
  EXPECT_EQ(plat::gui::window_text(GetDlgItem(dialog, 1006)), u"PMCSIM01");
  // For a modeless dialog EndDialog only hides the window, so the test still has to call
  // DestroyWindow below.
  EXPECT_TRUE(EndDialog(dialog, 0));
  EXPECT_FALSE(IsWindowVisible(dialog)) << "EndDialog hides a modeless dialog";
  EXPECT_FALSE(EndDialog(GetDlgItem(dialog, 1006), 0)) << "not a dialog";
  DestroyWindow(dialog);
}

}  // namespace
