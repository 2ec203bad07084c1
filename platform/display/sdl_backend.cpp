// The sdl backend: a real 800x480 window that shows the screen. Its own thread copies the
// areas drawn since the last pass into the window surface and presents only those; the left
// mouse button is the pen, Enter and Esc are keys, and closing the window powers off.
#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>

#include "backends.h"
#include "platform/sys/gui.h"
#include "platform/sys/process.h"
#include "platform/user.h"

namespace plat::display {
namespace {

// How long the thread waits for drawing before it looks at host input again (real time).
constexpr auto kInputLatency = std::chrono::milliseconds(10);
constexpr Uint32 kScreenFormat = SDL_PIXELFORMAT_RGB888;  // 0x00RRGGBB in 32 bits

struct KeyMapping {
  SDL_Keycode key;
  UINT virtual_key;
};
const KeyMapping kKeys[] = {{SDLK_RETURN, VK_RETURN}, {SDLK_KP_ENTER, VK_RETURN}, {SDLK_ESCAPE, VK_ESCAPE}};

// Video drivers that show a real window. SDL falls back to an invisible one when no display
// answers; that is refused unless SDL_VIDEODRIVER asks for a driver by name.
const char* const kWindowDrivers[] = {"x11", "wayland"};

bool shows_a_window(const char* driver) {
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if (chosen && *chosen) return true;
  for (const char* d : kWindowDrivers) {
    if (driver && std::strcmp(driver, d) == 0) return true;
  }
  return false;
}

class SdlBackend : public DisplayBackend {
 public:
  const char* name() const override { return "sdl"; }

  bool open(Screen& screen, std::string* error) override {
    screen_ = &screen;
    std::promise<std::string> started;
    auto result = started.get_future();
    thread_ = std::thread([this, &started] { run(started); });
    std::string failure = result.get();
    if (failure.empty()) return true;
    thread_.join();
    if (error) *error = failure;
    return false;
  }

  void close() override {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  bool start_video(std::string* failure) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The window's own framebuffer: a texture framebuffer would make SDL replace the window
    // by an OpenGL one after it was shown.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      *failure = std::string("cannot open a window: ") + SDL_GetError();
      return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!shows_a_window(driver)) {
      *failure = std::string("cannot open a window: no display answers (SDL found only its ") +
                 (driver ? driver : "no") + " driver)";
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return false;
    }
    window_ = SDL_CreateWindow(window_title().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, Screen::kWidth,
                               Screen::kHeight, SDL_WINDOW_SHOWN);
    if (!window_ || !SDL_GetWindowSurface(window_)) {
      *failure = std::string("cannot open a window: ") + SDL_GetError();
      if (window_) SDL_DestroyWindow(window_);
      window_ = nullptr;
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return false;
    }
    return true;
  }

  void run(std::promise<std::string>& started) {
    std::string failure;
    if (!start_video(&failure)) {
      started.set_value(failure);
      return;
    }
    started.set_value("");
    present_all();
    while (!stop_) {
      SDL_Event event;
      while (SDL_PollEvent(&event)) handle(event);
      std::vector<RECT> changed = screen_->take_changed();
      if (!changed.empty()) present(changed);
      screen_->wait_changed(kInputLatency);
    }
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  void present_all() {
    screen_->take_changed();
    present({RECT{0, 0, Screen::kWidth, Screen::kHeight}});
  }

  // Copies the areas from the screen into the window surface and presents just those.
  void present(const std::vector<RECT>& areas) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    std::vector<SDL_Rect> rects;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    screen_->read([&](const uint32_t* pixels) {
      for (const RECT& r : areas) {
        SDL_Rect rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
        if (rect.w <= 0 || rect.h <= 0) continue;
        const uint32_t* from = pixels + static_cast<size_t>(r.top) * Screen::kWidth + r.left;
        auto* to = static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(r.top) * surface->pitch +
                   static_cast<size_t>(r.left) * surface->format->BytesPerPixel;
        SDL_ConvertPixels(rect.w, rect.h, kScreenFormat, from, Screen::kWidth * 4, surface->format->format, to,
                          surface->pitch);
        rects.push_back(rect);
      }
    });
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (!rects.empty()) SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
  }

  void handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) gui::pen_down(e.button.x, e.button.y);
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.state & SDL_BUTTON_LMASK) gui::pen_move(e.motion.x, e.motion.y);
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT) gui::pen_up(e.button.x, e.button.y);
        break;
      case SDL_KEYDOWN:
        if (e.key.repeat) break;
        for (const KeyMapping& k : kKeys) {
          if (k.key == e.key.keysym.sym) gui::key_press(k.virtual_key);
        }
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) present_all();
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) power_off();
        break;
      case SDL_QUIT:
        power_off();
        break;
      default:
        break;
    }
  }

  static void power_off() { process::exit(0, "power-off (the window was closed)"); }

  Screen* screen_ = nullptr;
  SDL_Window* window_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

}  // namespace

std::unique_ptr<DisplayBackend> make_sdl_backend() { return std::make_unique<SdlBackend>(); }

}  // namespace plat::display
