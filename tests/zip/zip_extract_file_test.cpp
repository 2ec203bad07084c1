// Extraction into files of the device file system.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/windows.h"
#include "temp_profile.h"
#include "zip_fixtures.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempProfile;
using zip_test::ArchiveDir;
using zip_test::OpenArchive;
using zip_test::RunTool;
using zip_test::UnixSeconds;
using zip_test::Utf16;

constexpr int64_t kTreeTime = 1500000000;  // the Info-ZIP tree's modification time

std::string UnzipBytes(const std::string& archive, const std::string& name) {
  return RunTool({"unzip", "-p", (ArchiveDir() / archive).string(), name});
}

bool SameTime(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// Every file and folder below `root`, as paths relative to it.
std::set<std::string> Listing(const fs::path& root) {
  std::set<std::string> out;
  for (auto& e : fs::recursive_directory_iterator(root)) out.insert(fs::relative(e.path(), root).string());
  return out;
}

TEST(ZipExtractFile, RelativeTargetCreatesEachMissingDirectory) {
  TempProfile profile;
  OpenArchive zip("python_mixed.zip");
  const LONG big = zip.IndexOf("big/deflated40000.bin");
  ASSERT_EQ(SetBaseDirectory(zip.get(), u"\\NAND Flash"), ZIPRES_OK);
  ASSERT_EQ(ExtractToFile(zip.get(), big, u"sub/x/y.dat"), ZIPRES_OK);
  EXPECT_TRUE(fs::is_directory(profile.host("NAND Flash/sub/x")));
  EXPECT_EQ(profile.read("NAND Flash/sub/x/y.dat"), UnzipBytes("python_mixed.zip", "big/deflated40000.bin"));

  // A missing base directory is made first; existing ones are left as they are.
  ASSERT_EQ(SetBaseDirectory(zip.get(), u"\\NAND Flash\\new base\\"), ZIPRES_OK);
  ASSERT_EQ(ExtractToFile(zip.get(), big, u"sub\\z.dat"), ZIPRES_OK);
  EXPECT_EQ(fs::file_size(profile.host("NAND Flash/new base/sub/z.dat")), 40000u);
  // The device's names are case-insensitive: an existing folder is reused.
  ASSERT_EQ(ExtractToFile(zip.get(), big, u"SUB/again.dat"), ZIPRES_OK);
  EXPECT_TRUE(fs::exists(profile.host("NAND Flash/new base/sub/again.dat")));
}

TEST(ZipExtractFile, BytesAttributesAndTimesOfAToolArchive) {
  TempProfile profile;
  OpenArchive zip("infozip.zip");
  ASSERT_EQ(SetBaseDirectory(zip.get(), u"\\NAND Flash\\out"), ZIPRES_OK);
  for (LONG i = 0; i < zip.Count(); ++i) {
    ZipEntry e;
    ASSERT_EQ(GetEntry(zip.get(), i, &e), ZIPRES_OK);
    std::string name = zip_test::Utf8(e.path);
    ASSERT_EQ(ExtractToFile(zip.get(), i, e.path), ZIPRES_OK) << name;
    std::u16string device = u"\\NAND Flash\\out\\" + std::u16string(e.path);
    DWORD attributes = GetFileAttributesW(device.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << name;
    if (e.fileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY) << name;
      continue;
    }
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_READONLY, e.fileAttributes & FILE_ATTRIBUTE_READONLY) << name;
    HANDLE h = CreateFileW(device.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
    FILETIME created, accessed, written;
    ASSERT_TRUE(GetFileTime(h, &created, &accessed, &written));
    CloseHandle(h);
    EXPECT_EQ(UnixSeconds(written), kTreeTime) << name;  // from the UT block
    EXPECT_TRUE(SameTime(written, e.lastWriteTime)) << name;
    // zip read the files, so their access time in the UT block is when it ran.
    EXPECT_TRUE(SameTime(accessed, e.lastAccessTime)) << name;
    EXPECT_FALSE(SameTime(e.lastAccessTime, e.creationTime)) << name;
    // Read last: reading may move the access time.
    EXPECT_EQ(profile.read("NAND Flash/out/" + name), UnzipBytes("infozip.zip", name)) << name;
    EXPECT_TRUE(SameTime(created, e.creationTime)) << name;  // the DOS time
  }
  EXPECT_EQ(GetFileAttributesW(u"\\NAND Flash\\out\\tree\\ro.txt") & FILE_ATTRIBUTE_READONLY,
            FILE_ATTRIBUTE_READONLY);
}

TEST(ZipExtractFile, AbsoluteTargetsIgnoreTheBase) {
  TempProfile profile;
  OpenArchive zip("python_mixed.zip");
  const LONG stored = zip.IndexOf("stored.txt");
  SetBaseDirectory(zip.get(), u"\\NAND Flash\\base");
  EXPECT_EQ(ExtractToFile(zip.get(), stored, u"\\Temp\\abs\\a.txt"), ZIPRES_OK);
  EXPECT_EQ(ExtractToFile(zip.get(), stored, u"/Temp/b.txt"), ZIPRES_OK);
  EXPECT_EQ(profile.read("Temp/abs/a.txt"), UnzipBytes("python_mixed.zip", "stored.txt"));
  EXPECT_TRUE(fs::exists(profile.host("Temp/b.txt")));
  EXPECT_FALSE(fs::exists(profile.host("NAND Flash/base/Temp")));
  // A drive letter makes a target absolute; the device file system has no drives.
  EXPECT_EQ(ExtractToFile(zip.get(), stored, u"C:\\c.txt"), ZIPRES_OPEN_FAILED);
}

TEST(ZipExtractFile, DirectoryEntriesMakeTheirTarget) {
  TempProfile profile;
  OpenArchive zip("python_mixed.zip");
  SetBaseDirectory(zip.get(), u"\\NAND Flash");
  EXPECT_EQ(ExtractToFile(zip.get(), zip.IndexOf("unixdir/"), u"made/dir/"), ZIPRES_OK);
  EXPECT_EQ(ExtractToFile(zip.get(), zip.IndexOf("dos/folder/"), u"\\Abs\\folder"), ZIPRES_OK);
  EXPECT_TRUE(fs::is_directory(profile.host("NAND Flash/made/dir")));
  EXPECT_TRUE(fs::is_directory(profile.host("Abs/folder")));
}

TEST(ZipExtractFile, Failures) {
  TempProfile profile;
  OpenArchive zip("python_mixed.zip");
  SetBaseDirectory(zip.get(), u"\\NAND Flash");
  const LONG stored = zip.IndexOf("stored.txt");
  profile.write("NAND Flash/folder/keep", "");
  ASSERT_EQ(ExtractToFile(zip.get(), zip.IndexOf("readonly.txt"), u"ro.txt"), ZIPRES_OK);

  struct Case {
    LONG index;
    std::u16string target;
    DWORD result;
  } cases[] = {
      {zip.IndexOf("empty.dat"), u"empty.dat", ZIPRES_INFLATE_FAILED},  // no byte to read
      {stored, u"folder", ZIPRES_OPEN_FAILED},                          // an existing folder
      {stored, u"ro.txt", ZIPRES_OPEN_FAILED},                          // a read-only file
      {stored, std::u16string(MAX_PATH - 12, u'p'), ZIPRES_OPEN_FAILED}, // base + target too long
      {stored, u"", ZIPRES_OPEN_FAILED},                                // the base itself
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExtractToFile(zip.get(), c.index, c.target.c_str()), c.result) << zip_test::Utf8(c.target.c_str());
  // A failed extraction leaves no half-written file behind.
  EXPECT_FALSE(fs::exists(profile.host("NAND Flash/empty.dat")));
  EXPECT_EQ(profile.read("NAND Flash/ro.txt"), "read only\n");
}

// Whatever an archive's names hold, nothing lands outside fs/ (and, with the reader's cleaned
// names, nothing outside the base directory).
TEST(ZipExtractFile, HostileNamesStayInsideTheDeviceFileSystem) {
  TempProfile profile;
  const fs::path outer = profile.root().parent_path();
  const std::set<std::string> before = Listing(outer);
  OpenArchive zip("hostile.zip");
  ASSERT_EQ(SetBaseDirectory(zip.get(), u"\\NAND Flash\\x"), ZIPRES_OK);
  std::vector<std::string> raw = {"../../x", "..\\..\\win.txt", "x/../../y.bin", "a/..", "..", "C:\\x"};
  for (LONG i = 0; i < zip.Count(); ++i) {
    ZipEntry e;
    ASSERT_EQ(GetEntry(zip.get(), i, &e), ZIPRES_OK);
    DWORD r = ExtractToFile(zip.get(), i, e.path);
    EXPECT_TRUE(r == ZIPRES_OK || r == ZIPRES_OPEN_FAILED) << zip_test::Utf8(e.path) << " " << r;
  }
  // A caller that passes stored names unchanged is stopped by the file system.
  for (const std::string& name : raw) {
    std::u16string target = Utf16(name);
    EXPECT_EQ(ExtractToFile(zip.get(), 0, target.c_str()), ZIPRES_OPEN_FAILED) << name;
  }
  const std::string inside = fs::relative(profile.host("NAND Flash/x"), outer).string();
  for (const std::string& p : Listing(outer))
    if (!before.count(p)) {
      EXPECT_EQ(p.rfind(inside, 0), 0u) << "written outside the base: " << p;
    }
  for (const char* clean : {"x", "win.txt", "y.bin", "a/b.txt"})
    EXPECT_TRUE(fs::exists(profile.host(std::string("NAND Flash/x/") + clean))) << clean;
}

}  // namespace
