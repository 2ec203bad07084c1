// The ctlwright program end to end: the real binary on a headless display with the simulated
// PMC behind --com3 sim (its faults from the profile's pmc.faults), driven by scripted input
// and checked through its exit status, its log and the image the PMC received.
#include <gtest/gtest.h>

#include "ctlwright_run.h"

namespace ctlwright_test {
namespace {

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
}  // namespace ctlwright_test
