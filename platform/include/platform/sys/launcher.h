// The launcher that every program's main() calls: host options, device profile, display,
// simulated peers, then the program's WinMain.
#pragma once

#include <functional>
#include <string>

#include "platform/types.h"

namespace plat::host {

struct Options {
  std::string device = "./device";
  std::string display;  // "headless" or "sdl"; empty until chosen
  bool display_by_default = false;  // no --display: sdl falls back to headless when no display answers
  double speed = 1.0;
  std::string com3;     // host serial device, or "sim"
  std::string input;    // scripted input file
  std::string log;      // debug output file
  std::string shot;     // PNG written when the program ends
};

using WinMainFunction = int (*)(HINSTANCE, HINSTANCE, LPWSTR, int);

struct ProgramInfo {
  const char* name;          // also the window title of the sdl display
  const char* version;
  const char* description;   // one line for --help
  WinMainFunction win_main;
  const char* default_com3;  // nullptr when the program has no serial peer
  // Starts the simulated peers the options ask for (e.g. the board behind --com3 sim) and
  // maps the ports; false with a reason when it cannot.
  std::function<bool(const Options&, std::string* error)> start_peers;
};

// Parses the options and runs the program; returns the process exit status.
int run(int argc, char** argv, const ProgramInfo& program);

// Parses and checks the options without side effects (tests). Returns 0 and fills `out`, or
// the exit status for --help/--version (0, with `message` set) or a bad option (2).
int parse(int argc, char** argv, const ProgramInfo& program, Options& out, std::string& message);

// The options of the running program.
const Options& current();

}  // namespace plat::host

// Each program's launch file defines this; the shared main() passes it to run().
const plat::host::ProgramInfo& program_info();
