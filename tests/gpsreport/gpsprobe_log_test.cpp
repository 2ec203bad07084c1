// A log as gpsprobe writes it: the program on the headless display against the simulated
// board, Connect, Start Log, a minute, Stop Log; then the report of that file. Its stream
// carries the board's answers to the status requests beside the cycle, and may begin in the
// middle of a sentence.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "program_run.h"
#include "temp_profile.h"

namespace {

namespace fs = std::filesystem;

TEST(GpsprobeLogReport, ReportsTheLogGpsprobeWrote) {
  testing_support::TempDir dir;
  fs::path device = dir.path() / "device";
  fs::create_directories(device / "fs" / "SD Card");
  fs::path script = dir.path() / "log.script";
  // Waits of 600 s of platform time: 30 s of real time at speed 20, for sanitizer builds.
  std::ofstream(script) << "until \"GPS TEST PROGRAM is started\" 600000\n"
                           "press 4096\n"
                           "expect 4096 Disconnect 600000\n"
                           "press 4097\n"
                           "expect 4097 \"Stop Log\" 600000\n"
                           "wait 60000\n"
                           "press 4097\n"
                           "expect 4097 \"Start Log\" 600000\n"
                           "quit\n";
  testing_support::ProgramRun probe = testing_support::RunProgram(
      std::string("timeout 600 ") + GPSPROBE + " --display headless --speed 20 --device '" + device.string() +
      "' --log '" + (dir.path() / "debug.log").string() + "' --input '" + script.string() + "'");
  ASSERT_EQ(probe.status, 0) << probe.err;
  std::vector<fs::path> logs;
  for (const auto& entry : fs::directory_iterator(device / "fs" / "SD Card")) logs.push_back(entry.path());
  ASSERT_EQ(logs.size(), 1u);

  testing_support::ProgramRun report = testing_support::RunProgram(std::string(GPSREPORT) + " --json '" +
                                                                   logs[0].string() + "'");
  EXPECT_EQ(report.status, 0) << report.out;
  nlohmann::json j = nlohmann::json::parse(report.out);
  int cycles = j["time"]["cycles"];
  // A minute of platform time: about 60 cycles, whatever the machine's load does to the edges.
  EXPECT_GE(cycles, 45);
  EXPECT_LE(cycles, 75);
  // The board's answers to the requests ("$KXMTS,A<n>,...") beside its cycle sentence
  // ("$KXMTS,C,..."). A busy program's one-second timer may fire far less often than once a
  // second, so only their presence is checked, not their count against the cycles.
  std::ifstream in(logs[0], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find("$KXMTS,A"), std::string::npos) << "no answer to a status request in the log";
  EXPECT_GE(j["sentences"]["by_address"]["KXMTS"].get<int>(), cycles - 1);
  EXPECT_LE(j["fix"]["first_rmc_s"].get<double>(), 1.0);
  EXPECT_EQ(j["sentences"]["bad_checksum"], 0);
  EXPECT_LE(j["sentences"]["cut"].get<int>(), 2) << "at most the sentences the log began or ended in";
  EXPECT_GE(j["sensor"]["voltage_min"].get<double>(), 3.1);
  EXPECT_LE(j["sensor"]["voltage_max"].get<double>(), 3.4);
  EXPECT_EQ(j["result"], "PASS");
}

}  // namespace
