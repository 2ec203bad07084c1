// Hostile and broken packages fail with the box of their stage and one "package: ..." line,
// before the flash or any of the device's files is touched; jar-style folders are folders.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "nandwright_run.h"

namespace nandwright_test {
namespace {

// Platform milliseconds: long enough in real time at every speed the tests use (a guard
// against a hang, ended at once by the line awaited).
constexpr const char* kLong = " 100000000";
constexpr const char* kNoFileBox = "SD카드에 업그레이드 파일이";
constexpr const char* kFailBox = "오류: 업그레이드에 실패하였습니다. (buttons on)";

// The packages of crafted_packages.py, written once per test binary.
fs::path crafted(const std::string& name) {
  static testing_support::TempDir dir;
  static bool written = [] {
    int status = -1;
    std::string out = command_output("python3 " CRAFTED_PACKAGES " '" + dir.path().string() + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    return status == 0;
  }();
  EXPECT_TRUE(written);
  return dir.path() / (name + ".fwd");
}

// Every folder and file below fs/ with its contents.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const Device& device) {
  Snapshot files;
  const fs::path root = device.root() / "fs";
  for (const auto& e : fs::recursive_directory_iterator(root))
    files[fs::relative(e.path(), root).string()] = e.is_directory() ? "<folder>" : read_file(e.path());
  return files;
}

// The names that differ between two snapshots.
std::string changes(const Snapshot& before, const Snapshot& after) {
  std::string out;
  for (const auto& [name, contents] : before) {
    auto it = after.find(name);
    if (it == after.end()) out += " -" + name;
    else if (it->second != contents) out += " ~" + name;
  }
  for (const auto& [name, contents] : after)
    if (!before.count(name)) out += " +" + name;
  return out;
}

// Whether one "package: ..." line names the reason.
bool reason_logged(const Outcome& r, const std::string& reason) {
  std::istringstream lines(r.log);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("package: ", 0) == 0 && line.find(reason) != std::string::npos) return true;
  return false;
}

// A device as the program leaves it once started (the profile's folders made).
void prepare(const Device& device) { fs::create_directories(device.fs_path("Windows")); }

std::string run_to(const Device& device, const std::string& box, Outcome* outcome) {
  *outcome = device.run("until \"" + box + "\"" + kLong + "\nquit\n");
  return outcome->log;
}

TEST(NandwrightPackageChecks, RefusedBeforeTheFlashOrAnyFileIsTouched) {
  struct Case {
    const char* name;
    const char* box;
    const char* reason;
  };
  const Case cases[] = {
      {"signature-only", kNoFileBox, "truncated package: the header is 15 bytes"},
      {"thirty-bytes", kNoFileBox, "truncated package: the header is 30 bytes"},
      {"no-archives", kNoFileBox, "empty package"},
      {"app-absolute-slash", kFailBox, "\"Application Data//Windows/evil.txt\" starts with a separator"},
      {"app-absolute-package", kFailBox, "starts with a separator: it would leave \\NAND Flash"},
      {"app-drive", kFailBox, "\"Application Data/C:evil.txt\" names a drive or a device"},
      {"app-device", kFailBox, "\"Application Data/COM3:\" names a drive or a device"},
      {"app-parent", kFailBox, "has a \"..\" component"},
      {"app-random", kFailBox, "application archive: not a readable ZIP archive"},
      {"app-directory-beyond", kFailBox, "application archive: not a readable ZIP archive"},
      {"app-method", kFailBox,
       "application archive: entry \"Application Data/a.bz2\" (1 of 1) cannot be read (0x700): its method 12 is "
       "neither stored (0) nor deflated (8)"},
      {"app-count", kFailBox, "application archive: not a readable ZIP archive"},
      {"app-crc", kFailBox, "corrupted entry \"Application Data/KR/a.txt\""},
      {"mboot-too-large", kNoFileBox, "\"FLASH DATA/MBOOT.NB0\" is larger than its flash area: 264192 bytes"},
      {"mboot-declared-gib", kNoFileBox, "is larger than its flash area: 1073741824 bytes"},
      {"app-declared-gib", kFailBox, "its files need 1073741824 more bytes on \\NAND Flash"},
      {"app-real-bomb", kFailBox, "its files need 104857600 more bytes on \\NAND Flash"},
      {"app-overlap", kFailBox, "entries \"Application Data/bomb/000.bin\" and \"Application Data/bomb/001.bin\" overlap"},
      {"app-stream-longer", kFailBox, "corrupted entry \"Application Data/KR/a.txt\""},
      {"app-zip64-5gib", kFailBox,
       "entry \"Application Data/big.bin\" (1 of 1) cannot be read (0x700): its sizes (5368709120 bytes"},
      {"app-zip64-declared-gib", kFailBox, "its files need 1073741824 more bytes on \\NAND Flash"},
      {"os-zip64-offset", kNoFileBox,
       "OS archive: entry \"FLASH DATA/MBOOT.NB0\" (1 of 1) cannot be read (0x700): its local header is missing"},
      {"app-zip64-shorter", kFailBox, "corrupted entry \"Application Data/KR/a.txt\""},
      {"app-deflate64", kFailBox,
       "entry \"Application Data/KR/b.txt\" (2 of 2) cannot be read (0x700): its method 9 is neither stored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device device(Device::Card::kInserted, crafted(c.name));
    prepare(device);
    const Snapshot before = snapshot(device);
    Outcome r;
    run_to(device, c.box, &r);
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_TRUE(reason_logged(r, c.reason)) << r.log.substr(r.log.size() > 3000 ? r.log.size() - 3000 : 0);
    EXPECT_FALSE(r.logged("Exit : Thread Func")) << "reported as success";
    EXPECT_FALSE(r.logged("NANDUpdate") || r.logged("MBOOTUpdate")) << "programming started";
    EXPECT_FALSE(fs::exists(device.root() / "nand.img")) << "the flash was never even opened";
    EXPECT_EQ(changes(before, snapshot(device)), "") << "the device's files are as they were";
  }
}

TEST(NandwrightPackageChecks, BadApplicationDataLeavesAnUpdatedFlashByteForByte) {
  Device device;
  Outcome first = device.run();
  ASSERT_TRUE(first.logged("Exit : Thread Func")) << first.log;
  const std::string flash = read_file(device.root() / "nand.img");
  fs::copy_file(crafted("app-random"), device.fs_path("SD Card/KXMT50FWDATA.FWD"),
                fs::copy_options::overwrite_existing);
  const Snapshot before = snapshot(device);
  Outcome r;
  run_to(device, kFailBox, &r);
  EXPECT_TRUE(reason_logged(r, "application archive: not a readable ZIP archive")) << r.log;
  EXPECT_FALSE(r.logged("MBOOTUpdate")) << r.log;
  EXPECT_TRUE(read_file(device.root() / "nand.img") == flash) << "nand.img changed";
  EXPECT_EQ(changes(before, snapshot(device)), "");
}

TEST(NandwrightPackageChecks, JarStyleFoldersAreFolders) {
  Device device(Device::Card::kInserted, crafted("jar-style"));
  Outcome r = device.run();
  EXPECT_TRUE(r.logged("Thread Func App Update: 1")) << r.log;
  EXPECT_TRUE(fs::is_directory(device.fs_path("NAND Flash/EMPTYDIR")));
  EXPECT_EQ(read_file(device.fs_path("NAND Flash/KR/a.txt")), "kept\n");
  EXPECT_FALSE(fs::exists(device.fs_path("NAND Flash/KR/app_upgrade.dat")));
}

TEST(NandwrightPackageChecks, CounterTextWithOtherConversionsFallsBackToItsBuiltInText) {
  Device device(Device::Card::kRemoved);
  fs::create_directories(device.fs_path("NAND Flash/KR"));
  std::ofstream(device.fs_path("NAND Flash/KR/textres_kor.txt")) << "[UPGRADER]\nSDCardChecking = \"%s%s%s%s\"\n";
  Outcome r = device.run(std::string("until \"2초 경과 되었습니다.\"") + kLong + "\nquit\n");
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_TRUE(r.logged("textres: UPGRADER/SDCardChecking = \"%s%s%s%s\"")) << r.log;
  EXPECT_TRUE(r.logged("SD카드를 삽입해 주십시오. |  | 0초 경과 되었습니다.")) << r.log;
}

}  // namespace
}  // namespace nandwright_test
