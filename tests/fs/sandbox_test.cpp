// No device path reaches a host file outside fs/, and names match without case.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/windows.h"
#include "temp_profile.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempProfile;

// Each test runs on its own fixture and so its own temporary profile. SetUp lays two baits next to
// fs/, and outside_intact() tells afterwards whether a device call got through to them.
class Sandbox : public testing::Test {
 protected:
  void SetUp() override {
    // A file and a folder beside fs/ that no device path may touch.
    outside_ = profile_.root() / "outside.txt";
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // test body starts.
    std::ofstream(outside_) << "keep";
    fs::create_directories(profile_.root() / "outdir");
  }
  // A truncating open such as CREATE_ALWAYS or "wb" would leave the file empty, and a deleted file
  // does not open: in both cases s stays empty and the result is false. The second half catches a
  // file created in outdir under the name the tests use.
  bool outside_intact() {
    std::ifstream in(outside_);
    std::string s;
    in >> s;
    return s == "keep" && !fs::exists(profile_.root() / "outdir" / "new.txt");
  }
  TempProfile profile_;
  fs::path outside_;
};

// The path is borrowed: two rows point into local strings that must outlive the table. The error
// is expected of CreateFileW alone; the other calls are only checked for failure.
struct Hostile {
  const char16_t* path;
  DWORD error;
};

