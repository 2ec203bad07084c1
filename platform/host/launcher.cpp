// The launcher: options, device profile, display, peers, WinMain.
#include "platform/sys/launcher.h"

#include <unistd.h>

#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core.h"
#include "platform/sys/command_line.h"
#include "platform/sys/clock.h"
#include "platform/sys/debug_log.h"
#include "platform/sys/device_profile.h"
#include "platform/sys/port_map.h"
#include "platform/sys/process.h"
#ifdef DEVSW_HAVE_DISPLAY
#include "platform/sys/display.h"
#include "platform/sys/gui.h"
#include "platform/sys/screen.h"
#include "platform/user.h"
#include "script_gui_target.h"
#endif
#include "platform/sys/script.h"
#include "platform/sys/whole_file.h"
#ifdef DEVSW_HAVE_COMM
#include "platform/sys/comm_ports.h"
#endif

namespace plat::host {
namespace {

// Turns the host's command line into a running program. run() has parse() fill the shared options,
// then sets up the log, clock speed, script, device profile, serial port, peers and display in
// that order, and starts the scripted input last before it calls the program's win_main. A setup
// step that fails ends the run with a usage error, so win_main starts only on a complete setup.
// After win_main returns, its result becomes the exit status through process::exit, which is also
// where the final screenshot is hooked in.
constexpr int kBadOptions = cli::kUsageError;
constexpr int kComPort = 3;
HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x00010000));

// Filled by run() and read elsewhere through current(), which returns a reference. run() changes
// it once more after parsing, when the display falls back to headless.
Options g_options;

// A variable that is set but empty counts as not set.
bool display_reachable() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

// In a build without display support this is false for every name, so the default display becomes
// headless and an explicit sdl is refused in parse().
bool has_backend(const std::string& name) {
#ifdef DEVSW_HAVE_DISPLAY
  for (const auto& b : display::backends())
    if (b == name) return true;
#endif
  return false;
}

#ifdef DEVSW_HAVE_DISPLAY
// The picture of the last window shown, kept for the shot at the end.
class LastScreen {
 public:
  void keep() {
    // The screen is copied before the lock is taken, so the mutex is held only for the move.
    std::vector<uint32_t> pixels = screen().copy();
    std::lock_guard lock(mutex_);
    pixels_ = std::move(pixels);
  }
  bool write(const std::string& path, std::string* error) {
    bool windows_shown = false;
    for (HWND w : gui::top_level_windows()) windows_shown = windows_shown || IsWindowVisible(w);
    std::lock_guard lock(mutex_);
    // The live screen is used while a window is still visible, or when keep() never stored a
    // picture. Otherwise the stored pixels are written, since by then the screen no longer shows
    // the program's last window.
    if (windows_shown || pixels_.empty()) return display::write_png(path, error);
    return display::write_png_pixels(path, pixels_.data(), Screen::kWidth, Screen::kHeight, error);
  }

 private:
  std::mutex mutex_;
  std::vector<uint32_t> pixels_;
};
#endif

std::string default_display() { return display_reachable() && has_backend("sdl") ? "sdl" : "headless"; }

int fail(const ProgramInfo& program, const std::string& reason) { return cli::usage_error(program.name, reason); }

}  // namespace

const Options& current() { return g_options; }

// Returns 0 to go on, -1 when message holds help or version text for stdout, and kBadOptions when
// message holds the reason for a refusal. The out options are reset first, so nothing from an
// earlier call remains.
int parse(int argc, char** argv, const ProgramInfo& program, Options& out, std::string& message) {
  out = Options{};
  auto app_holder = cli::make_app(program.name, program.version, std::string(program.name) + " - " + program.description);
  CLI::App& app = *app_holder;
  app.add_option("--device", out.device,
                 "device profile folder; created when missing, with the SD card in its slot (fs/SD Card, "
                 "empty) unless sdcard/ holds the card taken out");
  app.add_option("--display", out.display,
                 "screen backend: headless, or sdl for a real window (default: sdl when a display "
                 "is reachable, else headless)")
      ->check(CLI::IsMember({"headless", "sdl"}));
  app.add_option("--speed", out.speed, "platform clock speed factor (> 0, may be fractional)")
      ->check(cli::positive_number());
  std::string com3_help = program.default_com3
                              ? std::string("host serial device for COM3, or sim for the built-in simulated peer (default: ") +
                                    program.default_com3 + ")"
                              : std::string("host serial device for COM3 (this program does not use the port)");
  app.add_option("--com3", out.com3, com3_help);
  app.add_option("--input", out.input, "scripted input, one command a line (default: none)")->check(CLI::ExistingFile);
  app.add_option("--log", out.log, "debug output to FILE instead of stderr (default: stderr)");
  app.add_option("--shot", out.shot, "write a PNG of the last screen shown when the program ends (default: none)");
  app.footer(
      "Exit status: 0 after a normal end or a reboot, 255 when another instance runs on the same\n"
      "device, 2 for bad host options, 3 when a scripted until or expect failed.");
  switch (cli::parse(app, argc, argv, message)) {
    case cli::Parsed::kShown:
      return -1;
    case cli::Parsed::kUsageError:
      return kBadOptions;
    case cli::Parsed::kGoOn:
      break;
  }
  if (!out.shot.empty() && std::filesystem::path(out.shot).extension() != ".png") {
    message = "--shot: the file name must end in .png";
    return kBadOptions;
  }
  // Both output files are checked before anything is started, so a bad path is reported now and
  // not when the program ends. An option that was not given is skipped.
  for (const auto& [option, file] : {std::pair{"--shot", &out.shot}, std::pair{"--log", &out.log}}) {
    if (std::string problem = file->empty() ? "" : whole_file::output_problem(*file); !problem.empty()) {
      message = std::string(option) + ": " + problem;
      return kBadOptions;
    }
  }
  // The program's default is filled in before the existence check, so a default device path is
  // checked like a given one. The word sim names no host file and is exempt.
  if (out.com3.empty() && program.default_com3) out.com3 = program.default_com3;
  if (!out.com3.empty() && out.com3 != "sim" && !std::filesystem::exists(out.com3)) {
    message = "--com3: no such serial device: " + out.com3;
    return kBadOptions;
  }
  // Must be recorded before the next line fills in the default, because afterwards a chosen
  // display and a default one look the same. run() needs the difference to decide whether it may
  // fall back to headless.
  out.display_by_default = out.display.empty();
  if (out.display.empty()) out.display = default_display();
  if (out.display == "sdl" && !has_backend("sdl")) {
    message = "--display sdl: this build has no SDL2 window";
    return kBadOptions;
  }
  if (out.display == "sdl" && !display_reachable()) {
    message = "--display sdl: no display is reachable (DISPLAY and WAYLAND_DISPLAY are not set)";
    return kBadOptions;
  }
  return 0;
}

