// Archives written by tools no one here wrote read back as unzip reads them: the same names,
// bytes and modification times.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <sstream>

#include "temp_profile.h"
#include "zip_fixtures.h"

namespace {

using zip_test::ArchiveDir;
using zip_test::OpenArchive;
using zip_test::RunTool;

// Compares the zip reader, entry by entry, with the unzip program. Each archive is listed with
// unzip -Z1 and unpacked into a temporary folder; entry i must then match line i of the listing
// and the file of that name in kind and modification time, and a file also in size, write
// permission and bytes. The order of the entries is therefore part of the comparison.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class ZipTools : public ::testing::TestWithParam<const char*> {
 protected:
  // unzip takes its character set from the locale; without a UTF-8 one, names outside ASCII could
  // be printed altered and differ from Utf8(e.path).
  void SetUp() override { setenv("LC_ALL", "C.UTF-8", 1); }
  // DOS times are read as local time, by us and by unzip alike.
  zip_test::ScopedTimeZone zone_{zip_test::kKoreanTime};
};

TEST_P(ZipTools, NamesBytesAndTimesMatchUnzip) {
  const std::string archive = (ArchiveDir() / GetParam()).string();
  OpenArchive zip(GetParam());
  ASSERT_NE(zip.get(), nullptr);
  std::vector<std::string> names = Lines(RunTool({"unzip", "-Z1", archive}));
  // The loop uses the entry number as an index into names, so unequal counts have to stop the test
  // here.
  ASSERT_EQ(static_cast<size_t>(zip.Count()), names.size());

  testing_support::TempDir unzipped;
  int status = -1;
  RunTool({"unzip", "-q", "-o", archive, "-d", unzipped.path().string()}, &status);
  ASSERT_EQ(status, 0);

  for (LONG i = 0; i < zip.Count(); ++i) {
    ZipEntry e;
    ASSERT_EQ(GetEntry(zip.get(), i, &e), ZIPRES_OK);
    const std::string& name = names[static_cast<size_t>(i)];
    EXPECT_EQ(zip_test::Utf8(e.path), name);
    struct stat st;
    ASSERT_EQ(stat((unzipped.path() / name).c_str(), &st), 0) << name;
    EXPECT_EQ(zip_test::UnixSeconds(e.lastWriteTime), st.st_mtime) << GetParam() << " " << name;
    // 0x10 is the DOS directory attribute; 0x01, checked below for files, is read-only, which
    // unzip shows as a missing owner write bit.
    EXPECT_EQ((e.fileAttributes & 0x10) != 0, S_ISDIR(st.st_mode)) << name;
    if (S_ISDIR(st.st_mode)) continue;
    EXPECT_EQ((e.fileAttributes & 0x01) != 0, (st.st_mode & S_IWUSR) == 0) << name;
    EXPECT_EQ(e.unpackedSize, static_cast<DWORD>(st.st_size)) << name;
    if (e.unpackedSize == 0) continue;
    std::string data = zip.ExtractChunked(i, ZIP_TRANSFER_CHUNK);
    EXPECT_EQ(data, RunTool({"unzip", "-p", archive, name})) << GetParam() << " " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Archives, ZipTools,
                         ::testing::Values("python_mixed.zip", "python_stream.zip", "infozip.zip",
                                           "infozip_stored.zip", "infozip_stream.zip", "infozip_zip64.zip",
                                           "python_zip64.zip", "python_zip64_stream.zip"),
                         [](const auto& info) {
                           // gtest allows no dot in a test name, so "infozip_zip64.zip" becomes
                           // "infozip_zip64".
                           std::string n = info.param;
                           return n.substr(0, n.find('.'));
                         });

}  // namespace
