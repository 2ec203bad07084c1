// A private Xvfb server for one test, and reading a window back from it with Xlib.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sdl_test {

// Path of the Xvfb program, when it is installed.
std::optional<std::string> find_xvfb();

class XServer {
 public:
  // Starts Xvfb on a free display number; ok() is false with a reason when it could not.
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool ok() const { return !display_.empty(); }
  const std::string& error() const { return error_; }
  // ":N"
  const std::string& display() const { return display_; }

  // The pixels (0x00RRGGBB, row by row) of the top-level window with that title, when it is
  // mapped and has that size.
  std::optional<std::vector<uint32_t>> window_pixels(const std::string& title, int width, int height);
  // Asks the window to close, as a window manager's close button does.
  bool close_window(const std::string& title);

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
};

}  // namespace sdl_test
