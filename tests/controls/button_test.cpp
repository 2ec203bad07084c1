// Push buttons: which pen strokes click, the pressed and disabled looks, new text.
#include "gui_test.h"
#include "platform/sys/screen.h"

using namespace gui_test;

namespace {

// The child id, which comes back in the low word of the WM_COMMAND wParam.
constexpr int kId = 4096;
const RECT kButtonRect{100, 100, 260, 170};
// The centre of the button: (100 + 260) / 2 and (100 + 170) / 2. kOutside is off the button but
// still on the parent window.
constexpr POINT kInside{180, 135};
constexpr POINT kOutside{400, 300};

// A parent window that records each WM_COMMAND it gets, with one push button as its child. SetUp
// pumps the messages, so the button is already drawn when a test starts.
struct ButtonTest : GuiTest {
  void SetUp() override {
    GuiTest::SetUp();
    parent_handler.on = [this](HWND, UINT m, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
      if (m == WM_COMMAND) clicks.push_back({wp, lp});
      // WM_COMMAND is only recorded: the answer is the same as for other messages.
      return std::nullopt;
    };
    parent = make_window(&parent_handler, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 480});
    button = CreateWindowExW(0, u"button", u"Connect", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, kButtonRect.left,
                             kButtonRect.top, kButtonRect.right - kButtonRect.left, kButtonRect.bottom - kButtonRect.top,
                             parent, reinterpret_cast<HMENU>(kId), nullptr, nullptr);
    ASSERT_TRUE(button);
    pump();
  }
  // Pixels of the button's face that have the colour.
  int count(COLORREF colour) {
    // The margin of 4 pixels leaves out the border, so 152 * 62 = 9424 pixels are looked at. A
    // COLORREF has red in the low byte and the screen has it in the third, so the two are swapped:
    // 0x0000FF becomes 0xFF0000.
    int n = 0;
    for (int y = kButtonRect.top + 4; y < kButtonRect.bottom - 4; ++y)
      for (int x = kButtonRect.left + 4; x < kButtonRect.right - 4; ++x)
        n += pixel(x, y) == (((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF));
    return n;
  }
  Handler parent_handler;
  HWND parent = nullptr;
  HWND button = nullptr;
  std::vector<std::pair<WPARAM, LPARAM>> clicks;
};

TEST_F(ButtonTest, OnlyAPressReleasedInsideAnEnabledButtonClicks) {
  // `moves` are the points the pen passes between down and up. The button has to remember where
  // the stroke began, since one that starts outside doesn't click even when released inside.
  struct Stroke {
    const char* name;
    bool enabled;
    POINT down;
    std::vector<POINT> moves;
    POINT up;
    size_t clicks;
  } strokes[] = {
      {"tap inside", true, kInside, {}, kInside, 1},
      {"tap outside", true, kOutside, {}, kOutside, 0},
      {"moved off and released outside", true, kInside, {kOutside}, kOutside, 0},
      {"moved off and back", true, kInside, {kOutside, {150, 120}}, {150, 120}, 1},
      {"pressed outside, released inside", true, kOutside, {kInside}, kInside, 0},
      {"disabled", false, kInside, {}, kInside, 0},
  };
  for (const Stroke& s : strokes) {
    SCOPED_TRACE(s.name);
    // All strokes share one button and one record, so earlier clicks must go first.
    clicks.clear();
    EnableWindow(button, s.enabled);
    plat::gui::pen_down(s.down.x, s.down.y);
    // Each pen step is pumped on its own, so the button handles it before the next one comes.
    pump();
    for (POINT m : s.moves) {
      plat::gui::pen_move(m.x, m.y);
      pump();
    }
    plat::gui::pen_up(s.up.x, s.up.y);
    pump();
    // An ASSERT, because clicks[0] is read below.
    ASSERT_EQ(clicks.size(), s.clicks);
    if (s.clicks) {
      EXPECT_EQ(clicks[0].first, MAKEWPARAM(kId, BN_CLICKED));
      EXPECT_EQ(clicks[0].second, reinterpret_cast<LPARAM>(button));
    }
  }
}

TEST_F(ButtonTest, LooksPressedWhileThePenIsOnItAndGreyWhenDisabled) {
  // The normal face is the measure for the pressed look: more than half as many pixels must turn
  // to the shadow colour.
  int face = count(GetSysColor(COLOR_BTNFACE));
  EXPECT_GT(face, 1000);
  EXPECT_GT(count(GetSysColor(COLOR_BTNTEXT)), 5) << "the text is drawn in black";
  EXPECT_EQ(SendMessageW(button, BM_GETSTATE, 0, 0), 0);

  plat::gui::pen_down(kInside.x, kInside.y);
  pump();
  EXPECT_EQ(SendMessageW(button, BM_GETSTATE, 0, 0), BST_PUSHED);
  EXPECT_GT(count(GetSysColor(COLOR_BTNSHADOW)), face / 2) << "pressed: a dark face";
  // The pen is still down here, so the pressed state follows its position and not just the press.
  plat::gui::pen_move(kOutside.x, kOutside.y);
  pump();
  EXPECT_EQ(SendMessageW(button, BM_GETSTATE, 0, 0), 0) << "the pen left the button";
  // Ends the stroke before the button is disabled, so the last part starts with the pen up.
  plat::gui::pen_up(kOutside.x, kOutside.y);
  pump();

  EnableWindow(button, FALSE);
  pump();
  EXPECT_EQ(count(GetSysColor(COLOR_BTNTEXT)), 0) << "no black text when disabled";
  EXPECT_GT(count(GetSysColor(COLOR_GRAYTEXT)), 5);
}

TEST_F(ButtonTest, NewTextIsShown) {
  // Taken after SetUp has drawn "Connect", so a later difference comes from the new text.
  std::vector<uint32_t> before = plat::screen().copy();
  EXPECT_TRUE(SetWindowTextW(button, u"Disconnect"));
  // The stored text changes at once, before the pump that lets the button be redrawn.
  EXPECT_EQ(plat::gui::window_text(button), u"Disconnect");
  pump();
  EXPECT_NE(plat::screen().copy(), before);
}

TEST_F(ButtonTest, AButtonOfADialogClicksIntoItsProcedure) {
  // BM_CLICK and a tap both reach WM_COMMAND of the parent, whatever window it is.
  SendMessageW(button, BM_CLICK, 0, 0);
  // BM_CLICK obeys the enabled state as a tap does: two messages are sent, but only the first is
  // recorded. SendMessageW returns after the click is handled, so no pump is needed.
  EnableWindow(button, FALSE);
  SendMessageW(button, BM_CLICK, 0, 0);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(LOWORD(clicks[0].first), kId);
}

}  // namespace
