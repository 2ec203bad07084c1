// Hostile and broken packages fail with the box of their stage and one "package: ..." line,
// before the flash or any of the device's files is touched; jar-style folders are folders.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

#include "nandwright_run.h"

namespace nandwright_test {
namespace {

// Walks one table of crafted packages, each on a device of its own. The box tells the stage that
// refuses: kNoFileBox for the OS archive or the package as a whole, kFailBox for the application
// archive. A new refusal needs a case in crafted_packages.py and a row here with the same name.
TEST(NandwrightPackageChecks, RefusedBeforeTheFlashOrAnyFileIsTouched) {
  struct Case {
    const char* name;
    const char* box;
    const char* reason;
    bool verify = true;  // fwdpack verify refuses it for the same reason (not room: the device's)
  };
  // The reasons are matched as fragments of the log line, so some stop mid-sentence, and a
  // reworded message has to be changed here too. The sizes are exact byte counts: 1073741824 is 1
  // GiB, 104857600 is 100 MiB and 5368709120 is 5 GiB. A row without a fourth value keeps verify
  // at true.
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
      {"app-declared-gib", kFailBox, "its files need 1073741824 more bytes on \\NAND Flash", false},
      {"app-real-bomb", kFailBox, "its files need 104857600 more bytes on \\NAND Flash", false},
      {"app-overlap", kFailBox, "entries \"Application Data/bomb/000.bin\" and \"Application Data/bomb/001.bin\" overlap"},
      {"app-stream-longer", kFailBox, "corrupted entry \"Application Data/KR/a.txt\""},
      {"os-two-mboot", kNoFileBox,
       "entries \"FLASH DATA/MBOOT.NB0\" and \"flash data/mboot.nb0\" are both the image FLASH DATA/MBOOT.NB0"},
      {"nk-toc-outside", kNoFileBox,
       "\"FLASH DATA/NK.NB0\": its table of contents at offset 32760 lies outside the image of 32768 bytes"},
      {"app-case", kFailBox,
       "entries \"Application Data/Readme.TXT\" and \"Application Data/README.txt\" name the same place"},
      {"app-twice", kFailBox, "entries \"Application Data/KR/a.txt\" and \"Application Data/KR/a.txt\" name the same"},
      {"app-file-and-folder", kFailBox, "entries \"Application Data/x\" and \"Application Data/X/y.txt\" name the same"},
      {"app-dot", kFailBox, "entry \"Application Data/KR/.\" ends in a \".\" component"},
      {"app-kr-file", kFailBox, "entry \"Application Data/KR\" is a file where the updater keeps its KR folder"},
      {"app-image-folder", kFailBox, "entry \"Application Data/NK.NB0/\" names one of the updater's own files"},
      {"app-marker", kFailBox, "entry \"Application Data/kr/App_Upgrade.dat\" names one of the updater's own files"},
      {"app-image-file", kFailBox, "entry \"Application Data/nand.nb0\" names one of the updater's own files"},
      {"app-name-263", kFailBox, "its name of 263 bytes is longer than the 259 bytes the updater reads"},
      {"app-name-nul", kFailBox, "\"Application Data/KR/textres_kor.txt\": its name holds a zero byte"},
      {"app-nothing", kFailBox, "nothing to copy: no entry lies below \"Application Data/\""},
      {"app-local-name", kFailBox,
       "entry \"Application Data/KR/a.txt\": its local header names it differently from the central directory"},
      {"app-zip64-5gib", kFailBox,
       "entry \"Application Data/big.bin\" (1 of 1) cannot be read (0x700): its sizes (5368709120 bytes"},
      {"app-zip64-declared-gib", kFailBox, "its files need 1073741824 more bytes on \\NAND Flash", false},
      {"os-zip64-offset", kNoFileBox,
       "OS archive: entry \"FLASH DATA/MBOOT.NB0\" (1 of 1) cannot be read (0x700): its local header is missing"},
      {"app-zip64-shorter", kFailBox, "corrupted entry \"Application Data/KR/a.txt\""},
      {"app-encrypted", kFailBox,
       "application archive: entry \"Application Data/KR/a.txt\" is encrypted with a password the updater does not "
       "have"},
      {"os-encrypted", kNoFileBox,
       "OS archive: entry \"FLASH DATA/MBOOT.NB0\" is encrypted with a password the updater does not have"},
      {"app-deflate64", kFailBox,
       "entry \"Application Data/KR/b.txt\" (2 of 2) cannot be read (0x700): its method 9 is neither stored"},
  };
  // The trace puts the case name into each failure message, which the shared helper functions
  // could not tell on their own.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device device(Device::Card::kInserted, crafted(c.name));
    // Has to come before the comparison: the program makes the profile's folders when it starts,
    // and without this step they would show up as changes made by the refused package.
    prepare(device);
    expect_refused_untouched(device, c.box, c.reason);
    // Verify gets the crafted file itself, not the device's card, so it has only the package to
    // judge by. That is why the rows about room on the store opt out.
    if (c.verify) expect_verify_refuses(crafted(c.name), c.reason);
  }
}

