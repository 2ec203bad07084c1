// Faults of the host, not of the device: the device goes on as it would, and the user is
// told once, in host terms, on a "[host]" line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "nandwright_run.h"

namespace nandwright_test {
namespace {

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(NandwrightHostFaults, AFlashImageThatDoesNotFitIsToldOnceAndTheDeviceGoesOn) {
  Device device;
  // A file size limit stands in for a full disk: the 132 MiB image cannot be made, while
  // the extracted OS images fit. The shell keeps SIGXFSZ's default: the program itself
  // must turn the signal into a write error.
  Outcome out = device.run_after("ulimit -f 102400; ",
                                 "until \"[host] the host's file size limit is reached: cannot write the flash image in\" 3000000\n"
                                 "until \"[screen] message box\" 3000000\n"
                                 "quit\n");
  EXPECT_EQ(out.status, 0) << out.log;
  EXPECT_TRUE(out.logged("cannot write the flash image in " + device.root().string())) << out.log;
  EXPECT_EQ(Count(out.log, "[host] the host's file size limit"), 1u) << out.log;
  EXPECT_FALSE(out.logged("No such file or directory")) << out.log;
  EXPECT_FALSE(fs::exists(device.root() / "nand.img"));
  for (const auto& entry : fs::directory_iterator(device.root()))
    EXPECT_EQ(entry.path().filename().string().find("nand.img"), std::string::npos) << "left behind: " << entry.path();
}

// Runs nandwright with no script until its log shows `text`, then ends it.
std::string LogOfAnUnscriptedRun(const Device& device, const std::string& text) {
  fs::path log = device.root() / "unscripted.log";
  pid_t pid = fork();
  if (pid == 0) {
    execl(NANDWRIGHT, NANDWRIGHT, "--display", "headless", "--speed", "100", "--device", device.root().c_str(),
          "--log", log.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  for (int i = 0; i < 3000 && seen.find(text) == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    seen = read_file(log);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return seen;
}

TEST(NandwrightHostFaults, WithoutAScriptTheLogSaysWhereThePackageGoes) {
  struct Case {
    Device::Card card;
    const char* line;
  } cases[] = {
      {Device::Card::kRemoved, "[host] no SD card: put the package at "},
      {Device::Card::kEmpty, "[host] no package on the SD card: put the package at "},
  };
  for (const Case& c : cases) {
    Device device(c.card);
    std::string where = (device.root() / "fs" / "SD Card" / "KXMT50FWDATA.FWD").string();
    std::string log = LogOfAnUnscriptedRun(device, "[host] no");
    EXPECT_NE(log.find(std::string(c.line) + where), std::string::npos) << log;
  }
  // With the package in place, or with a script that may bring it, nothing is said.
  Device ready;
  EXPECT_EQ(LogOfAnUnscriptedRun(ready, "[screen] message box").find("[host] no"), std::string::npos);
  Device scripted(Device::Card::kRemoved);
  Outcome out = scripted.run("until \"[INFO] Nandwright is started\"\nquit\n");
  EXPECT_FALSE(out.logged("[host] no")) << out.log;
}

}  // namespace
}  // namespace nandwright_test
