// Choosing, starting and stopping the display backend.
#include <errno.h>

#include <mutex>

#include "backends.h"

namespace plat::display {
namespace {

// Keeps at most one display backend in place and picks it by name from a table fixed at build
// time. start finds the entry, stops the former backend, opens the new one on the shared screen
// and then stores it. The mutex in State guards the running backend and the window title.
struct BackendEntry {
  const char* name;
  std::unique_ptr<DisplayBackend> (*make)();
};

const BackendEntry kBackends[] = {
    {"headless", make_headless_backend},
#ifdef DEVSW_HAVE_SDL
    {"sdl", make_sdl_backend},
#endif
};

struct State {
  std::mutex mutex;
  std::unique_ptr<DisplayBackend> running;
  std::string title = program_invocation_short_name;
};

State& state() {
  static State s;
  return s;
}

}  // namespace

std::vector<std::string> backends() {
  std::vector<std::string> names;
  for (const BackendEntry& b : kBackends) names.emplace_back(b.name);
  return names;
}

bool start(const std::string& backend, std::string* error) {
  const BackendEntry* entry = nullptr;
  for (const BackendEntry& b : kBackends) {
    if (backend == b.name) entry = &b;
  }
  if (!entry) {
    std::string known;
    for (const std::string& name : backends()) known += (known.empty() ? "" : ", ") + name;
    if (error) *error = "no display backend \"" + backend + "\" in this build (it has: " + known + ")";
    return false;
  }
  stop();
  auto created = entry->make();
  // Opened without the mutex held: a backend may ask for window_title() from a thread that open
  // waits for, and that takes the same mutex. If opening fails, no backend is left running.
  if (!created->open(screen(), error)) return false;
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.running = std::move(created);
  return true;
}

void stop() {
  std::unique_ptr<DisplayBackend> stopping;
  {
    State& s = state();
    std::lock_guard lock(s.mutex);
    stopping = std::move(s.running);
  }
  // Closing can wait for the backend's thread, so the lock is released first and other callers are
  // not held up.
  if (stopping) stopping->close();
}

void set_window_title(const std::string& title) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.title = title;
}

std::string window_title() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.title;
}

std::string current() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.running ? s.running->name() : "";
}

bool write_png(const std::string& path, std::string* error) {
  std::vector<uint32_t> pixels = screen().copy();
  return write_png_pixels(path, pixels.data(), Screen::kWidth, Screen::kHeight, error);
}

}  // namespace plat::display
