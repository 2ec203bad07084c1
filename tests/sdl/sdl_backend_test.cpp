// The sdl backend in this process, on a private Xvfb: the window shows what the screen holds,
// SDL's mouse and key events become pen and key input, closing the window powers off.
#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "gui_test.h"
#include "platform/sys/display.h"
#include "platform/sys/process.h"
#include "platform/sys/screen.h"
#include "x_server.h"

using namespace gui_test;

namespace {

constexpr char kTitle[] = "sdl backend test";
constexpr int kButtonId = 4096;

// Waits (real time, as a guard against a hang) until `done` holds, pumping messages.
template <class F>
bool eventually(F done) {
  // The steady clock keeps the guard at ten real seconds, whatever happens to the platform clock
  // or the system time.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    // Messages are handled on this thread, so without pumping here the condition could wait for
    // work that nobody does.
    pump();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Each test gets an X server of its own, and DISPLAY points at it while the test runs. The order
// matters at both ends: the server and DISPLAY must be ready before the backend starts, and the
// backend stops before the server goes away.
struct SdlBackendTest : GuiTest {
  void SetUp() override {
    GuiTest::SetUp();
    // A skip returns from SetUp with server still null, and TearDown runs all the same; that is
    // why it checks server before it touches DISPLAY.
    if (!sdl_test::find_xvfb()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    server = std::make_unique<sdl_test::XServer>();
    ASSERT_TRUE(server->ok()) << server->error();
    const char* old = std::getenv("DISPLAY");
    // An unset DISPLAY is kept as an empty string, which TearDown turns back into an unset one.
    saved_display = old ? old : "";
    setenv("DISPLAY", server->display().c_str(), 1);
    plat::display::set_window_title(kTitle);
    std::string error;
    ASSERT_TRUE(plat::display::start("sdl", &error)) << error;
  }
  void TearDown() override {
    plat::display::stop();
    plat::process::set_exit_handler(nullptr);
    if (server) {
      if (saved_display.empty()) unsetenv("DISPLAY"); else setenv("DISPLAY", saved_display.c_str(), 1);
    }
    server.reset();
    GuiTest::TearDown();
  }
  bool window_shows_the_screen() {
    auto shown = server->window_pixels(kTitle, plat::Screen::kWidth, plat::Screen::kHeight);
    // As long as no pixels can be read the answer is false, so eventually() simply tries again.
    return shown && *shown == plat::screen().copy();
  }
  static void push_mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    // SDL_Event is a union whose members all begin with the type, so setting it here also sets it
    // for e.button.
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
  }
  std::unique_ptr<sdl_test::XServer> server;
  std::string saved_display;
};

TEST_F(SdlBackendTest, TheWindowShowsTheScreenAndItsChanges) {
  EXPECT_EQ(plat::display::current(), "sdl");
  Handler h;
  HWND main = make_window(&h, WS_POPUP | WS_VISIBLE | WS_CAPTION, RECT{0, 0, 800, 480}, nullptr, 0, u"GPS 수신기");
  HWND button = CreateWindowExW(0, u"button", u"연결", WS_CHILD | WS_VISIBLE, 20, 300, 120, 60, main,
                                reinterpret_cast<HMENU>(kButtonId), nullptr, nullptr);
  ASSERT_TRUE(button);
  EXPECT_TRUE(eventually([&] { return window_shows_the_screen(); })) << "the window matches the screen";
  SetWindowTextW(button, u"Disconnect");
  EXPECT_TRUE(eventually([&] { return window_shows_the_screen(); })) << "a change reaches the window";
}

TEST_F(SdlBackendTest, MouseButtonsArePenInputAndEnterAndEscAreKeys) {
  std::vector<WPARAM> commands, keys;
  Handler h;
  h.on = [&](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_COMMAND) commands.push_back(wp);
    if (m == WM_KEYDOWN) keys.push_back(wp);
    return std::nullopt;
  };
  HWND main = make_window(&h, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 480});
  CreateWindowExW(0, u"button", u"Exit", WS_CHILD | WS_VISIBLE, 700, 400, 100, 70, main,
                  reinterpret_cast<HMENU>(kButtonId), nullptr, nullptr);
  // This is the button's centre, 700 + 50 and 400 + 35; the main window sits at 0,0, so positions
  // in it are screen positions too.
  push_mouse(SDL_MOUSEBUTTONDOWN, 750, 435);
  push_mouse(SDL_MOUSEBUTTONUP, 750, 435);
  // This has to end the test on failure, since commands[0] is read next.
  ASSERT_TRUE(eventually([&] { return !commands.empty(); }));
  EXPECT_EQ(commands[0], MAKEWPARAM(kButtonId, BN_CLICKED));

  // SDLK_a comes last, as the key that must not get through.
  for (SDL_Keycode key : {SDLK_RETURN, SDLK_ESCAPE, SDLK_a}) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
  }
  ASSERT_TRUE(eventually([&] { return keys.size() >= 2; }));
  // Two keys are enough to end the wait above, so a wrongly forwarded third gets another 50 ms to
  // arrive before the exact comparison.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  pump();
  EXPECT_EQ(keys, (std::vector<WPARAM>{VK_RETURN, VK_ESCAPE})) << "other keys are not the device's";
}

TEST_F(SdlBackendTest, ClosingTheWindowPowersOff) {
  // -1 means that the handler has not run yet. The atomic and the mutex allow for it running on
  // another thread than the test.
  std::atomic<int> status{-1};
  std::string reason;
  std::mutex mutex;
  plat::process::set_exit_handler([&](int s, const std::string& r) {
    std::lock_guard lock(mutex);
    reason = r;
    // The status is set after the reason, so once the test sees it change, the reason is already
    // in place.
    status = s;
  });
  // The window must be on the server before it can be asked to close.
  ASSERT_TRUE(eventually([&] { return server->window_pixels(kTitle, 800, 480).has_value(); }));
  ASSERT_TRUE(server->close_window(kTitle));
  ASSERT_TRUE(eventually([&] { return status != -1; }));
  EXPECT_EQ(status, 0);
  std::lock_guard lock(mutex);
  EXPECT_NE(reason.find("power-off"), std::string::npos) << reason;
}

}  // namespace
