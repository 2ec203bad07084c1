// Message queues: posting, cross-thread sending, quit, timers, paint generation, input.
#include <atomic>
#include <future>
#include <thread>

#include "gui_test.h"
#include "platform/sys/clock.h"

using namespace gui_test;

namespace {

constexpr UINT WM_PING = WM_USER + 1;
constexpr UINT WM_PONG = WM_USER + 2;

class MessageTest : public GuiTest {};

// A thread that owns one window and runs a message loop until the window is destroyed.
class UiThread {
 public:
  // Wraps the handler's closure before the thread starts, so the window never sees it change. The
  // wrapper posts the quit message at WM_DESTROY, on the window's own thread, and then still calls
  // the inner closure, of which it keeps a copy.
  explicit UiThread(Handler* handler) : handler_(handler) {
    Handler::Function inner = handler->on;
    handler->on = [inner](HWND w, UINT m, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
      if (m == WM_DESTROY) PostQuitMessage(0);
      return inner ? inner(w, m, wp, lp) : std::nullopt;
    };
    std::promise<HWND> created;
    auto ready = created.get_future();
    thread_ = std::thread([this, &created] {
      // The window is made on the new thread because its messages go to the queue of the thread
      // that created it.
      created.set_value(make_window(handler_, WS_POPUP, RECT{0, 0, 10, 10}));
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    });
    // Waits for the window, so the handle is usable as soon as the constructor returns.
    window = ready.get();
  }
  ~UiThread() {
    // Posted, because a window can be destroyed only by its own thread. Default handling of
    // WM_CLOSE destroys the window, WM_DESTROY posts the quit message, the loop ends and join
    // returns. A closure that swallows WM_CLOSE would leave join waiting.
    PostMessageW(window, WM_CLOSE, 0, 0);
    thread_.join();
  }
  HWND window;

 private:
  Handler* handler_;
  std::thread thread_;
};

TEST_F(MessageTest, PostedMessagesArriveInOrderAndFiltersSelectThem) {
  Handler h;
  HWND w = make_window(&h, WS_POPUP, RECT{0, 0, 10, 10});
  PostMessageW(w, WM_USER + 1, 1, 0);
  PostMessageW(w, WM_USER + 2, 2, 0);
  PostMessageW(nullptr, WM_USER + 3, 3, 0);
  MSG msg;
  // The filter admits the second and third message and takes the older one. The first stays queued
  // and comes out next, since the later calls do not filter.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 2, WM_USER + 3, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.wParam, 1u);
  EXPECT_EQ(msg.hwnd, w);
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.wParam, 3u);
  // A message posted without a window belongs to the thread and arrives with a null hwnd.
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(0x1234), WM_USER, 0, 0));
}

TEST_F(MessageTest, QuitEndsTheLoopAfterWhatWasPostedBefore) {
  PostMessageW(nullptr, WM_USER, 0, 0);
  PostQuitMessage(7);
  MSG msg;
  EXPECT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_USER);
  // GetMessageW returns zero for WM_QUIT yet still fills in msg, whose wParam carries the exit
  // code.
  EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(MessageTest, CrossThreadSendReturnsAfterTheHandlerRanWithItsResult) {
  std::atomic<bool> handled{false};
  std::atomic<DWORD> handler_thread{0};
  Handler h;
  h.on = [&](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_PING) return std::nullopt;
    // The delay exposes a send that returns too early: handled would still be false when the test
    // reads it.
    Sleep(20);
    handler_thread = GetCurrentThreadId();
    handled = true;
    return static_cast<LRESULT>(wp * 2);
  };
  UiThread ui(&h);
  EXPECT_EQ(SendMessageW(ui.window, WM_PING, 21, 0), 42);
  EXPECT_TRUE(handled);
  EXPECT_NE(handler_thread.load(), GetCurrentThreadId());
}

TEST_F(MessageTest, ThreadsSendingToEachOtherDoNotDeadlock) {
  Handler mine;
  HWND my_window = make_window(&mine, WS_POPUP, RECT{0, 0, 10, 10});
  mine.on = [](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_PONG) return static_cast<LRESULT>(wp + 1);
    return std::nullopt;
  };
  Handler theirs;
  theirs.on = [my_window](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    // Sends back to the thread that is waiting for this very message.
    if (m == WM_PING) return SendMessageW(my_window, WM_PONG, wp, 0) * 10;
    return std::nullopt;
  };
  UiThread ui(&theirs);
  // This thread is blocked in its send, yet has to serve WM_PONG meanwhile. The value goes 4, then
  // 4 + 1 = 5 from this thread, then 5 * 10 = 50 from the other.
  EXPECT_EQ(SendMessageW(ui.window, WM_PING, 4, 0), 50);
  EXPECT_EQ(mine.count(WM_PONG), 1);
}

