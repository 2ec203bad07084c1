// The open after the check resolves again below fs/ in one step: a folder swapped for a link
// between the two leads nowhere outside, and a file with a second hard link outside fs/ is
// replaced, never written through.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "beneath.h"
#include "platform/sys/device_path.h"
#include "platform/windows.h"
#include "temp_profile.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempProfile;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Beneath : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { plat::fs::use_openat2(GetParam()); }
  void TearDown() override { plat::fs::use_openat2(true); }
  TempProfile profile_;
};

// The check passes on a real folder; the folder then becomes a link to a folder beside fs/.
TEST_P(Beneath, AFolderSwappedForALinkAfterTheCheckLeadsNowhere) {
  fs::create_directories(profile_.host("NAND Flash/data"));
  const fs::path outside = profile_.root() / "outside";
  fs::create_directories(outside);
  plat::fs::HostPath checked;
  ASSERT_TRUE(plat::fs::resolve(u"\\NAND Flash\\data\\new.txt", plat::fs::Resolve::kMayCreate, checked));

  fs::remove(profile_.host("NAND Flash/data"));
  fs::create_directory_symlink(outside, profile_.host("NAND Flash/data"));
  int fd = plat::fs::open_beneath(checked.path, O_WRONLY | O_CREAT | O_EXCL, 0666);
  EXPECT_LT(fd, 0);
  if (fd >= 0) ::close(fd);
  EXPECT_TRUE(errno == EXDEV || errno == ELOOP || errno == ENOTDIR) << errno;
  EXPECT_TRUE(fs::is_empty(outside)) << "nothing was created outside fs/";

  std::string leaf;
  int parent = plat::fs::open_parent_beneath(checked.path, &leaf);
  EXPECT_LT(parent, 0) << "no folder outside fs/ is handed out for mkdir or unlink";
  if (parent >= 0) ::close(parent);
}

// A link that stays inside fs/ is still followed where the kernel resolves below fs/.
TEST_P(Beneath, APathWithoutLinksOpensAsBefore) {
  profile_.write("NAND Flash/KR/a.txt", "old");
  plat::fs::HostPath checked;
  ASSERT_TRUE(plat::fs::resolve(u"\\nand flash\\kr\\A.TXT", plat::fs::Resolve::kExisting, checked));
  int fd = plat::fs::open_beneath(checked.path, O_RDONLY);
  ASSERT_GE(fd, 0);
  char buffer[8] = {};
  EXPECT_EQ(::read(fd, buffer, sizeof buffer), 3);
  ::close(fd);
  EXPECT_STREQ(buffer, "old");
}

INSTANTIATE_TEST_SUITE_P(Openat2AndWalk, Beneath, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "openat2" : "walk"; });

// Every way of writing a file replaces a hard-linked one; the outside name keeps its bytes.
TEST(HardLinks, AreReplacedNeverWrittenThrough) {
  struct Case {
    const char* how;
    std::function<bool(const WCHAR*)> write;
    std::string expected;  // the device file afterwards
  };
  auto create_file = [](DWORD creation) {
    return [creation](const WCHAR* path) {
      HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h == INVALID_HANDLE_VALUE) return false;
      DWORD put = 0;
      BOOL ok = WriteFile(h, "NEW", 3, &put, nullptr);
      CloseHandle(h);
      return ok && put == 3;
    };
  };
  auto fopen_mode = [](const WCHAR* mode) {
    return [mode](const WCHAR* path) {
      FILE* f = _wfopen(path, mode);
      if (!f) return false;
      bool ok = fwrite("NEW", 1, 3, f) == 3;
      return fclose(f) == 0 && ok;
    };
  };
  const Case cases[] = {
      {"CreateFileW OPEN_EXISTING", create_file(OPEN_EXISTING), "NEWgood"},
      {"CreateFileW CREATE_ALWAYS", create_file(CREATE_ALWAYS), "NEW"},
      {"CreateFileW TRUNCATE_EXISTING", create_file(TRUNCATE_EXISTING), "NEW"},
      {"_wfopen w", fopen_mode(u"w"), "NEW"},
      {"_wfopen a", fopen_mode(u"a"), "oldgoodNEW"},
      {"_wfopen r+", fopen_mode(u"r+"), "NEWgood"},
      {"CopyFileW over it",
       [](const WCHAR* path) {
         HANDLE h = CreateFileW(u"\\NAND Flash\\source.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
         DWORD put = 0;
         WriteFile(h, "NEW", 3, &put, nullptr);
         CloseHandle(h);
         return CopyFileW(u"\\NAND Flash\\source.txt", path, FALSE) != 0;
       },
       "NEW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    TempProfile profile;
    const fs::path outside = profile.root() / "outside.txt";
    std::ofstream(outside) << "oldgood";
    fs::create_directories(profile.host("NAND Flash"));
    fs::create_hard_link(outside, profile.host("NAND Flash/linked.txt"));
    ASSERT_TRUE(c.write(u"\\NAND Flash\\linked.txt"));
    EXPECT_EQ(Read(outside), "oldgood") << "the outside name was written through";
    EXPECT_EQ(Read(profile.host("NAND Flash/linked.txt")), c.expected);
    EXPECT_EQ(fs::hard_link_count(profile.host("NAND Flash/linked.txt")), 1u);
  }
}

}  // namespace
