// Window classes, creation, relations, styles, z-order, destruction.
#include "gui_test.h"

using namespace gui_test;

namespace {

class WindowTest : public GuiTest {};

TEST_F(WindowTest, ClassesAreFoundByNameIgnoringCaseAndRegisteredOnce) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"Sample Class";
  ATOM atom = RegisterClassW(&wc);
  ASSERT_NE(atom, 0);
  // A second registration under the same name returns 0 and leaves the first class usable, as the
  // two windows created below show.
  EXPECT_EQ(RegisterClassW(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

  HWND byName = CreateWindowExW(0, u"SAMPLE CLASS", u"w", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // A class atom can stand in for the name when it is passed as a pointer value whose low word is
  // the atom.
  HWND byAtom = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(atom)), u"w", WS_POPUP, 0,
                                0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(IsWindow(byName));
  EXPECT_TRUE(IsWindow(byAtom));
  EXPECT_EQ(CreateWindowExW(0, u"Missing", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(WindowTest, CreationSendsCreateWithItsParameterAndUserDataHoldsAPointer) {
  Handler handler;
  HWND w = make_window(&handler, WS_POPUP, RECT{0, 0, 800, 480});
  ASSERT_TRUE(w);
  EXPECT_EQ(handler.seen().front(), WM_CREATE);
  // The slot holds a whole pointer, so a value must come back from it at full pointer width. Right
  // after creation it points to the handler.
  EXPECT_EQ(GetWindowLongW(w, GWL_USERDATA), reinterpret_cast<LONG_PTR>(&handler));

  int object = 0;
  SetWindowLongW(w, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&object));
  EXPECT_EQ(reinterpret_cast<int*>(GetWindowLongW(w, GWL_USERDATA)), &object);
}

TEST_F(WindowTest, CreateReturningMinusOneFailsTheCreation) {
  Handler handler;
  handler.on = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // A result of -1 from WM_CREATE makes the creation return null, and the half-made window must
    // not stay in the window count.
    if (m == WM_CREATE) return -1;
    return std::nullopt;
  };
  EXPECT_EQ(make_window(&handler, WS_POPUP, RECT{0, 0, 10, 10}), nullptr);
  EXPECT_EQ(plat::gui::counts().windows, 0u);
}

TEST_F(WindowTest, ClientAreaLeavesOutTheFrame) {
  struct Case {
    DWORD style;
    DWORD ex_style;
    RECT client;
  };
  // All windows are 800 by 480 outside. A border takes 1 pixel from each side, giving 798 by 478.
  // A caption takes 26 more from the height, giving 452. A client edge takes 2 from each side,
  // giving 796 by 476.
  const Case cases[] = {
      {WS_POPUP, 0, {0, 0, 800, 480}},
      {WS_POPUP | WS_BORDER, 0, {0, 0, 798, 478}},
      {WS_CAPTION, 0, {0, 0, 798, 480 - 2 - 26}},
      {WS_POPUP, WS_EX_CLIENTEDGE, {0, 0, 796, 476}},
  };
  for (const Case& c : cases) {
    Handler handler;
    HWND w = make_window(&handler, c.style, RECT{0, 0, 800, 480}, nullptr, c.ex_style);
    RECT client;
    ASSERT_TRUE(GetClientRect(w, &client));
    EXPECT_TRUE(EqualRect(&client, &c.client)) << std::hex << c.style << " " << c.ex_style;
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    RECT outer;
    GetWindowRect(w, &outer);
    // The frame is equally thick left and right, so the width it takes is twice the client area's
    // offset: for a plain border 800 - 798 = 2 * 1.
    EXPECT_EQ(outer.right - outer.left - (client.right - client.left), 2 * (origin.x - outer.left));
    // The handler lives for one pass of the loop only, and the window holds a pointer to it, so
    // the window has to go first.
    DestroyWindow(w);
  }
}

TEST_F(WindowTest, ChildrenArePlacedInTheirParentsClientArea) {
  Handler parent_handler, child_handler;
  HWND parent = make_window(&parent_handler, WS_POPUP | WS_VISIBLE | WS_BORDER, RECT{100, 50, 400, 300});
  HWND child = make_window(&child_handler, WS_CHILD | WS_VISIBLE, RECT{10, 20, 60, 40}, parent, 0, u"", 77);
  ASSERT_TRUE(child);
  RECT r;
  GetWindowRect(child, &r);
  // The child's position counts from the parent's client area, inside its 1-pixel border: 100 + 1
  // + 10 = 111 across and 50 + 1 + 20 = 71 down.
  EXPECT_EQ(r.left, 111);
  EXPECT_EQ(r.top, 71);
  EXPECT_EQ(GetParent(child), parent);
  EXPECT_EQ(GetDlgItem(parent, 77), child);
  EXPECT_EQ(GetDlgCtrlID(child), 77);
  EXPECT_EQ(WindowFromPoint(POINT{115, 75}), child);
  EXPECT_EQ(WindowFromPoint(POINT{200, 200}), parent);
  // A WS_CHILD window without a parent is refused.
  EXPECT_EQ(CreateWindowExW(0, u"TestWindow", u"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(WindowTest, NewWindowsGoInFrontAndTopmostOnesStayInFront) {
  Handler h;
  HWND topmost = make_window(&h, WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100}, nullptr, WS_EX_TOPMOST);
  HWND first = make_window(&h, WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
  HWND second = make_window(&h, WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
  // The list runs from front to back. The newer of the two ordinary windows is in front, yet both
  // stay behind the topmost one although that was created first.
  std::vector<HWND> expected{topmost, second, first};
  EXPECT_EQ(plat::gui::top_level_windows(), expected);
  // Activation and z-order differ here: the newest window is in the foreground while the topmost
  // one still covers it.
  EXPECT_EQ(GetForegroundWindow(), second);
  EXPECT_EQ(WindowFromPoint(POINT{50, 50}), topmost);

  // A window owned by a topmost window is topmost too.
  HWND owned = make_window(&h, WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100}, topmost);
  EXPECT_EQ(plat::gui::top_level_windows().front(), owned);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), topmost);

  // HWND_TOP raises a window only within its own group, so it passes the other ordinary window but
  // stays behind both topmost ones. The flags make the zero position and size count for nothing.
  SetWindowPos(first, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  expected = {owned, topmost, first, second};
  EXPECT_EQ(plat::gui::top_level_windows(), expected);
}

TEST_F(WindowTest, DestroyWindowDestroysOwnedAndChildWindowsFirst) {
  std::vector<std::u16string> order;
  auto logger = [&order](const char16_t* name) {
    // The name is captured by value because the parameter ends with the outer call, while the list
    // is captured by reference and outlives the windows.
    return [&order, name](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (m == WM_DESTROY) order.push_back(name);
      return std::nullopt;
    };
  };
  Handler main_handler, child_handler, grandchild_handler, owned_handler;
  main_handler.on = logger(u"main");
  child_handler.on = logger(u"child");
  grandchild_handler.on = logger(u"grandchild");
  owned_handler.on = logger(u"owned");
  HWND main = make_window(&main_handler, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 480});
  HWND child = make_window(&child_handler, WS_CHILD | WS_VISIBLE, RECT{0, 0, 100, 100}, main);
  HWND grandchild = make_window(&grandchild_handler, WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, child);
  HWND owned = make_window(&owned_handler, WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100}, main);

  EXPECT_TRUE(DestroyWindow(main));
  // Owned windows go first, then the child tree from the bottom up, and the window itself last.
  std::vector<std::u16string> expected{u"owned", u"grandchild", u"child", u"main"};
  EXPECT_EQ(order, expected);
  for (HWND w : {main, child, grandchild, owned}) EXPECT_FALSE(IsWindow(w));
  EXPECT_FALSE(DestroyWindow(main));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(plat::gui::counts().windows, 0u);
}

TEST_F(WindowTest, DestroyWindowFromItsOwnDestroyHandlerHappensOnce) {
  Handler handler;
  int destroys = 0;
  handler.on = [&destroys](HWND w, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_DESTROY) {
      ++destroys;
      // The nested call must succeed without sending WM_DESTROY again, otherwise this handler
      // would call itself without end.
      EXPECT_TRUE(DestroyWindow(w));
    }
    return std::nullopt;
  };
  HWND w = make_window(&handler, WS_POPUP | WS_VISIBLE, RECT{0, 0, 10, 10});
  EXPECT_TRUE(DestroyWindow(w));
  EXPECT_EQ(destroys, 1);
}

TEST_F(WindowTest, CloseDestroysThroughTheDefaultProcedure) {
  Handler handler;
  HWND w = make_window(&handler, WS_CAPTION | WS_SYSMENU | WS_VISIBLE, RECT{0, 0, 800, 480});
  // The handler has no reaction of its own, so WM_CLOSE reaches the default procedure, which
  // destroys the window before SendMessageW returns.
  SendMessageW(w, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(handler.count(WM_DESTROY), 1);
}

TEST_F(WindowTest, TextIsSetAndReadThroughMessages) {
  Handler handler;
  HWND w = make_window(&handler, WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0, u"first");
  WCHAR buffer[4];
  // The buffer size includes the terminator, so four units hold three characters and "first" is
  // cut to "fir". The result counts the characters copied.
  EXPECT_EQ(GetWindowTextW(w, buffer, 4), 3);
  EXPECT_EQ(std::u16string(buffer), u"fir");
  EXPECT_TRUE(SetWindowTextW(w, u"second"));
  EXPECT_EQ(GetWindowTextLengthW(w), 6);
  EXPECT_EQ(plat::gui::window_text(w), u"second");
  // Only the SetWindowTextW call counts as a WM_SETTEXT; the text given at creation does not.
  EXPECT_EQ(handler.count(WM_SETTEXT), 1);
}

TEST_F(WindowTest, HiddenWindowsAreNotVisibleNorHitAndShowingActivates) {
  Handler h;
  HWND hidden = make_window(&h, WS_CAPTION, RECT{0, 0, 800, 480}, nullptr, WS_EX_TOPMOST);
  EXPECT_FALSE(IsWindowVisible(hidden));
  EXPECT_EQ(WindowFromPoint(POINT{10, 10}), nullptr);
  HWND child = make_window(&h, WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, hidden);
  // A window counts as visible only if its ancestors are too, so the child's own WS_VISIBLE is not
  // enough until its parent is shown.
  EXPECT_FALSE(IsWindowVisible(child));
  // ShowWindow returns whether the window was visible before, not whether the call worked: false
  // on this first show and true on the later hide.
  EXPECT_FALSE(ShowWindow(hidden, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_EQ(GetForegroundWindow(), hidden);
  EXPECT_TRUE(ShowWindow(hidden, SW_HIDE));
  EXPECT_EQ(GetForegroundWindow(), nullptr);
}

}  // namespace

namespace {

class LastWindowTest : public gui_test::GuiTest {
 protected:
  // The hook refers to a local variable of the test body, so it must not be called once that body
  // has ended. This destructor runs before the one of GuiTest and takes the hook away first.
  ~LastWindowTest() override { plat::gui::set_last_window_hook(nullptr); }
};

TEST_F(LastWindowTest, TheHookRunsWhenTheLastVisibleTopLevelWindowIsHiddenOrDestroyed) {
  gui_test::Handler a, b, c;
  int calls = 0;
  plat::gui::set_last_window_hook([&] { ++calls; });
  HWND first = gui_test::make_window(&a, WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  HWND second = gui_test::make_window(&b, WS_POPUP | WS_VISIBLE, {100, 0, 200, 100});
  HWND child = gui_test::make_window(&c, WS_CHILD | WS_VISIBLE, {0, 0, 10, 10}, second);
  DestroyWindow(child);
  EXPECT_EQ(calls, 0) << "a child is not a top-level window";
  DestroyWindow(first);
  EXPECT_EQ(calls, 0) << "another window is still shown";
  // The hook answers to windows going out of sight, so this hide is what counts. Destroying the
  // same window afterwards adds no second call.
  ShowWindow(second, SW_HIDE);
  EXPECT_EQ(calls, 1) << "hidden as a dialog's end hides it";
  DestroyWindow(second);
  EXPECT_EQ(calls, 1) << "no longer shown: nothing more goes";

  // A newly shown window arms the hook again, so losing it raises the count to 2.
  HWND last = gui_test::make_window(&a, WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  DestroyWindow(last);
  EXPECT_EQ(calls, 2);
}

}  // namespace