// What stands on the device decides too: room on the flash store (its free space once the
// temporary images are gone, within what it holds in all), and a file where a folder goes.
TEST(NandwrightPackageChecks, RefusedForWhatTheDeviceAlreadyHolds) {
  // The name is only the trace label here and the package has a field of its own, because the
  // refusal comes from the pairing of a package with what already stands on the device.
  struct Case {
    const char* name;
    const char* package;
    std::vector<std::pair<std::string, uintmax_t>> existing;  // files below fs/ and their sizes
    const char* reason;
  };
  // The numbers of the first row: 65 MiB is 68157440 bytes and the old file takes 52428800, which
  // leaves 15728640 (15 MiB), while the package needs 31457280 (30 MiB). The last row puts a
  // lower-case kr on the device against KR in the package, so the clash has to be found regardless
  // of case.
  const Case cases[] = {
      {"a 50 MiB file already on the 65 MiB store", "app-30mib", {{"NAND Flash/old.bin", 50u << 20}},
       "its files need 31457280 more bytes on \\NAND Flash, which has room for 15728640"},
      {"a file where a folder goes", "jar-style", {{"NAND Flash/KR", 10}},
       "entry \"Application Data/KR/\" needs a folder where the file \\NAND Flash\\KR stands"},
      {"a file where a parent folder goes", "read-only", {{"NAND Flash/kr", 10}},
       "entry \"Application Data/KR/ro.txt\" needs a folder where the file \\NAND Flash\\KR stands"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device device(Device::Card::kInserted, crafted(c.package));
    // Makes the NAND Flash folder that the files below go into; an ofstream creates no folders,
    // and resize_file throws when its file does not exist.
    prepare(device);
    for (const auto& [path, size] : c.existing) {
      std::ofstream(device.fs_path(path)).close();
      fs::resize_file(device.fs_path(path), size);  // sparse: the store counts its length
    }
    // Taken after the existing files are in place, so they belong to the baseline and the refused
    // run must leave them as they are too.
    const Snapshot before = snapshot(device);
    Outcome r;
    run_to(device, kFailBox, &r);
    // Shows at most the last 3000 bytes of the log. The size is compared first because it is
    // unsigned: for a log of 100 bytes, 100 - 3000 would wrap to a huge offset and substr would
    // throw.
    EXPECT_TRUE(reason_logged(r, c.reason)) << r.log.substr(r.log.size() > 3000 ? r.log.size() - 3000 : 0);
    // This is the line the tests of accepted packages wait to find as the sign of a finished
    // update, so it must be missing after a refusal.
    EXPECT_FALSE(r.logged("Exit : Thread Func"));
    EXPECT_EQ(changes(before, snapshot(device)), "");
  }
}

// Packages the checks must still take, each updating as the device expects.
TEST(NandwrightPackageChecks, EdgeCasesThatUpdate) {
  // The name is both the crafted package and the trace label. Several rows share a package and
  // differ only in what stands on the device beforehand, so a trace of "high-words" alone does not
  // single out a row.
  struct Case {
    const char* name;
    // Files below fs/ before the run, read-only; a name that ends in '/' is an empty folder.
    std::vector<std::pair<std::string, std::string>> existing;
    // Called after the run with the device and its outcome, for what is special to the row; the
    // exit status, the finishing line and the verdict of verify are checked for every row in the
    // loop.
    std::function<void(const Device&, const Outcome&)> check;
  };
  const Case cases[] = {
      {"high-words", {},
       [](const Device& d, const Outcome& r) {
         // The log line shows that the OS stage ran and the file below shows that the application
         // stage did, so neither archive was skipped.
         EXPECT_TRUE(r.logged("MBOOTUpdate"));
         EXPECT_EQ(read_file(d.fs_path("NAND Flash/KR/a.txt")), "kept\n");
       }},
      {"nand-200k", {}, [](const Device&, const Outcome& r) { EXPECT_TRUE(r.logged("NANDUpdate")); }},
      // A folder an earlier package made where the updater extracts an image is cleared away.
      {"high-words", {{"NAND Flash/MBOOT.NB0/", ""}},
       [](const Device& d, const Outcome& r) {
         EXPECT_TRUE(r.logged("MBOOTUpdate"));
         EXPECT_FALSE(fs::exists(d.fs_path("NAND Flash/MBOOT.NB0")));
       }},
      // A NAND.NB0 an earlier run (or application data) left behind never feeds this run.
      {"high-words", {{"NAND Flash/NAND.NB0", "stale"}},
       [](const Device& d, const Outcome& r) {
         // The missing log line is the real proof: the file being gone afterwards would not tell
         // whether its stale contents had been written to the flash first.
         EXPECT_FALSE(r.logged("NANDUpdate"));
         EXPECT_FALSE(fs::exists(d.fs_path("NAND Flash/NAND.NB0")));
       }},
      {"app-outside-unreadable", {},
       [](const Device& d, const Outcome&) {
         EXPECT_EQ(read_file(d.fs_path("NAND Flash/KR/a.txt")), "kept\n");
         EXPECT_FALSE(fs::exists(d.fs_path("NAND Flash/other")));
       }},
      {"font-bak", {{"NAND Flash/FONT/산돌고딕M.ttf", "font"}},
       [](const Device& d, const Outcome&) {
         EXPECT_EQ(read_file(d.fs_path("NAND Flash/FONT/산돌고딕M.ttf")), "font") << "the font itself stays";
         // The package's name only adds .bak to the name of the font, so this also shows that the
         // two are kept apart as different files.
         EXPECT_EQ(read_file(d.fs_path("NAND Flash/FONT/산돌고딕M.ttf.bak")), "kept\n");
       }},
      // The leftover images of an interrupted update take no room, and go.
      {"app-30mib", {{"NAND Flash/NK.NB0", std::string(40u << 20, 'N')}},
       [](const Device& d, const Outcome&) {
         // With the 40 MiB leftover counted, the 65 MiB store would have 25 MiB free, too little
         // for this 30 MiB file. The update succeeds only if the room is worked out as if NK.NB0
         // were already gone.
         EXPECT_EQ(fs::file_size(d.fs_path("NAND Flash/big.bin")), 30u << 20);
         EXPECT_FALSE(fs::exists(d.fs_path("NAND Flash/NK.NB0")));
       }},
      // The updater's own marker, left read-only, is replaced and deleted all the same.
      {"read-only", {{"NAND Flash/KR/app_upgrade.dat", "old"}},
       [](const Device& d, const Outcome&) {
         EXPECT_FALSE(fs::exists(d.fs_path("NAND Flash/KR/app_upgrade.dat")));
         EXPECT_EQ(read_file(d.fs_path("NAND Flash/KR/ro.txt")), "kept\n");
       }},
      // A package with a read-only file, applied a second time: the file is replaced.
      {"read-only", {{"NAND Flash/KR/ro.txt", "old"}},
       [](const Device& d, const Outcome&) { EXPECT_EQ(read_file(d.fs_path("NAND Flash/KR/ro.txt")), "kept\n"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device device(Device::Card::kInserted, crafted(c.name));
    for (const auto& [path, contents] : c.existing) {
      // For a name ending in '/', parent_path drops just the slash: "NAND Flash/MBOOT.NB0/" gives
      // "NAND Flash/MBOOT.NB0", so this call makes the empty folder itself and nothing is left to
      // write. For a file it makes the folder around it, as prepare is not called in this test.
      fs::create_directories(device.fs_path(path).parent_path());
      if (path.back() == '/') continue;
      std::ofstream(device.fs_path(path), std::ios::binary) << contents;
      // Comes after the write, since a read-only file could not be opened for it; the temporary
      // stream is closed at the end of its statement. The remove option clears the three write
      // bits and leaves the others alone.
      fs::permissions(device.fs_path(path), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
    }
    // No script is given, so the program has to finish by itself after the update, unlike the
    // refused runs, which wait for a box and then quit.
    Outcome r = device.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.logged("Exit : Thread Func")) << r.log.substr(r.log.size() > 3000 ? r.log.size() - 3000 : 0);
    // An accepted package must not log a reason at all, even if the update goes through.
    EXPECT_FALSE(r.logged("package: ")) << r.log;
    c.check(device, r);
    int status = -1;
    // Verify has to accept what the device has just taken, so the two cannot drift apart. The
    // redirection brings its error text into out for the failure message.
    std::string out = command_output(FWDPACK " verify '" + crafted(c.name).string() + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
  }
}

// A package without archives is refused, but the run still ends by deleting SOS.dat.
TEST(NandwrightPackageChecks, PackageWithoutArchivesStillDeletesSosDat) {
  Device device(Device::Card::kInserted, crafted("no-archives"));
  std::ofstream(device.fs_path("SD Card/SOS.dat")) << "sos";
  Outcome r;
  // The refusal box comes first and the quit after it, so the file checked below must be gone by
  // the time the program has ended, not while the box is up.
  run_to(device, kNoFileBox, &r);
  EXPECT_TRUE(reason_logged(r, "empty package")) << r.log;
  EXPECT_FALSE(fs::exists(device.fs_path("SD Card/SOS.dat")));
}

// Host only: a FIFO where the package belongs fails the open at once, with a [host] line.
TEST(NandwrightPackageChecks, FifoInThePackagesPlaceIsNoPackage) {
  Device device(Device::Card::kEmpty);
  // The card starts empty because mkfifo fails on a name that already exists. An assertion stops
  // the test here, since without the FIFO the run would only see a missing package.
  ASSERT_EQ(mkfifo(device.fs_path("SD Card/KXMT50FWDATA.FWD").c_str(), 0644), 0);
  Outcome r;
  run_to(device, kNoFileBox, &r);
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_TRUE(r.logged("[host] ")) << r.log;
  EXPECT_TRUE(r.logged("is not a regular file (a FIFO, socket or device)")) << r.log;
  // The device and fwdpack must word this alike, so the same fragment is expected from both.
  expect_verify_refuses(device.fs_path("SD Card/KXMT50FWDATA.FWD"), "is not a regular file");
}

// A package of more than 2 GiB whose sections lie in its first 2 GiB: the updater reads it as
// fwdpack verify judges it.
TEST(NandwrightPackageChecks, PackageOver2GiBUpdatesAsVerifyJudgesIt) {
  Device device(Device::Card::kEmpty);
  const fs::path package = device.fs_path("SD Card/KXMT50FWDATA.FWD");
  fs::copy_file(crafted("read-only"), package);
  // Gives 2147487744 bytes, just above 2147483647, the largest signed 32-bit value, so a size or
  // offset kept in such a type would overflow. Growing the file only adds zeros at its end and
  // leaves the sections where they were.
  fs::resize_file(package, (2ull << 30) + 4096);  // sparse
  int status = -1;
  // Judges the very file on the device's card, before the run, so that both verdicts are about the
  // same bytes.
  std::string out = command_output(FWDPACK " verify '" + package.string() + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  Outcome r = device.run();
  EXPECT_TRUE(r.logged("Exit : Thread Func")) << r.log;
  EXPECT_EQ(read_file(device.fs_path("NAND Flash/KR/ro.txt")), "kept\n");
}

// Two runs on one device: a good update sets the baseline, then a package whose application
// archive cannot be read must change nothing. It shows that the application archive is checked
// before the first OS image is written, not when its own turn comes.
TEST(NandwrightPackageChecks, BadApplicationDataLeavesAnUpdatedFlashByteForByte) {
  Device device;
  Outcome first = device.run();
  // Without a finished first update the comparison below would only show that an unwritten flash
  // stayed unwritten.
  ASSERT_TRUE(first.logged("Exit : Thread Func")) << first.log;
  // The flash image lies beside fs/, which is all that a snapshot covers, so it is kept and
  // compared separately.
  const std::string flash = read_file(device.root() / "nand.img");
  // The sample package is already on the card, and copy_file would throw on an existing target
  // without this option.
  fs::copy_file(crafted("app-random"), device.fs_path("SD Card/KXMT50FWDATA.FWD"),
                fs::copy_options::overwrite_existing);
  // Taken after the swap, or the exchanged package would itself count as a change.
  const Snapshot before = snapshot(device);
  Outcome r;
  run_to(device, kFailBox, &r);
  EXPECT_TRUE(reason_logged(r, "application archive: not a readable ZIP archive")) << r.log;
  EXPECT_FALSE(r.logged("MBOOTUpdate")) << r.log;
  // Compared inside EXPECT_TRUE so that a mismatch prints the short message and not two whole
  // flash images.
  EXPECT_TRUE(read_file(device.root() / "nand.img") == flash) << "nand.img changed";
  EXPECT_EQ(changes(before, snapshot(device)), "");
}

// EMPTYDIR has to come out as a folder and not as a file, the file in KR has to arrive with its
// contents, and the updater's own marker must be gone from KR at the end.
TEST(NandwrightPackageChecks, JarStyleFoldersAreFolders) {
  Device device(Device::Card::kInserted, crafted("jar-style"));
  Outcome r = device.run();
  EXPECT_TRUE(r.logged("Thread Func App Update: 1")) << r.log;
  EXPECT_TRUE(fs::is_directory(device.fs_path("NAND Flash/EMPTYDIR")));
  EXPECT_EQ(read_file(device.fs_path("NAND Flash/KR/a.txt")), "kept\n");
  EXPECT_FALSE(fs::exists(device.fs_path("NAND Flash/KR/app_upgrade.dat")));
}

// The text file on the device replaces the counter's text with one that has four %s conversions.
// Formatting with it would read arguments as string pointers that were not passed as such, so the
// program must show its own text instead.
TEST(NandwrightPackageChecks, CounterTextWithOtherConversionsFallsBackToItsBuiltInText) {
  // Without a card the program keeps asking for one and counts the seconds, which is what puts the
  // text on the screen.
  Device device(Device::Card::kRemoved);
  // The device has not been started yet, so the folder for the text file is made here.
  fs::create_directories(device.fs_path("NAND Flash/KR"));
  std::ofstream(device.fs_path("NAND Flash/KR/textres_kor.txt")) << "[UPGRADER]\nSDCardChecking = \"%s%s%s%s\"\n";
  // Waiting for the count of 2 seconds means the text has been formatted more than once. At speed
  // 100 that is about 0.02 s of real time, and the kLong limit of 100000000 ms is 1000 s.
  Outcome r = device.run(std::string("until \"2초 경과 되었습니다.\"") + kLong + "\nquit\n");
  EXPECT_EQ(r.status, 0) << r.log;
  // Proves that the file was found and its value read, so the built-in text expected next is a
  // fallback from a rejected value and not from a missing one.
  EXPECT_TRUE(r.logged("textres: UPGRADER/SDCardChecking = \"%s%s%s%s\"")) << r.log;
  EXPECT_TRUE(r.logged("SD카드를 삽입해 주십시오. |  | 0초 경과 되었습니다.")) << r.log;
}

}  // namespace
}  // namespace nandwright_test
