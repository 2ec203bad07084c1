// A program started with --display sdl on a private Xvfb: its window is titled with the
// program's name and holds the headless snapshot of the same screen; closing it ends the
// program with status 0. Without a reachable display --display sdl is refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/sys/display.h"
#include "program_run.h"
#include "temp_profile.h"
#include "x_server.h"

namespace {

namespace fs = std::filesystem;

// A missing or unreadable file gives an empty string, so polling a log that the program has not
// created yet simply finds nothing.
std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts the probe with DISPLAY set and its standard error into `errors`; returns its pid.
pid_t start_probe(const std::string& display, const std::vector<std::string>& args, const fs::path& errors) {
  pid_t pid = fork();
  if (pid == 0) {
    // The redirection is set up before execv and survives it. If the file cannot be opened, the
    // errors stay on the test's own standard error.
    int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, STDERR_FILENO);
    if (display.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", display.c_str(), 1);
    }
    // A Wayland session inherited from the desktop would give SDL another display to open, and the
    // X display under test would no longer decide the outcome.
    unsetenv("WAYLAND_DISPLAY");
    // The pointers borrow the strings in `args`, which live in the child's copy of memory until
    // execv replaces it. execv finds the end of the list by the null pointer.
    std::vector<char*> argv{const_cast<char*>(CONTROLS_PROBE)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(CONTROLS_PROBE, argv.data());
    // Reached only when execv failed. _exit skips the exit handlers and stdio buffers copied from
    // the test process, and 127 matches neither status the tests expect, 0 or 2.
    _exit(127);
  }
  return pid;
}

// Blocks without a time limit until the child ends, and reaps it. Death by a signal gives -1, so a
// crash cannot pass for an expected exit status.
int wait_status(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Calls `done` about every 25 ms for up to 20 seconds. What `done` stores in captured variables
// stays after a time-out, so the caller can report the last state seen.
template <class F>
bool eventually(F done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

TEST(SdlProgram, TheWindowHoldsTheHeadlessSnapshotAndClosingItEndsTheProgram) {
  if (!sdl_test::find_xvfb()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  sdl_test::XServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  testing_support::TempDir dir;
  fs::path shot = dir.path() / "snapshot.png";
  fs::path log = dir.path() / "run.log";
  fs::path input = dir.path() / "input.txt";
  // The long last wait keeps the program and its window alive after the shot, so the comparison
  // has time and the exit can be put down to closing the window.
  std::ofstream(input) << "until \"probe dialog up\"\n"
                          "press 1000\n"
                          "expect 1006 \"Pressed 1\"\n"
                          "wait 200\n"
                          "shot " << shot.string() << "\n"
                          "wait 600000\n";
  pid_t pid = start_probe(server.display(), {"--display", "sdl", "--device", (dir.path() / "dev").string(), "--input",
                                             input.string(), "--log", log.string()},
                        dir.path() / "run.err");
  ASSERT_GT(pid, 0);
  bool shot_written = eventually([&] { return slurp(log).find("[script] shot") != std::string::npos; });
  // FAIL returns from the test at once, so the program is killed and reaped first; otherwise it
  // would run on through its long wait.
  if (!shot_written) {
    kill(pid, SIGKILL);
    wait_status(pid);
    FAIL() << slurp(log);
  }
  std::vector<uint32_t> snapshot;
  int width = 0, height = 0;
  std::string error;
  ASSERT_TRUE(plat::display::read_png(shot.string(), &snapshot, &width, &height, &error)) << error;
  std::optional<std::vector<uint32_t>> shown;
  // The window may show the frame later than the snapshot was written, so the comparison is
  // repeated. `shown` lives outside the lambda to tell a differing picture from none; it is also
  // empty when the window is unmapped or has another size.
  bool same = eventually([&] {
    shown = server.window_pixels("controls_probe", width, height);
    return shown && *shown == snapshot;
  });
  EXPECT_TRUE(same) << (shown ? "the window differs from the snapshot" : "no window titled controls_probe");

  EXPECT_TRUE(server.close_window("controls_probe"));
  // Waiting comes before the log and run.err are read, as both are complete only once the program
  // has ended.
  EXPECT_EQ(wait_status(pid), 0);
  EXPECT_NE(slurp(log).find("power-off (the window was closed)"), std::string::npos) << slurp(log);
  testing_support::ExpectNoSanitizerReport(slurp(dir.path() / "run.err"), "controls_probe");
}

TEST(SdlProgram, NoReachableDisplayIsABadOption) {
  testing_support::TempDir dir;
  struct Case {
    const char* name;
    std::string display;
  } cases[] = {{"no DISPLAY", ""}, {"a display nobody serves", ":473"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path err = dir.path() / "stderr.txt";
    pid_t pid = fork();
    if (pid == 0) {
      // Mode "w" empties the file, so each case checks only its own messages although both use one
      // path.
      freopen(err.c_str(), "w", stderr);
      if (c.display.empty()) unsetenv("DISPLAY"); else setenv("DISPLAY", c.display.c_str(), 1);
      unsetenv("WAYLAND_DISPLAY");
      execl(CONTROLS_PROBE, CONTROLS_PROBE, "--display", "sdl", "--device", (dir.path() / "dev").c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // Status 2 is the refusal itself: a failed execl would give 127 and a crash -1.
    EXPECT_EQ(wait_status(pid), 2);
    EXPECT_NE(slurp(err).find("--display sdl"), std::string::npos) << slurp(err);
    testing_support::ExpectNoSanitizerReport(slurp(err), "controls_probe");
  }
}

}  // namespace

namespace {

// The same dead display as in the test above, but without --display: here the program must fall
// back to headless and end with 0, not refuse with 2.
TEST(SdlProgram, WithoutDisplayOptionADeadDisplayMeansHeadless) {
  testing_support::TempDir dir;
  fs::path log = dir.path() / "run.log";
  fs::path input = dir.path() / "input.txt";
  std::ofstream(input) << "until \"probe dialog up\"\nkey esc\n";
  pid_t pid = start_probe(":473", {"--device", (dir.path() / "dev").string(), "--input", input.string(), "--log",
                                   log.string()},
                          dir.path() / "run.err");
  EXPECT_EQ(wait_status(pid), 0) << slurp(log);
  testing_support::ExpectNoSanitizerReport(slurp(dir.path() / "run.err"), "controls_probe");
  EXPECT_NE(slurp(log).find("running headless"), std::string::npos) << slurp(log);
  EXPECT_NE(slurp(log).find("(display headless"), std::string::npos) << slurp(log);
}

}  // namespace
