// The window system as the target of scripted input.
#include "script_gui_target.h"

#include <thread>

#include "platform/sys/clock.h"
#include "platform/sys/display.h"
#include "platform/sys/gui.h"
#include "platform/user.h"

namespace plat::host {
namespace {

// Time for the program's thread to take an injected event before the next command.
constexpr double kSettleMs = 50;
// How long a key waits for a window to take it.
constexpr double kKeyTargetWaitMs = 5000;
// How long a picture waits for the windows to finish drawing (a window whose thread is busy
// elsewhere may never draw: the picture then shows the screen as it is).
constexpr auto kPaintPatience = std::chrono::seconds(10);
constexpr auto kPaintPoll = std::chrono::milliseconds(1);

class GuiTarget : public script::Target {
 public:
  void pen(Pen what, int x, int y) override {
    if (what == Pen::kDown)
      gui::pen_down(x, y);
    else if (what == Pen::kMove)
      gui::pen_move(x, y);
    else
      gui::pen_up(x, y);
    clock::sleep_ms(kSettleMs);
  }

  void key(const std::string& name) override {
    // Keys go to the window that has the focus; a window still being made has none yet, and a
    // key pressed then would be lost.
    for (double waited = 0; waited < kKeyTargetWaitMs && !has_key_target(); waited += kSettleMs)
      clock::sleep_ms(kSettleMs);
    gui::key_press(name == "enter" ? VK_RETURN : VK_ESCAPE);
    clock::sleep_ms(kSettleMs);
  }

  std::optional<std::pair<int, int>> control_centre(int id) override {
    HWND control = find(id);
    RECT r;
    if (!control || !IsWindowVisible(control) || !GetWindowRect(control, &r)) return std::nullopt;
    return std::make_pair((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }

  std::optional<std::u16string> control_text(int id) override {
    HWND control = find(id);
    if (!control) return std::nullopt;
    return gui::window_text(control);
  }

  // The picture is taken once the windows have drawn what they were asked to: a text set just
  // before is on the screen, not only in the control.
  bool write_png(const std::string& path, std::string* error) override {
    auto give_up = clock::RealClock::now() + kPaintPatience;
    while (!gui::paints_done() && clock::RealClock::now() < give_up) std::this_thread::sleep_for(kPaintPoll);
    return display::write_png(path, error);
  }

 private:
  static bool has_key_target() {
    HWND fg = GetForegroundWindow();
    return fg && IsWindowVisible(fg);
  }

  // The control with that id in the foreground window (or in the frontmost window that has it).
  static HWND find(int id) {
    if (HWND fg = GetForegroundWindow())
      if (HWND c = GetDlgItem(fg, id)) return c;
    for (HWND top : gui::top_level_windows())
      if (HWND c = GetDlgItem(top, id)) return c;
    return nullptr;
  }
};

}  // namespace

std::shared_ptr<script::Target> make_gui_script_target() { return std::make_shared<GuiTarget>(); }

}  // namespace plat::host
