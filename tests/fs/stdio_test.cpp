/*
 * Checks _wfopen on a temporary profile: refused opens return null, with distinct error codes for
 * a missing folder, a missing file and a bad mode, and text written and then appended ends up in
 * one file.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/windows.h"
#include "temp_profile.h"

namespace {

TEST(Wfopen, ModesAndMissingFiles) {
  testing_support::TempProfile profile;
  std::filesystem::remove(profile.fs_root() / "SD Card");  // a new profile's card is in: out with it
  EXPECT_EQ(_wfopen(u"\\SD Card\\KXMT50FWDATA.FWD", u"rb"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(_wfopen(u"\\NAND Flash\\none.txt", u"r"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(_wfopen(u"\\NAND Flash\\x", u"q"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(_wfopen(u"\\NAND Flash", u"rb"), nullptr) << "a folder is no stream";

  FILE* w = _wfopen(u"\\NAND Flash\\log.txt", u"w");
  ASSERT_NE(w, nullptr);
  fputs("line\n", w);
  fclose(w);
  // Were case to matter, this would start a second file and log.txt would keep only "line\n".
  FILE* a = _wfopen(u"\\NAND Flash\\LOG.TXT", u"ab");
  fputs("more", a);
  fclose(a);
  EXPECT_EQ(profile.read("NAND Flash/log.txt"), "line\nmore");
}

}  // namespace
