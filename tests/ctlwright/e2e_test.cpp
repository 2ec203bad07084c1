// The ctlwright program end to end: the real binary on a headless display with the simulated
// PMC behind --com3 sim (its faults from the profile's pmc.faults), driven by scripted input
// and checked through its exit status, its log and the image the PMC received.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "temp_profile.h"

namespace {

namespace fs = std::filesystem;

constexpr double kSpeed = 20;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Patched(std::string image) {
  uint32_t size = static_cast<uint32_t>(image.size());
  uint32_t crc = static_cast<uint32_t>(
      crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(image.data()) + 32, size - 32));
  for (int i = 0; i < 4; ++i) {
    image[8 + i] = static_cast<char>(size >> (8 * i));
    image[12 + i] = static_cast<char>(crc >> (8 * i));
  }
  return image;
}

struct Outcome {
  int status = -1;
  std::string log;
  std::string errors;  // what the program wrote to stderr
  bool logged(const std::string& text) const { return log.find(text) != std::string::npos; }
};

class Device {
 public:
  Device() : root_(dir_.path() / "device") { fs::create_directories(root_ / "fs" / "NAND Flash"); }

  std::string PutImage(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) ^ (i >> 8));
    fs::create_directories(root_ / "fs" / "SD Card");
    std::ofstream(root_ / "fs" / "SD Card" / "PMC_APP.bin", std::ios::binary) << bytes;
    return bytes;
  }
  void Faults(const std::string& lines) const { std::ofstream(root_ / "pmc.faults") << lines; }
  std::string Received() const { return ReadFile(root_ / "sim" / "pmc-received.bin"); }
  bool HasReceived() const { return fs::exists(root_ / "sim" / "pmc-received.bin"); }

  Outcome Run(const std::string& script) const {
    fs::path log = dir_.path() / "run.log";
    fs::path input = dir_.path() / "run.script";
    fs::path errors = dir_.path() / "run.err";
    std::ofstream(input) << script;
    std::string command = "timeout 60 " CTLWRIGHT " --display headless --device '" + root_.string() +
                          "' --speed " + std::to_string(kSpeed) + " --log '" + log.string() + "' --input '" +
                          input.string() + "' 2>'" + errors.string() + "'";
    Outcome r;
    int s = std::system(command.c_str());
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    r.log = ReadFile(log);
    r.errors = ReadFile(errors);
    return r;
  }

 private:
  testing_support::TempDir dir_;
  fs::path root_;
};

constexpr char kEnterDownloadMode[] =
    "press 1002\n"
    "expect 1005 \"Port Open Success\"\n"
    "expect 1005 \"Entering Download Mode\"\n"
    "expect 1005 \"OK\"\n"
    "expect 1006 \"PMCSIM01\"\n";

TEST(CtlwrightE2eTest, DownloadsTheImageFromTheCard) {
  Device device;
  std::string image = device.PutImage(3000);
  device.Faults("slow_ack all 600  # time to see each progress text\n");
  Outcome r = device.Run(std::string(kEnterDownloadMode) +
                         "press 1001\n"
                         "expect 1005 \"Downloading 0%\"\n"
                         "expect 1005 \"Downloading 34%\"\n"
                         "expect 1005 \"Downloading 100%\"\n"
                         "expect 1005 \"Completed...\"\n"
                         "press 1004\n");
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_TRUE(r.logged("[pmcsim] image received: 3000 bytes")) << r.log;
  std::string received = device.Received();
  EXPECT_EQ(received.size(), image.size());
  EXPECT_TRUE(received == Patched(image)) << "the received image is the file with size and CRC-32 filled in";
}

TEST(CtlwrightE2eTest, FailuresAsTheUserSeesThem) {
  struct Case {
    const char* name;
    const char* faults;
    bool card;
    std::string script;
  };
  const Case cases[] = {
      {"no PMC answering", "no_sync\n", true,
       "press 1002\n"
       "expect 1005 \"Retry..\"\n"
       "expect 1005 \"Fail\" 20000\n"
       "press 1002\n"
       "expect 1005 \"Port Open Fail..\"\n"
       "press 1004\n"},
      {"no answer to the third block", "silent_block 3\n", true,
       std::string(kEnterDownloadMode) +
           "press 1001\n"
           "expect 1005 \"Error!!!!\"\n"
           "press 1004\n"},
      {"no SD card", "", false,
       std::string(kEnterDownloadMode) +
           "press 1001\n"
           "expect 1005 \"ImageFile isn't exist!!\"\n"
           "press 1004\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device device;
    if (c.card) device.PutImage(4000);
    device.Faults(c.faults);
    Outcome r = device.Run(c.script);
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(device.HasReceived());
  }
}

TEST(CtlwrightE2eTest, ExitEscAndTheCaptionOkButtonEndTheProgramWithStatusZero) {
  const char* ways[] = {
      "press 1004\n",
      "key esc\n",
      "tap 618 85\n",  // the caption's OK button of the centred dialog
  };
  for (const char* way : ways) {
    SCOPED_TRACE(way);
    Device device;
    Outcome r = device.Run(std::string(kEnterDownloadMode) + way);
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_TRUE(r.logged("ctlwright ended with 0")) << r.log;
  }
}

TEST(CtlwrightE2eTest, BadFaultsFileStopsTheStart) {
  Device device;
  device.Faults("silent_block soon\n");
  Outcome r = device.Run("press 1004\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.errors.find("pmc.faults line 1"), std::string::npos) << r.errors;
}

}  // namespace