TEST_F(Sandbox, HostilePathsAreRefusedWithAClearCode) {
  std::u16string long_path = u"\\NAND Flash\\" + std::u16string(300, u'a');
  // At 201 UTF-16 units this stays below MAX_PATH (260), unlike long_path with 312, so it tries
  // the host's limit on a single name, 255 bytes on common Linux file systems.
  std::u16string long_name = u"\\" + std::u16string(200, u'\uD55C');  // 600 bytes as UTF-8
  const Hostile cases[] = {
      {u"\\..\\outside.txt", ERROR_ACCESS_DENIED},
      {u"\\NAND Flash\\..\\..\\outside.txt", ERROR_ACCESS_DENIED},
      {u"../outdir/new.txt", ERROR_ACCESS_DENIED},
      {u"\\NAND Flash/../../outdir/new.txt", ERROR_ACCESS_DENIED},
      {u"C:\\outside.txt", ERROR_INVALID_NAME},
      {u"\\NAND Flash\\a*b", ERROR_INVALID_NAME},
      {long_path.c_str(), ERROR_FILENAME_EXCED_RANGE},
      {long_name.c_str(), ERROR_FILENAME_EXCED_RANGE},
  };
  for (const auto& c : cases) {
    // Clears the code left by the row before, which often expects the same one.
    SetLastError(0);
    HANDLE h = CreateFileW(c.path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_FALSE(DeleteFileW(c.path));
    EXPECT_FALSE(CreateDirectoryW(c.path, nullptr));
    EXPECT_EQ(_wfopen(c.path, u"wb"), nullptr);
    EXPECT_EQ(GetFileAttributesW(c.path), INVALID_FILE_ATTRIBUTES);
  }
  EXPECT_TRUE(outside_intact());
}

TEST_F(Sandbox, SymbolicLinksLeadingOutsideAreRefused) {
  // Neither path below contains "..", so its text looks harmless; only following the link shows
  // that it leaves fs/. One link is a folder in mid-path, the other is the last name.
  fs::create_directory_symlink(profile_.root() / "outdir", profile_.fs_root() / "NAND Flash" / "escape");
  fs::create_symlink(outside_, profile_.fs_root() / "NAND Flash" / "file_link");
  for (const char16_t* path : {u"\\NAND Flash\\escape\\new.txt", u"\\NAND Flash\\file_link"}) {
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(_wfopen(path, u"w"), nullptr);
  }
  EXPECT_FALSE(DeleteFileW(u"\\NAND Flash\\file_link"));
  EXPECT_TRUE(outside_intact());

  // A link that stays inside fs/ is followed.
  fs::create_directories(profile_.fs_root() / "Windows" / "real");
  fs::create_directory_symlink(profile_.fs_root() / "Windows" / "real", profile_.fs_root() / "NAND Flash" / "inner");
  FILE* f = _wfopen(u"\\NAND Flash\\inner\\ok.txt", u"w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_TRUE(fs::exists(profile_.fs_root() / "Windows" / "real" / "ok.txt"));
}

TEST_F(Sandbox, NamesMatchWithoutCaseAndKeepTheirCase) {
  ASSERT_TRUE(CreateDirectoryW(u"\\Nand Flash\\KR", nullptr));
  EXPECT_TRUE(fs::is_directory(profile_.fs_root() / "NAND Flash" / "KR"));
  // The folder is found as KR, while NK.NB0 is new and keeps the spelling given here.
  FILE* f = _wfopen(u"\\NAND FLASH\\kr\\NK.NB0", u"wb");
  ASSERT_NE(f, nullptr);
  fputs("image", f);
  fclose(f);
  EXPECT_TRUE(fs::exists(profile_.fs_root() / "NAND Flash" / "KR" / "NK.NB0"));
  FILE* r = _wfopen(u"\\nand flash\\Kr\\nk.nb0", u"rb");
  ASSERT_NE(r, nullptr);
  char buf[8] = {};
  // Asks for 8 bytes but the file has 5; the zeros left in buf end the string for the comparison
  // below.
  EXPECT_EQ(fread(buf, 1, 8, r), 5u);
  fclose(r);
  EXPECT_STREQ(buf, "image");
  // Same file by two spellings: the second create replaces rather than adds.
  HANDLE h = CreateFileW(u"\\Nand Flash\\x", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(h);
  h = CreateFileW(u"\\NAND FLASH\\X", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  // CREATE_ALWAYS succeeds on an existing file and still sets this code, so it must be read before
  // CloseHandle can change it.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(h);
  size_t entries = std::distance(fs::directory_iterator(profile_.fs_root() / "NAND Flash"), fs::directory_iterator());
  EXPECT_EQ(entries, 2u);  // KR and x
}

// A folder's names are read once and kept while nothing else changes it: what the device
// creates there is found in any spelling, and so is what the host adds or removes behind it.
TEST_F(Sandbox, NamesStayFoundWithoutCaseWhileAFolderFills) {
  ASSERT_TRUE(CreateDirectoryW(u"\\NAND Flash\\Many", nullptr));
  // The names differ even without case: i = 0 gives FileAa, 25 FileZa, 26 FileAb and 49 FileXb.
  // The lookups below use numbers 25 and 49.
  for (int i = 0; i < 50; ++i) {
    std::u16string name = u"\\NAND Flash\\Many\\File" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                          std::u16string(1, static_cast<char16_t>(u'a' + i / 26)) + u".txt";
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << i;
    CloseHandle(h);
  }
  EXPECT_NE(GetFileAttributesW(u"\\nand flash\\MANY\\FILEZA.TXT"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(CreateFileW(u"\\NAND Flash\\many\\filexb.TXT", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  const fs::path many = profile_.fs_root() / "NAND Flash" / "Many";
  // Added by a host call, so no device call announces the change; the next lookup has to notice it
  // by itself.
  std::ofstream(many / "Host.Added") << "h";
  EXPECT_NE(GetFileAttributesW(u"\\NAND Flash\\Many\\host.added"), INVALID_FILE_ATTRIBUTES);
  fs::remove(many / "Host.Added");
  EXPECT_EQ(GetFileAttributesW(u"\\NAND Flash\\Many\\host.added"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(std::distance(fs::directory_iterator(many), fs::directory_iterator()), 50);
}

TEST_F(Sandbox, HangulNamesRoundTrip) {
  ASSERT_TRUE(CreateDirectoryW(u"\\NAND Flash\\글꼴", nullptr));
  EXPECT_TRUE(fs::is_directory(profile_.fs_root() / "NAND Flash" / "글꼴"));
  // Hangul has no case, so only the folder part is spelled differently.
  EXPECT_EQ(GetFileAttributesW(u"\\nand flash\\글꼴"), FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace
