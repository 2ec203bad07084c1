// The display: a backend that shows the screen and turns host input into pen and key input.
// `headless` shows nothing; screenshots are PNG files on request either way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/screen.h"

namespace plat::display {

// One backend per file; the table in display.cpp lists them.
class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  virtual const char* name() const = 0;
  // Starts showing `screen` (presenting what screen.take_changed() reports) and delivering
  // input through plat::gui::pen_down/pen_move/pen_up and key_press. False with a reason.
  virtual bool open(Screen& screen, std::string* error) = 0;
  // Stops showing; called once before the backend is destroyed.
  virtual void close() = 0;
};

// Starts the backend of that name ("headless" | "sdl"), stopping one that runs.
bool start(const std::string& backend, std::string* error);
void stop();
// The title of a window the display shows (the program's name); until it is set, the name
// of the running executable.
void set_window_title(const std::string& title);
std::string window_title();

// The running backend's name; empty when none runs.
std::string current();
// The backends this build has.
std::vector<std::string> backends();

// A PNG of the screen as it is now.
bool write_png(const std::string& path, std::string* error);

// PNG files of 0x00RRGGBB pixels, row by row (screenshots and their references).
bool write_png_pixels(const std::string& path, const uint32_t* pixels, int width, int height,
                      std::string* error);
bool read_png(const std::string& path, std::vector<uint32_t>* pixels, int* width, int* height,
              std::string* error);

}  // namespace plat::display