int run(int argc, char** argv, const ProgramInfo& program) {
  std::string message;
  int status = parse(argc, argv, program, g_options, message);
  if (status == -1) {
    std::fputs(message.c_str(), stdout);
    return 0;
  }
  if (status != 0) return cli::usage_error(program.name, message);
  // A reference, not a copy: the later change of g_options.display is visible through o, so the
  // start line in the log names the display really in use.
  const Options& o = g_options;
  if (!o.log.empty() && !debug_log::set_file(o.log))
    return fail(program, "--log: cannot write " + o.log + ": " + std::strerror(errno));
  clock::set_speed(o.speed);

  // The script is read before the profile is made: a file that is no script leaves nothing.
  std::string error;
  std::vector<script::Command> commands;
  if (!o.input.empty() && !script::load(o.input, commands, &error)) return fail(program, "--input: " + error);
  auto profile = DeviceProfile::open(o.device, &error);
  if (!profile) return fail(program, "--device: " + error);
  profile::set(profile);

#ifdef DEVSW_HAVE_COMM
  comm::install();
#endif
  // Only a real device path is mapped to the port. The sim choice reaches start_peers through the
  // options passed to it.
  if (!o.com3.empty() && o.com3 != "sim") ports::set(kComPort, o.com3);
  if (program.start_peers && !program.start_peers(o, &error)) return fail(program, error);

#ifdef DEVSW_HAVE_DISPLAY
  display::set_window_title(program.name);
  if (!display::start(o.display, &error)) {
    // A DISPLAY that nobody serves: without --display the program runs headless.
    std::string reason = error;
    // Only a display chosen by default gets a second try. One that was asked for, or headless
    // itself, fails at once. The second start may overwrite error, so reason keeps the message of
    // the first and is the one reported.
    if (!o.display_by_default || o.display == "headless" || !display::start("headless", &error))
      return fail(program, "--display " + o.display + ": " + reason);
    // Logged before the options change, while o.display still names the backend that failed.
    debug_log::write_line("[host] " + o.display + ": " + reason + "; running headless");
    g_options.display = "headless";
  }
  script::set_target(make_gui_script_target());
  if (!o.shot.empty()) {
    // The last screen shown: the screen as it is, or, when the program's windows are gone,
    // the picture taken as the last of them went.
    auto last = std::make_shared<LastScreen>();
    // The two hooks share ownership of the picture, so it stays alive however long either is kept.
    // The window hook stores the pixels and the exit hook writes them.
    gui::set_last_window_hook([last] { last->keep(); });
    process::add_exit_hook([shot = o.shot, last] {
      std::string e;
      if (!last->write(shot, &e)) debug_log::write_line("[host] --shot: " + e);
    });
  }
#else
  if (!o.shot.empty()) debug_log::write_line("[host] --shot: this build has no display");
#endif
  debug_log::write_line(std::string("[host] ") + program.name + " on device " + profile->root().string() +
                        " (display " + o.display + ", speed " + CLI::detail::to_string(o.speed) + ")");
  // After the line above: a script that quits at once must not end the process before it.
  if (!o.input.empty()) script::start(std::move(commands));
  // The program sees an empty command line; the host's options are not passed on through it.
  WCHAR command_line[1] = {0};
  int result = program.win_main(kInstance, nullptr, command_line, 1);
  // An exit status holds eight bits, so -1 becomes 255 and 256 becomes 0. The message below keeps
  // the full result.
  status = result & 0xFF;
  process::exit(status, std::string(program.name) + " ended with " + std::to_string(result));
  return status;  // reached only when a test replaced the exit
}

}  // namespace plat::host
