/*
 * Exercises the Win32 file calls on a temporary device profile and checks their results, their
 * last-error codes and the bytes left in the profile. A test that touches files makes its
 * TempProfile first, because device paths such as \NAND Flash\data.bin lead into that profile.
 * Files get there through create() or directly through profile.write, and profile.read looks at
 * the stored bytes without the API under test. Last-error codes are read right after the call they
 * belong to, since a later call may replace them.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/windows.h"
#include "temp_profile.h"

namespace {

using testing_support::TempProfile;

// With the path alone this opens for writing, shares with nobody and empties a file that already
// exists; tests that must keep the contents pass another disposition.
HANDLE create(const char16_t* path, DWORD access = GENERIC_WRITE, DWORD share = 0,
              DWORD creation = CREATE_ALWAYS, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
  return CreateFileW(path, access, share, nullptr, creation, attributes, nullptr);
}

TEST(FileApi, WriteReadBackAndSize) {
  TempProfile profile;
  HANDLE h = create(u"\\NAND Flash\\data.bin", GENERIC_READ | GENERIC_WRITE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
  EXPECT_EQ(n, 10u);
  EXPECT_EQ(GetFileSize(h, nullptr), 10u);
  // The write left the position at 10. From 4 there are 6 bytes left, so the 16-byte read below
  // succeeds with n = 6, and the zeroed buffer supplies the terminator for the string comparison.
  EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
  char buf[16] = {};
  EXPECT_TRUE(ReadFile(h, buf, 16, &n, nullptr));
  EXPECT_EQ(n, 6u);
  EXPECT_STREQ(buf, "456789");
  EXPECT_TRUE(ReadFile(h, buf, 16, &n, nullptr));  // at the end: success with 0 bytes
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(profile.read("NAND Flash/data.bin"), "0123456789");
}

TEST(FileApi, CreationDispositions) {
  TempProfile profile;
  profile.write("NAND Flash/old.txt", "old contents");
  struct Case {
    DWORD creation;
    bool exists;
    bool opens;
    DWORD error;
  } cases[] = {
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND},
  };
  // The rows run in order on one profile. CREATE_ALWAYS in the second row empties old.txt, and
  // missing.txt is deleted after each row, so the file OPEN_ALWAYS creates is gone again before
  // TRUNCATE_EXISTING expects it to be missing.
  for (const auto& c : cases) {
    const char16_t* path = c.exists ? u"\\NAND Flash\\old.txt" : u"\\NAND Flash\\missing.txt";
    HANDLE h = create(path, GENERIC_WRITE, 0, c.creation);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.creation;
    // Success does not mean ERROR_SUCCESS here: CREATE_ALWAYS and OPEN_ALWAYS return a valid
    // handle and still report ERROR_ALREADY_EXISTS when the file was there.
    EXPECT_EQ(GetLastError(), c.error) << c.creation;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    DeleteFileW(u"\\NAND Flash\\missing.txt");
  }
  EXPECT_EQ(profile.read("NAND Flash/old.txt"), "") << "CREATE_ALWAYS replaced the file";
  // A missing folder on the way gives ERROR_PATH_NOT_FOUND, while a missing file in an existing
  // folder gives ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(create(u"\\No Such Folder\\x.txt"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(FileApi, ExclusiveOpenBlocksOthersUntilClosed) {
  TempProfile profile;
  HANDLE first = create(u"\\NAND Flash\\NK.nb0");
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  // The share mode of the first handle decides: it was opened with 0, so even a reader that offers
  // FILE_SHARE_READ is refused.
  EXPECT_EQ(create(u"\\NAND Flash\\NK.nb0", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(DeleteFileW(u"\\NAND Flash\\NK.nb0"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(first);
  HANDLE a = create(u"\\NAND Flash\\NK.nb0", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  HANDLE b = create(u"\\NAND Flash\\NK.nb0", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_NE(a, INVALID_HANDLE_VALUE);
  EXPECT_NE(b, INVALID_HANDLE_VALUE);
  CloseHandle(a);
  CloseHandle(b);
  EXPECT_TRUE(DeleteFileW(u"\\NAND Flash\\NK.nb0"));
}

TEST(FileApi, ReadOnlyFilesResistDeleteAndOverwriteUntilCleared) {
  TempProfile profile;
  // The read-only attribute binds later opens, not the handle that creates the file, so the
  // contents can still be written through h.
  HANDLE h = create(u"\\NAND Flash\\font.ttf", GENERIC_WRITE, 0, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n;
  EXPECT_TRUE(WriteFile(h, "ttf", 3, &n, nullptr)) << "the creating handle may still write";
  CloseHandle(h);
  EXPECT_EQ(GetFileAttributesW(u"\\NAND Flash\\font.ttf"),
            FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_FALSE(DeleteFileW(u"\\NAND Flash\\font.ttf"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(create(u"\\NAND Flash\\font.ttf"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(_wfopen(u"\\NAND Flash\\font.ttf", u"wb"), nullptr);
  FILE* r = _wfopen(u"\\NAND Flash\\font.ttf", u"rb");
  ASSERT_NE(r, nullptr) << "reading stays allowed";
  fclose(r);
  EXPECT_EQ(profile.read("NAND Flash/font.ttf"), "ttf");

  // FILE_ATTRIBUTE_NORMAL replaces the whole set, archive bit included, and so lifts the read-only
  // bit that blocked the delete.
  EXPECT_TRUE(SetFileAttributesW(u"\\NAND Flash\\font.ttf", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(u"\\NAND Flash\\font.ttf"), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(DeleteFileW(u"\\NAND Flash\\font.ttf"));
  EXPECT_EQ(GetFileAttributesW(u"\\NAND Flash\\font.ttf"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(FileApi, FileTimesAreSetAndReadBack) {
  TempProfile profile;
  HANDLE h = create(u"\\NAND Flash\\t.bin", GENERIC_READ | GENERIC_WRITE);
  // The third field is the day of the week, which SystemTimeToFileTime ignores. Only the year
  // differs between the three times, which is enough to show up any two being swapped.
  SYSTEMTIME st{2009, 7, 0, 15, 10, 20, 30, 0};
  FILETIME write, access, created;
  SystemTimeToFileTime(&st, &write);
  st.wYear = 2010;
  SystemTimeToFileTime(&st, &access);
  st.wYear = 2008;
  SystemTimeToFileTime(&st, &created);
  ASSERT_TRUE(SetFileTime(h, &created, &access, &write));
  FILETIME c2, a2, w2;
  ASSERT_TRUE(GetFileTime(h, &c2, &a2, &w2));
  CloseHandle(h);
  auto same = [](FILETIME a, FILETIME b) { return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime; };
  EXPECT_TRUE(same(w2, write));
  EXPECT_TRUE(same(a2, access));
  EXPECT_TRUE(same(c2, created));
  // The write time must also reach the host file. Its clock may count from another epoch than Unix
  // time, hence the conversion with to_sys before the seconds are compared.
  auto mtime = std::filesystem::last_write_time(profile.host("NAND Flash/t.bin"));
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::file_clock::to_sys(mtime).time_since_epoch()).count();
  EXPECT_EQ(secs, 1247653230);  // 2009-07-15 10:20:30 UTC
}

TEST(FileApi, FoldersAndSearch) {
  TempProfile profile;
  EXPECT_TRUE(CreateDirectoryW(u"\\NAND Flash\\KR", nullptr));
  // Names are compared without regard to case, so "kr" collides with the existing "KR".
  EXPECT_FALSE(CreateDirectoryW(u"\\NAND Flash\\kr", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateDirectoryW(u"\\NAND Flash\\a\\b", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  profile.write("NAND Flash/KR/one.txt", "1");
  profile.write("NAND Flash/KR/two.dat", "22");
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(u"\\NAND Flash\\KR\\*.txt", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(data.cFileName), u"one.txt");
  EXPECT_EQ(data.nFileSizeLow, 1u);
  // two.dat does not match *.txt, so the search ends after its first hit.
  EXPECT_FALSE(FindNextFileW(find, &data));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(find));
  EXPECT_FALSE(RemoveDirectoryW(u"\\NAND Flash\\KR"));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
}

TEST(FileApi, BadHandlesFailCleanly) {
  // Starts at a value other than 0, so the check below proves that a failed ReadFile clears the
  // count.
  DWORD n = 99;
  char b;
  EXPECT_FALSE(ReadFile(INVALID_HANDLE_VALUE, &b, 1, &n, nullptr));
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(WriteFile(nullptr, &b, 1, &n, nullptr));
  EXPECT_EQ(GetFileSize(INVALID_HANDLE_VALUE, nullptr), INVALID_FILE_SIZE);
}

}  // namespace
