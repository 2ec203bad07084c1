// Scripted input against a real program: press and expect pass; a failing expect ends the
// program with status 3 and names its line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "program_run.h"
#include "temp_profile.h"

namespace {

namespace fs = std::filesystem;

struct ProbeRun {
  int status = -1;
  std::string log;
};

// Runs the probe to its end with the given script and returns its exit status and whole log. The
// log is read into memory before the temporary directory goes away on return.
ProbeRun run_probe(const std::string& script) {
  testing_support::TempDir dir;
  fs::path input = dir.path() / "input.txt";
  fs::path log = dir.path() / "run.log";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before the program starts.
  std::ofstream(input) << script;
  std::string cmd = std::string(CONTROLS_PROBE) + " --display headless --speed 4 --device " + (dir.path() / "dev").string() +
                    " --input " + input.string() + " --log " + log.string();
  int status = testing_support::RunProgram(cmd).status;
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  return ProbeRun{status, text.str()};
}

TEST(ScriptedInput, PressAndExpectDriveTheDialog) {
  // The script first waits for the line logged on WM_INITDIALOG, so no press comes before the
  // dialog exists. Esc ends it with IDCANCEL, 2, which ProbeMain turns into status 0.
  ProbeRun run = run_probe(
      "until \"probe dialog up\"\n"
      "press 1000\n"
      "expect 1006 \"Pressed 1\"\n"
      "press 1000\n"
      "expect 1006 \"Pressed 2\"\n"
      "expect 1005 \"press\"\n"
      "key esc\n");
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_NE(run.log.find("probe pressed 2"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("probe dialog ends with 2"), std::string::npos) << "Esc ended the dialog with IDCANCEL";
}

TEST(ScriptedInput, AFailingExpectExitsThreeNamingTheLine) {
  ProbeRun run = run_probe(
      "# the count never reaches nine\n"
      "until \"probe dialog up\"\n"
      "press 1000\n"
      "expect 1006 \"Pressed 9\" 400\n"
      "key esc\n");
  EXPECT_EQ(run.status, 3) << run.log;
  EXPECT_NE(run.log.find("script line 4: expect 1006 \"Pressed 9\" but the text is \"Pressed 1\""), std::string::npos)
      << run.log;
  EXPECT_EQ(run.log.find("probe dialog ends"), std::string::npos) << "the script stopped at the failing line";
}

}  // namespace
