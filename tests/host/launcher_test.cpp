// The launcher seen from outside: exit statuses, the profile, --log and --speed.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "program_run.h"
#include "temp_profile.h"

namespace {

namespace fs = std::filesystem;

// The command goes through a shell, so variables placed in front of the program apply to that run
// alone. HOST_PROBE has to be a string literal, because it is joined to its neighbours at compile
// time.
int run_probe(const std::string& args, const std::string& env = "") {
  return testing_support::RunProgram(env + " " HOST_PROBE " " + args).status;
}

// A file that cannot be opened gives an empty string, so a missing log shows up as a failed search
// in the caller.
std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Launcher, CreatesTheProfileAndLogsToTheFile) {
  testing_support::TempDir dir;
  fs::path device = dir.path() / "dev";
  fs::path log = dir.path() / "run.log";
  EXPECT_EQ(run_probe("--display headless --device " + device.string() + " --log " + log.string()), 0);
  EXPECT_TRUE(fs::is_directory(device / "fs" / "NAND Flash"));
  EXPECT_TRUE(fs::is_directory(device / "fs" / "Windows"));
  std::string text = slurp(log);
  EXPECT_NE(text.find("probe started, command line \"\""), std::string::npos) << text;
}

TEST(Launcher, SecondInstanceOnTheSameDeviceExitsWith255) {
  testing_support::TempDir dir;
  std::string device = (dir.path() / "dev").string();
  std::string log = (dir.path() / "first.log").string();
  // The first instance waits 1.5 s of platform time; the second starts meanwhile.
  fs::path script = dir.path() / "two.sh";
  // The loop polls for up to 100 * 0.05 = 5 seconds until the first instance has logged its start,
  // which it does only after taking the mutex, so the second cannot get there first. The script
  // keeps the second's status and waits for the first, so nothing still runs when the folder is
  // removed. The temporary stream closes at the end of the statement, before bash reads the file.
  std::ofstream(script) << "HOST_PROBE_WAIT_MS=1500 " HOST_PROBE " --display headless --device " << device
                        << " --log " << log << " & pid=$!\n"
                        << "for i in $(seq 100); do grep -q \"probe started\" " << log
                        << " 2>/dev/null && break; sleep 0.05; done\n"
                        << HOST_PROBE " --display headless --device " << device << "; s=$?\n"
                        << "wait $pid; exit $s\n";
  // The second probe finds the mutex taken and returns -1, and an exit status keeps only the low
  // eight bits, which gives 255.
  EXPECT_EQ(testing_support::RunProgram("bash " + script.string()).status, 255);
  // On another device the same program runs.
  EXPECT_EQ(run_probe("--display headless --device " + (dir.path() / "other").string()), 0);
}

TEST(Launcher, SpeedScalesPlatformTime) {
  testing_support::TempDir dir;
  fs::path log = dir.path() / "run.log";
  // At speed 20 the 4000 ms of platform time pass in about 200 ms of real time.
  EXPECT_EQ(run_probe("--display headless --speed 20 --device " + (dir.path() / "d").string() + " --log " + log.string(),
                      "HOST_PROBE_WAIT_MS=4000"),
            0);
  // The option sets the clock's factor; the clock's own tests show that the factor scales time.
  EXPECT_NE(slurp(log).find("probe clock speed 20\n"), std::string::npos) << slurp(log);
  // Only the leading 4 is compared, which leaves room for a wait that overshoots 4000 ms a little.
  EXPECT_NE(slurp(log).find("probe waited 4"), std::string::npos) << slurp(log);
}

TEST(Launcher, BadOptionExitsWithTwo) {
  EXPECT_EQ(run_probe("--speed 0"), 2);
  EXPECT_EQ(run_probe("--no-such-option"), 2);
  EXPECT_EQ(run_probe("--help >/dev/null"), 0);
}

TEST(ProgramRun, SanitizerReportsAreFoundInAProgramsOutput) {
  struct Case {
    std::string text;
    std::string report;
  } cases[] = {
      {"probe started\n", ""},
      {"x\n==12==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x1\n#0 f\n",
       "==12==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x1"},
      {"a.cpp:3:5: runtime error: signed integer overflow\n", "a.cpp:3:5: runtime error: signed integer overflow"},
      {"WARNING: ThreadSanitizer: data race (pid=7)\n", "WARNING: ThreadSanitizer: data race (pid=7)"},
      {"==9==ERROR: LeakSanitizer: detected memory leaks", "==9==ERROR: LeakSanitizer: detected memory leaks"},
  };
  // The expected report is the whole line that holds the sanitizer's message, without its line
  // end, or an empty string for ordinary output.
  for (const Case& c : cases) EXPECT_EQ(testing_support::SanitizerReport(c.text), c.report) << c.text;
}

#if defined(__SANITIZE_ADDRESS__)
// Built only with AddressSanitizer, since without it the one-byte overflow might go unnoticed.
TEST(ProgramRun, AHeapOverflowInAProgramFailsTheTestThatRanIt) {
  testing_support::TempDir dir;
  std::string command = "HOST_PROBE_HEAP_OVERFLOW=1 " HOST_PROBE " --display headless --device " +
                        (dir.path() / "d").string();
  int status = 0;
  // RunProgram itself raises the test failure when it sees a report. The macro catches that
  // failure and requires its text to contain this message.
  EXPECT_NONFATAL_FAILURE(status = testing_support::RunProgram(command).status, "printed a sanitizer report");
  EXPECT_NE(status, 0);
}
#endif

}  // namespace
