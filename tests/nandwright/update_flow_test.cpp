// Updates that succeed: the flash records, the regions, the application files, the slot flip,
// bad blocks, a power cut, the card inserted late, the service gesture, a second instance.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "nandwright_run.h"

namespace nandwright_test {
namespace {

constexpr unsigned kNkStart = 0x80220000;
constexpr unsigned kNkLength = 0x1200000;

// A region may be longer than its image, so only the leading image.size() bytes are compared and
// whatever follows them goes unchecked. A region that reads back shorter than the image fails.
bool prefix_equal(const std::string& region, const std::string& image) {
  return region.size() >= image.size() && region.compare(0, image.size(), image) == 0;
}

// Both runs share one Device, because the second can pick the other slot only from the marker the
// first left in the flash. A new Device for the second run would start at "1st" again.
TEST(NandwrightUpdate, FreshDeviceGetsEveryImageThenTheSecondUpdateFlipsTheSlot) {
  const Package& package = sample_package();
  Device device;
  // Planted before the first run so that its removal can be checked afterwards; without it, the
  // check for a missing SOS.dat would pass trivially.
  std::ofstream(device.fs_path("SD Card/SOS.dat")) << "sos";
  Outcome first = device.run();
  EXPECT_EQ(first.status, 0);
  EXPECT_TRUE(first.logged("OS Update done"));
  EXPECT_TRUE(first.logged("Thread Func App Update: 1"));
  EXPECT_TRUE(first.logged("reboot requested")) << first.log;

  nlohmann::json info = device.info();
  EXPECT_EQ(info["marker"]["slot"], "1st");
  EXPECT_EQ(info["checksums"]["1st"]["block"], 264);
  EXPECT_EQ(info["checksums"]["1st"]["match"], true);
  // One update fills one slot, so the other has no checksum record until the second run writes it
  // at block 272.
  EXPECT_TRUE(info["checksums"]["2nd"].is_null());
  EXPECT_EQ(info["boot"]["slot"], "1st");
  EXPECT_EQ(info["boot"]["verified"], true);
  EXPECT_EQ(info["boot_cfg"]["launch_address"], kNkStart);
  EXPECT_EQ(info["boot_cfg"]["image_start"], kNkStart);
  EXPECT_EQ(info["boot_cfg"]["image_length"], kNkLength);
  EXPECT_EQ(info["boot_cfg"]["reserved_size_mb"], 63);

  EXPECT_TRUE(prefix_equal(device.region("mboot"), read_file(package.os_dir / "MBOOT.NB0")));
  EXPECT_TRUE(prefix_equal(device.region("bootlogo"), read_file(package.os_dir / "BOOTLOGO.BIN")));
  EXPECT_TRUE(prefix_equal(device.region("emergency"), read_file(package.os_dir / "EMERGENCY.BIN")));
  EXPECT_TRUE(prefix_equal(device.region("nk1"), read_file(package.os_dir / "NK.NB0")));

  // Application files with their contents and times; the start marker and SOS.dat are gone.
  fs::path text = device.fs_path("NAND Flash/KR/textres_kor.txt");
  EXPECT_EQ(read_file(text), read_file(package.app_dir / "KR" / "textres_kor.txt"));
  struct stat st;
  ASSERT_EQ(stat(text.c_str(), &st), 0);
  // The comparison is exact to the second and in UTC, so a slip of one hour in converting the time
  // would show as a difference of 3600.
  EXPECT_EQ(st.st_mtime, 1614834367);  // 2021-03-04 05:06:07 UTC
  EXPECT_EQ(read_file(device.fs_path("NAND Flash/FONT/산돌고딕M.ttf")),
            read_file(package.app_dir / "FONT" / "산돌고딕M.ttf"));
  EXPECT_FALSE(fs::exists(device.fs_path("NAND Flash/KR/app_upgrade.dat")));
  EXPECT_FALSE(fs::exists(device.fs_path("SD Card/SOS.dat")));
  EXPECT_FALSE(fs::exists(device.fs_path("NAND Flash/NK.NB0"))) << "temporary images are deleted";

  Outcome second = device.run();
  EXPECT_EQ(second.status, 0);
  info = device.info();
  EXPECT_EQ(info["marker"]["slot"], "2nd");
  EXPECT_EQ(info["checksums"]["2nd"]["block"], 272);
  EXPECT_EQ(info["checksums"]["2nd"]["match"], true);
  EXPECT_EQ(info["boot"]["slot"], "2nd");
  EXPECT_TRUE(prefix_equal(device.region("nk2"), read_file(package.os_dir / "NK.NB0")));
}

TEST(NandwrightUpdate, FactoryBadBlocksInTheNkSlotAreSkipped) {
  Device clean, faulty;
  // The faults are in place before the first run, so the writer meets blocks 40 and 41 while it
  // fills the first NK slot.
  faulty.write_faults("bad 40 41\n");
  ASSERT_EQ(clean.run().status, 0);
  Outcome r = faulty.run();
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(r.logged("OS Update done"));
  nlohmann::json info = faulty.info();
  EXPECT_EQ(info["bad_blocks"], nlohmann::json::array({40, 41}));
  EXPECT_EQ(info["boot"]["verified"], true);
  // The checksum covers the image and not its place in the flash: skipping two blocks must leave
  // the stored value equal to that of the clean device.
  EXPECT_EQ(info["checksums"]["1st"]["stored"], clean.info()["checksums"]["1st"]["stored"]);
  EXPECT_TRUE(prefix_equal(faulty.region("nk1"), read_file(sample_package().os_dir / "NK.NB0")));
}

TEST(NandwrightUpdate, PowerCutWhileWritingTheNewSlotStillBootsTheFirstImage) {
  Device device;
  // A complete first update is the precondition: it leaves a bootable image in "1st" for the
  // interrupted second run to fall back on.
  ASSERT_EQ(device.run().status, 0);
  // Well past the small regions of the second update, inside slot "2nd".
  device.write_faults("power_cut 15000\n");
  Outcome cut = device.run();
  EXPECT_TRUE(cut.logged("power cut")) << cut.log;
  EXPECT_FALSE(cut.logged("OS Update done"));
  nlohmann::json info = device.info();
  // The marker may move to the new slot only after that slot is completely written. If it moved
  // earlier, a cut at this point would leave the device booting a partial image.
  EXPECT_EQ(info["marker"]["slot"], "1st");
  EXPECT_EQ(info["boot"]["slot"], "1st");
  EXPECT_EQ(info["boot"]["verified"], true);
}

TEST(NandwrightUpdate, CardInsertedWhileTheBoxCountsLetsTheUpdateGoOn) {
  Device device(Device::Card::kRemoved);
  // The card goes in after three counts have been logged, so the box is certainly up and counting
  // by then. The script has no quit, and the update must carry on to its reboot without a tap.
  Outcome r = device.run(
      "until \"0초 경과\" 1000000\n"
      "until \"1초 경과\" 1000000\n"
      "until \"2초 경과\" 1000000\n"
      "sdcard insert\n",
      20);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.logged("SD카드를 삽입해 주십시오. |  | 0초 경과 되었습니다. (buttons off)")) << r.log;
  EXPECT_TRUE(r.logged("OS Update done"));
  EXPECT_TRUE(r.logged("reboot requested"));
}

TEST(NandwrightUpdate, ServiceGestureStartsTheShellAndEndsTheProgram) {
  Device device;
  // The gesture is two taps in the left corner, two in the right and one lower down near the
  // middle, made while the update is already running.
  Outcome r = device.run(
      "until MBOOTUpdate 1000000\n"
      "tap 50 50\ntap 50 50\ntap 750 50\ntap 750 50\ntap 400 400\n"
      "wait 60000\n",
      5);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.logged("[host] platform shell started: \\Windows\\Explorer.exe")) << r.log;
  EXPECT_TRUE(r.logged("[Nandwright] OnDestroy"));
  // The program must end through OnDestroy and hand over to the shell; a reboot would take that
  // shell away again.
  EXPECT_FALSE(r.logged("reboot requested"));
}