TEST_F(MessageTest, SendingToAThreadThatEndedReturnsZero) {
  HWND orphan = nullptr;
  Handler h;
  // The thread ends without destroying its window, so the handle stays valid but nobody is left to
  // answer. The send must give up with 0 and not wait forever.
  std::thread([&] { orphan = make_window(&h, WS_POPUP, RECT{0, 0, 1, 1}); pump(); }).join();
  ASSERT_TRUE(IsWindow(orphan));
  EXPECT_EQ(SendMessageW(orphan, WM_PING, 0, 0), 0);
  EXPECT_EQ(h.count(WM_PING), 0);
}

TEST_F(MessageTest, ResetWakesAThreadWaitingForMessages) {
  std::promise<void> waiting;
  std::future<BOOL> result = std::async(std::launch::async, [&waiting] {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists
    waiting.set_value();
    return GetMessageW(&msg, nullptr, 0, 0);
  });
  waiting.get_future().wait();
  // A reset wakes the thread once it waits; until then it may still be on its way there.
  for (int i = 0; i < 500 && result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready; ++i) {
    plat::gui::reset();
  }
  ASSERT_EQ(result.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_FALSE(result.get());
}

TEST_F(MessageTest, TimersFireAtTheirPeriodOnTheSpedUpClock) {
  // At ten times the speed a 500 ms period passes in about 50 ms of real time. Start and ticks are
  // read from the same clock, so the bounds are in its milliseconds.
  plat::clock::set_speed(10);
  constexpr UINT kPeriod = 500;
  Handler h;
  HWND w = make_window(&h, WS_POPUP, RECT{0, 0, 10, 10});
  uint64_t start = plat::clock::now_ms();
  ASSERT_TRUE(SetTimer(w, 4096, kPeriod, nullptr));
  std::vector<uint64_t> ticks;
  MSG msg;
  while (ticks.size() < 4 && GetMessageW(&msg, nullptr, 0, 0)) {
    if (msg.message == WM_TIMER) {
      EXPECT_EQ(msg.hwnd, w);
      EXPECT_EQ(msg.wParam, 4096u);
      ticks.push_back(plat::clock::now_ms());
    }
  }
  ASSERT_EQ(ticks.size(), 4u);
  uint64_t previous = start;
  for (uint64_t t : ticks) {
    EXPECT_GE(t - previous, kPeriod);
    // The upper bound is 500 * 8 / 5 = 800 ms, which leaves 300 ms for late delivery. Each gap is
    // measured from the tick before.
    EXPECT_LT(t - previous, kPeriod * 8 / 5);
    previous = t;
  }
  EXPECT_TRUE(KillTimer(w, 4096));
  EXPECT_FALSE(KillTimer(w, 4096));
}

TEST_F(MessageTest, AOneShotTimerKilledInItsHandlerFiresOnceAndTimerProcsAreCalled) {
  plat::clock::set_speed(20);
  Handler h;
  h.on = [](HWND w, UINT m, WPARAM id, LPARAM) -> std::optional<LRESULT> {
    // A timer repeats until it is killed. Left running, the 100 ms timer would fire again before
    // the 300 ms one ends the loop, and the count below would exceed 1.
    if (m == WM_TIMER) KillTimer(w, id);
    return std::nullopt;
  };
  HWND w = make_window(&h, WS_POPUP, RECT{0, 0, 10, 10});
  SetTimer(w, 1, 100, nullptr);
  // Static because the timer callback is a plain function pointer and its lambda cannot capture.
  // It is set to zero separately, since a static keeps its value if the test is repeated in one
  // process.
  static std::atomic<int> proc_calls;
  proc_calls = 0;
  // With no window the requested id is ignored and the returned one identifies the timer.
  // DispatchMessageW makes the callback.
  UINT_PTR thread_timer = SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR, DWORD) { ++proc_calls; });
  ASSERT_NE(thread_timer, 0u);
  MSG msg;
  while (proc_calls == 0 && GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
  KillTimer(nullptr, thread_timer);
  EXPECT_EQ(h.count(WM_TIMER), 1);
  EXPECT_EQ(proc_calls, 1);
}

TEST_F(MessageTest, AnInvalidatedWindowGetsExactlyOnePaintWithTheUpdateRectangle) {
  std::vector<RECT> painted;
  Handler h;
  // BeginPaint takes the update rectangle and marks the window valid. Without it the paint message
  // would keep coming back and pump would not end.
  h.on = [&painted](HWND w, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_PAINT) return std::nullopt;
    PAINTSTRUCT ps;
    BeginPaint(w, &ps);
    painted.push_back(ps.rcPaint);
    EndPaint(w, &ps);
    return 0;
  };
  HWND w = make_window(&h, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 480});
  pump();
  ASSERT_EQ(painted.size(), 1u);  // the first paint after showing
  painted.clear();

  RECT a{10, 10, 20, 20}, b{50, 40, 60, 45};
  InvalidateRect(w, &a, FALSE);
  InvalidateRect(w, &b, FALSE);
  PostMessageW(w, WM_USER, 0, 0);
  MSG msg;
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_USER);  // paints wait until nothing else is queued
  pump();
  ASSERT_EQ(painted.size(), 1u);
  // The smallest rectangle around a and b: left and top from a, right 60 and bottom 45 from b.
  RECT both{10, 10, 60, 45};
  EXPECT_TRUE(EqualRect(&painted[0], &both));
  EXPECT_EQ(pump(), 0);

  Handler hidden_handler;
  HWND hidden = make_window(&hidden_handler, WS_POPUP, RECT{0, 0, 10, 10});
  InvalidateRect(hidden, nullptr, TRUE);
  pump();
  EXPECT_EQ(hidden_handler.count(WM_PAINT), 0);
}

