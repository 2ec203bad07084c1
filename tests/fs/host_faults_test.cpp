// Host faults reach the user once, in host terms, while the device sees its error code.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sys/debug_log.h"
#include "platform/sys/host_faults.h"
#include "platform/windows.h"
#include "temp_profile.h"

namespace {

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(HostFaults, EachKindIsToldOnceInHostTerms) {
  testing_support::TempProfile profile;
  struct Case {
    int err;
    const char* what;
  } cases[] = {
      {EROFS, "[host] the host file system is read-only: cannot write "},
      {ENOSPC, "[host] no space left on the host's disk: cannot write "},
      {EDQUOT, "[host] the host's disk quota is used up: cannot write "},
      {EFBIG, "[host] the host's file size limit is reached: cannot write "},
  };
  plat::host_faults::reset();
  plat::debug_log::LineWaiter log;
  for (const Case& c : cases) {
    EXPECT_TRUE(plat::host_faults::note(c.err, "the flash image in /x"));
    EXPECT_TRUE(plat::host_faults::note(c.err));  // the same kind again: no second line
    EXPECT_EQ(Count(log.all_text(), c.what), 1u) << c.what << "\n" << log.all_text();
    EXPECT_TRUE(log.seen(std::string(c.what) + "the flash image in /x"));
  }
  for (int err : {0, ENOENT, EACCES, EIO}) EXPECT_FALSE(plat::host_faults::note(err));
  EXPECT_EQ(Count(log.all_text(), "[host]"), 4u) << log.all_text();

  plat::host_faults::reset();
  EXPECT_TRUE(plat::host_faults::note(EROFS));
  EXPECT_TRUE(log.seen("[host] the host file system is read-only: cannot write the device's files in " +
                       profile.fs_root().string()))
      << log.all_text();
  plat::host_faults::reset();
}

// A file size limit is a real host fault that a test can make: the write fails as a full
// disk does on the device, and the user hears why.
TEST(HostFaults, AWriteBeyondTheHostsLimitFailsAsAFullDisk) {
  testing_support::TempProfile profile;
  plat::host_faults::reset();
  plat::debug_log::LineWaiter log;
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

  std::vector<char> bytes(128 * 1024, 'x');
  std::vector<DWORD> errors;
  for (int i = 0; i < 2; ++i) {
    HANDLE h = CreateFileW(i ? u"\\NAND Flash\\b.bin" : u"\\NAND Flash\\a.bin", GENERIC_WRITE, 0, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    errors.push_back(ok ? ERROR_SUCCESS : GetLastError());
    CloseHandle(h);
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_EQ(errors, (std::vector<DWORD>{ERROR_DISK_FULL, ERROR_DISK_FULL}));
  EXPECT_EQ(Count(log.all_text(), "[host] the host's file size limit is reached: cannot write the device's files in " +
                                      profile.fs_root().string()),
            1u)
      << log.all_text();
  plat::host_faults::reset();
}


// A link in the profile that leads out: the sandbox holds (access denied), and the user is
// told once which link it is and where it leads.
TEST(HostFaults, ALinkThatLeadsOutIsNamedOnce) {
  testing_support::TempProfile profile;
  testing_support::TempDir outside;
  plat::host_faults::reset();
  plat::debug_log::LineWaiter log;
  std::filesystem::create_directories(profile.fs_root() / "NAND Flash");
  const std::filesystem::path link = profile.fs_root() / "NAND Flash" / "KR";
  std::filesystem::create_directory_symlink(outside.path(), link);

  for (const WCHAR* path : {u"\\NAND Flash\\KR\\a.txt", u"\\NAND Flash\\kr\\b.txt"}) {
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
  const std::string line = "[host] a symbolic link leads out of the device's files: " + link.string() + " -> " +
                           std::filesystem::canonical(outside.path()).string();
  EXPECT_EQ(Count(log.all_text(), line), 1u) << log.all_text();
  plat::host_faults::reset();
}

}  // namespace