TEST(NandwrightUpdate, GestureWithTooFewCornerTapsDoesNotLaunch) {
  Device device(Device::Card::kEmpty);
  Outcome r = device.run(
      "until \"SD카드에 업그레이드 파일이\" 1000000\n"
      "tap 750 50\ntap 50 50\ntap 50 50\ntap 50 50\ntap 400 400\n"
      "quit\n");
  EXPECT_FALSE(r.logged("platform shell started")) << r.log;
}

TEST(NandwrightUpdate, SecondInstanceOnTheSameDeviceExitsWith255) {
  Device device(Device::Card::kRemoved);
  fs::path log = device.root().parent_path() / "first.log";
  fs::path script = device.root().parent_path() / "first.script";
  // The wait keeps the first instance alive after its count has begun, so that it still holds the
  // device while the second one starts.
  std::ofstream(script) << "until \"0초 경과\" 1000000\nwait 2000\nquit\n";
  std::string first = NANDWRIGHT " --display headless --device '" + device.root().string() + "' --log '" +
                      log.string() + "' --input '" + script.string() + "'";
  // Polls the first log up to 200 times at 0.05 second steps, about 10 seconds, so that the second
  // instance starts only when the first is up. If the text never appears, the loop simply ends and
  // the script goes on.
  std::string wait = "for i in $(seq 200); do grep -q OnInitDialog '" + log.string() +
                     "' 2>/dev/null && break; sleep 0.05; done";
  std::string second = NANDWRIGHT " --display headless --device '" + device.root().string() + "' 2>/dev/null";
  fs::path sh = device.root().parent_path() / "two.sh";
  // The second instance's exit code is saved in s at once, because wait replaces $? with that of
  // the first. Waiting for the first also keeps it from outliving the test's device folder.
  std::ofstream(sh) << first << " & pid=$!\n" << wait << "\n" << second << "\ns=$?\nwait $pid\nexit $s\n";
  int status = -1;
  command_output("bash '" + sh.string() + "'", &status);
  EXPECT_EQ(status, 255);
}

}  // namespace
}  // namespace nandwright_test
