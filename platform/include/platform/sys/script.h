// Scripted input (--input FILE): one command a line, run on its own thread beside the
// program. Pen, key and control commands go to a Target that the window system provides.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat::script {

struct Command {
  enum class Kind { kTap, kDown, kMove, kUp, kPress, kKey, kWait, kUntil, kExpect, kShot, kSdcard, kQuit };
  Kind kind;
  int line = 0;
  int x = 0, y = 0;     // pen commands
  int id = 0;           // press, expect
  std::string text;     // until, expect, shot (file), key (enter/esc), sdcard (remove/insert)
  double ms = 0;        // wait, and the time-out of until and expect
};

// Parses a whole script; false with "line N: reason" in `error`.
bool parse(const std::string& source, std::vector<Command>& out, std::string& error);

// What the commands act on. Implemented by the window system; every call returns once the
// input has been handled by the program (or it is certain it will be).
class Target {
 public:
  virtual ~Target() = default;
  enum class Pen { kDown, kMove, kUp };
  virtual void pen(Pen what, int x, int y) = 0;
  virtual void key(const std::string& name) = 0;  // "enter" or "esc"
  // Centre of the visible control with this id in the foreground window, when there is one.
  virtual std::optional<std::pair<int, int>> control_centre(int id) = 0;
  virtual std::optional<std::u16string> control_text(int id) = 0;
  virtual bool write_png(const std::string& path, std::string* error) = 0;
};

void set_target(std::shared_ptr<Target> target);

// Reads and checks the file; false with a reason when it cannot be read or is no script.
bool load(const std::string& path, std::vector<Command>& commands, std::string* error);

// Runs loaded commands on a new thread. A failed until or expect ends the program with exit
// status 3 and names the line.
void start(std::vector<Command> commands);

// load(), then start(); false with a reason when the file is bad.
bool start(const std::string& path, std::string* error);

// Runs the commands on the calling thread; returns 0, or 3 after a failed until/expect
// (the failure is logged). `quit` ends the program. Tests call this directly.
int run(const std::vector<Command>& commands);

}  // namespace plat::script
