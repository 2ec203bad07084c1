// The screen surface and its record of changed areas.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "platform/sys/screen.h"
#include "region.h"
#include "screen_surface.h"
#include "platform/sys/process_wide.h"

namespace plat {
namespace {

// Owns the screen's pixels and collects which areas have changed, so that a consumer can wait for
// changes and fetch them. Drawing code reports an area to the surface, whose listener passes it to
// State::note, which merges it into the list and wakes waiters. Pixels are guarded by the
// surface's mutex and the list by the state's own.
constexpr size_t kMaxChangedRects = 32;  // beyond this the changes merge into their bounds

struct State {
  std::shared_ptr<gui::Surface> surface;
  std::mutex mutex;
  std::condition_variable cond;
  std::vector<RECT> changed;

  State() {
    surface = gui::Surface::create(Screen::kWidth, Screen::kHeight);
    surface->set_change_listener([this](const RECT& area) { note(area); });
  }

  void note(const RECT& area) {
    // Parts outside the screen are cut off, and a change wholly outside wakes nobody.
    RECT r = gui::rect_intersect(area, surface->bounds());
    if (gui::rect_empty(r)) return;
    std::lock_guard lock(mutex);
    for (RECT& c : changed) {
      RECT i = gui::rect_intersect(c, r);
      // Merges overlapping areas, or ones of equal width stacked edge to edge: 0,0,100,10 and
      // 0,10,100,20 become 0,0,100,20.
      if (!gui::rect_empty(i) || (c.left == r.left && c.right == r.right && (c.bottom == r.top || c.top == r.bottom))) {
        c = gui::rect_union(c, r);
        cond.notify_all();
        // Only the first match is widened, so entries in the list may come to overlap each other.
        return;
      }
    }
    changed.push_back(r);
    if (changed.size() > kMaxChangedRects) {
      RECT all{0, 0, 0, 0};
      for (const RECT& c : changed) all = gui::rect_union(all, c);
      // The 33rd entry collapses the list into one bounding rectangle, which can include unchanged
      // pixels.
      changed.assign(1, all);
    }
    cond.notify_all();
  }
};

State& state() {
  return process_wide<State>();
}

}  // namespace

Screen& screen() {
  return process_wide<Screen>();
}

void Screen::read(const std::function<void(const uint32_t* pixels)>& reader) const {
  auto& surface = *state().surface;
  gui::SurfaceLock lock(surface);
  // Rows follow each other without gaps, top row first, so the reader can walk the whole screen
  // from this pointer. It is valid only during the call, while the lock is held.
  reader(surface.row32(0));
}

std::vector<uint32_t> Screen::copy() const {
  std::vector<uint32_t> pixels;
  read([&](const uint32_t* p) { pixels.assign(p, p + kWidth * kHeight); });
  return pixels;
}

uint32_t Screen::pixel(int x, int y) const {
  // The surface does no bounds checks, so they are made here; outside points read as 0.
  if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return 0;
  auto& surface = *state().surface;
  gui::SurfaceLock lock(surface);
  return surface.get(x, y);
}

void Screen::clear(uint32_t rgb) {
  State& s = state();
  {
    gui::SurfaceLock lock(*s.surface);
    for (int y = 0; y < kHeight; ++y) {
      uint32_t* row = s.surface->row32(y);
      // Drops the top byte, so stored pixels keep the 0x00RRGGBB form.
      std::fill(row, row + kWidth, rgb & 0x00FFFFFFu);
    }
  }
  std::lock_guard lock(s.mutex);
  // One full rectangle replaces earlier entries, as it covers them all.
  s.changed.assign(1, RECT{0, 0, kWidth, kHeight});
  s.cond.notify_all();
}

std::vector<RECT> Screen::take_changed() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  // Leaves an empty list behind, so each change is handed out once.
  return std::exchange(s.changed, {});
}

bool Screen::wait_changed(std::chrono::milliseconds timeout) {
  State& s = state();
  std::unique_lock lock(s.mutex);
  // Returns at once when changes are already waiting, and false if the time runs out first. The
  // list is not consumed; take_changed does that.
  return s.cond.wait_for(lock, timeout, [&] { return !s.changed.empty(); });
}

namespace gui {
std::shared_ptr<Surface> screen_surface() { return state().surface; }
}  // namespace gui

}  // namespace plat