TEST_F(MessageTest, PaintingIsClippedToTheUpdateRectangleAfterTheBackgroundIsErased) {
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  Handler h;
  h.on = [red](HWND w, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_PAINT) return std::nullopt;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    // Asks for far more than the update area, so only the clipping of the paint DC keeps the red
    // inside it.
    RECT all{0, 0, 800, 480};
    FillRect(dc, &all, red);
    EndPaint(w, &ps);
    return 0;
  };
  HWND w = make_window(&h, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 480});
  // Cancels the first paint after showing, which would otherwise cover the whole window and hide
  // the effect of the small rectangle.
  ValidateRect(w, nullptr);
  RECT area{100, 100, 200, 150};
  InvalidateRect(w, &area, TRUE);
  pump();
  EXPECT_EQ(h.count(WM_ERASEBKGND), 1);
  EXPECT_EQ(pixel(150, 120), 0xFF0000u);
  // x = 99 is one left of the area, and y = 150 below is its exclusive bottom edge, so neither
  // pixel is erased or painted.
  EXPECT_EQ(pixel(99, 120), 0x000000u);
  EXPECT_EQ(pixel(150, 150), 0x000000u);
  DeleteObject(red);
}

TEST_F(MessageTest, PenInputGoesToTheWindowUnderThePenWhichKeepsItUntilRelease) {
  struct Event {
    UINT message;
    int x, y;
    WPARAM keys;
  };
  std::vector<Event> events;
  Handler left, right;
  auto log = [&events](HWND, UINT m, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
    if (m >= WM_MOUSEMOVE && m <= WM_LBUTTONUP) {
      // The signed casts keep coordinates negative when a held pen moves left of or above the
      // window.
      events.push_back(Event{m, static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp)), wp});
    }
    return std::nullopt;
  };
  left.on = log;
  HWND a = make_window(&left, WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 480});
  make_window(&right, WS_POPUP | WS_VISIBLE, RECT{400, 0, 800, 480});
  Handler child_handler;
  HWND disabled = make_window(&child_handler, WS_CHILD | WS_VISIBLE | WS_DISABLED, RECT{0, 0, 50, 50}, a);
  ASSERT_TRUE(disabled);

  plat::gui::pen_down(10, 20);  // on the disabled child: its parent gets it
  // This point lies over the right window, but the left one took the pen at pen_down and keeps it
  // until pen_up. Its origin is (0, 0), so client and screen coordinates agree.
  plat::gui::pen_move(450, 30);
  plat::gui::pen_up(460, 40);
  pump();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].message, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(events[0].x, 10);
  EXPECT_EQ(events[0].keys, MK_LBUTTON);
  EXPECT_EQ(events[1].message, static_cast<UINT>(WM_MOUSEMOVE));
  EXPECT_EQ(events[1].x, 450);
  EXPECT_EQ(events[2].message, static_cast<UINT>(WM_LBUTTONUP));
  EXPECT_EQ(events[2].y, 40);
  EXPECT_EQ(right.count(WM_LBUTTONUP), 0);
  EXPECT_EQ(child_handler.count(WM_LBUTTONDOWN), 0);
}

TEST_F(MessageTest, PenCoordinatesAreClientCoordinatesAndTheCloseBoxCloses) {
  Handler h;
  std::vector<LPARAM> points;
  h.on = [&points](HWND, UINT m, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
    if (m == WM_LBUTTONDOWN) points.push_back(lp);
    return std::nullopt;
  };
  HWND w = make_window(&h, WS_CAPTION | WS_SYSMENU | WS_VISIBLE, RECT{0, 0, 800, 480});
  plat::gui::tap(101, 228);
  pump();
  ASSERT_EQ(points.size(), 1u);
  // The client area starts at (1, 27), inside the border and below the caption: 101 - 1 = 100 and
  // 228 - 27 = 201.
  EXPECT_EQ(points[0], MAKELPARAM(100, 201));

  plat::gui::tap(785, 14);  // the close box at the caption's right end
  pump();
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(h.count(WM_CLOSE), 1);
}

TEST_F(MessageTest, KeyPressesReachTheActiveWindowAndTranslateIntoCharacters) {
  Handler h;
  make_window(&h, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 480});
  pump();
  // Forgets the messages from creation and painting, so seen() holds only what the key press
  // causes.
  h.clear();
  plat::gui::key_press(VK_RETURN);
  pump();
  // WM_CHAR comes from the TranslateMessage call in pump and must arrive before the key is
  // released.
  std::vector<UINT> expected{WM_KEYDOWN, WM_CHAR, WM_KEYUP};
  EXPECT_EQ(h.seen(), expected);
}

}  // namespace
