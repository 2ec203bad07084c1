// Opening archives, entry counts and argument checks.
#include <gtest/gtest.h>

#include "zip_builder.h"
#include "zip_fixtures.h"

namespace {

using zip_test::OpenArchive;
using zip_test::ReadArchive;

// Probes the edges of the zip reader: which buffers open at all, what the entry index -1 returns,
// and which arguments the calls turn away. python_mixed.zip is the good archive, taken as raw
// bytes where the buffer itself is spoiled and through OpenArchive where a working reader is
// needed. The tests share no state.
TEST(ZipOpen, RefusesWhatIsNotAnArchive) {
  std::vector<BYTE> noEndRecord = ReadArchive("python_mixed.zip");
  noEndRecord.resize(noEndRecord.size() - zip_test::kEndRecordSize);
  std::vector<BYTE> garbage(4096, 0x5A);
  std::vector<BYTE> valid = ReadArchive("python_mixed.zip");
  EXPECT_EQ(OpenFromMemory(nullptr, 100), nullptr);
  EXPECT_EQ(OpenFromMemory(valid.data(), 0), nullptr);
  EXPECT_EQ(OpenFromMemory(valid.data(), -5), nullptr);
  EXPECT_EQ(OpenFromMemory(garbage.data(), static_cast<LONG>(garbage.size())), nullptr);
  EXPECT_EQ(OpenFromMemory(noEndRecord.data(), static_cast<LONG>(noEndRecord.size())), nullptr);
  // The archive must start at the buffer's first byte and end at its last.
  EXPECT_EQ(OpenFromMemory(valid.data(), static_cast<LONG>(valid.size()) - 10), nullptr);
}

TEST(ZipOpen, CountRecordAndIndexBounds) {
  OpenArchive zip("python_mixed.zip");
  ASSERT_NE(zip.get(), nullptr);
  ZipEntry e;
  // The 0x7F fill makes sure that the zeros checked below were written by GetEntry and were not in
  // memory already.
  memset(&e, 0x7F, sizeof e);
  // Index -1 asks about the archive as a whole: entryIndex then carries the number of entries, and
  // the path, sizes, attributes and time read as zero.
  ASSERT_EQ(GetEntry(zip.get(), -1, &e), ZIPRES_OK);
  EXPECT_EQ(e.entryIndex, 13);
  EXPECT_EQ(e.path[0], 0);
  EXPECT_EQ(e.unpackedSize, 0u);
  EXPECT_EQ(e.packedSize, 0u);
  EXPECT_EQ(e.fileAttributes, 0u);
  EXPECT_EQ(e.lastWriteTime.dwLowDateTime | e.lastWriteTime.dwHighDateTime, 0u);

  BYTE buf[16];
  // With 13 entries the valid indexes are 0 to 12, so 13 is the first past the end and -2 the
  // first below the special -1.
  EXPECT_EQ(GetEntry(zip.get(), -2, &e), ZIPRES_BAD_ARGUMENT);
  EXPECT_EQ(GetEntry(zip.get(), 13, &e), ZIPRES_BAD_ARGUMENT);
  // Extraction has no use for the count index, so -1 is refused here just as 13 is.
  EXPECT_EQ(ExtractToMemory(zip.get(), -1, buf, sizeof buf), ZIPRES_BAD_ARGUMENT);
  EXPECT_EQ(ExtractToMemory(zip.get(), 13, buf, sizeof buf), ZIPRES_BAD_ARGUMENT);
  EXPECT_EQ(ExtractToFile(zip.get(), -1, u"x"), ZIPRES_BAD_ARGUMENT);
  EXPECT_EQ(ExtractToFile(zip.get(), 13, u"x"), ZIPRES_BAD_ARGUMENT);
}

TEST(ZipOpen, NullReaderIsABadArgument) {
  ZipEntry e;
  memset(&e, 0x7F, sizeof e);
  EXPECT_EQ(GetEntry(nullptr, -1, &e), ZIPRES_BAD_ARGUMENT);
  // Even then the record reads as an empty archive's count.
  EXPECT_EQ(e.entryIndex, 0);
  EXPECT_EQ(e.path[0], 0);
  EXPECT_EQ(e.unpackedSize, 0u);
  BYTE buf[4];
  LONG index = 3;
  EXPECT_EQ(FindEntry(nullptr, u"a", 1, &index, &e), ZIPRES_BAD_ARGUMENT);
  EXPECT_EQ(ExtractToMemory(nullptr, 0, buf, sizeof buf), ZIPRES_BAD_ARGUMENT);
  EXPECT_EQ(ExtractToFile(nullptr, 0, u"a"), ZIPRES_BAD_ARGUMENT);
  EXPECT_EQ(SetBaseDirectory(nullptr, u"\\"), ZIPRES_BAD_ARGUMENT);
  EXPECT_EQ(Close(nullptr), ZIPRES_BAD_ARGUMENT);
}

TEST(ZipOpen, BaseDirectoryTooLongIsRefused) {
  OpenArchive zip("python_mixed.zip");
  // The path, the added '\' and the closing null must fit in MAX_PATH: with the usual 260 that is
  // 258 + 1 + 1.
  std::u16string longest(MAX_PATH - 2, u'a');
  EXPECT_EQ(SetBaseDirectory(zip.get(), longest.c_str()), ZIPRES_OK);  // room for the '\'
  longest += u'b';
  EXPECT_EQ(SetBaseDirectory(zip.get(), longest.c_str()), ZIPRES_BAD_ARGUMENT);
  EXPECT_EQ(SetBaseDirectory(zip.get(), nullptr), ZIPRES_BAD_ARGUMENT);
}

}  // namespace
