// What the listing of an archive may hold: folder names ending in '/', an entry count the
// central directory really holds, and entries that share no bytes.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/windows.h"
#include "temp_profile.h"
#include "zip_builder.h"
#include "zip_fixtures.h"

namespace {

using zip_test::BuildArchive;
using zip_test::BuiltEntry;
using zip_test::OpenArchive;

// The high byte of versionMadeBy names the host: 3 is Unix, 0 is DOS. A Unix host keeps the file
// mode in the upper 16 bits of the external attributes, so the default 0x81A4 is a regular file
// with mode 0644. Method 8 is deflate.
BuiltEntry Entry(const std::string& name, const std::string& data, WORD madeBy = 0x031E, DWORD external = 0x81A40000u) {
  BuiltEntry e;
  e.name = name;
  e.data = data;
  e.method = 8;
  e.versionMadeBy = madeBy;
  e.externalAttributes = external;
  return e;
}

// Offsets of the central directory records ("PK\1\2").
std::vector<size_t> CentralRecords(const std::vector<BYTE>& bytes) {
  std::vector<size_t> at;
  // Adding 4 to i, not subtracting it from the size, keeps the unsigned bound from wrapping on
  // input shorter than a signature.
  for (size_t i = 0; i + 4 <= bytes.size(); ++i)
    if (bytes[i] == 'P' && bytes[i + 1] == 'K' && bytes[i + 2] == 1 && bytes[i + 3] == 2) at.push_back(i);
  return at;
}

// The trailing '/' alone must be enough: the first two cases carry no attribute that marks a
// folder. A trailing backslash must not count as one.
TEST(ZipListing, NamesEndingInASlashAreFoldersWhateverTheirAttributes) {
  struct Case {
    const char* what;
    BuiltEntry entry;
    bool folder;
  } cases[] = {
      {"jar: DOS host, no attributes", Entry("KR/", "", 0x0014, 0), true},
      {"mode 0 from a Unix host", Entry("EMPTYDIR/", "", 0x031E, 0), true},
      {"Unix folder mode", Entry("dir/", "", 0x031E, 0x41ED0000u), true},
      {"a file", Entry("KR/a.txt", "a", 0x0014, 0), false},
      {"backslash is no folder mark", Entry("KR\\", "x", 0x0014, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenArchive zip(BuildArchive({c.entry}));
    ZipEntry e;
    ASSERT_EQ(GetEntry(zip.get(), 0, &e), ZIPRES_OK);
    EXPECT_EQ((e.fileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, c.folder) << e.fileAttributes;
  }
  // Extraction has to follow the same rule. Taken for a file, this entry without data would fail
  // as empty entries do, and no folder would appear.
  testing_support::TempProfile profile;
  OpenArchive zip(BuildArchive({Entry("EMPTYDIR/", "", 0x031E, 0)}));
  SetBaseDirectory(zip.get(), u"\\NAND Flash");
  EXPECT_EQ(ExtractToFile(zip.get(), 0, u"EMPTYDIR/"), ZIPRES_OK);
  EXPECT_TRUE(std::filesystem::is_directory(profile.host("NAND Flash/EMPTYDIR")));
}

// The archive has two records. A count of 1 is covered by them and still opens; 3 and 65535
// promise records that are not there, so opening must return null.
TEST(ZipListing, AnEntryCountTheCentralDirectoryDoesNotHoldIsNoArchive) {
  std::vector<BYTE> bytes = BuildArchive({Entry("a.txt", "aaaa"), Entry("b.txt", "bbbb")});
  // The end record is the last thing in the built archive, so its start is found by counting back
  // from the end.
  const size_t end = bytes.size() - zip_test::kEndRecordSize;
  struct Case {
    WORD count;
    bool opens;
  } cases[] = {{2, true}, {1, true}, {3, false}, {65535, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<BYTE> patched = bytes;
    // The end record stores the count twice, for this disk and for the whole archive. Both are
    // changed so that they still agree with each other.
    zip_test::PutWord(patched, end + 8, c.count);
    zip_test::PutWord(patched, end + 10, c.count);
    ZipReader* reader = OpenFromMemory(patched.data(), static_cast<LONG>(patched.size()));
    EXPECT_EQ(reader != nullptr, c.opens);
    if (reader) Close(reader);
  }
}

TEST(ZipListing, EntriesThatShareDataAreFound) {
  std::vector<BYTE> bytes = BuildArchive({Entry("a.txt", std::string(5000, 'a')), Entry("b.txt", std::string(5000, 'b')),
                                          Entry("c.txt", std::string(5000, 'a'))});
  {
    OpenArchive zip(bytes);
    // Neither start value is a valid answer here, so the checks show that a search without a
    // finding sets both to -1.
    LONG first = 7, second = 7;
    EXPECT_EQ(FindOverlappingEntries(zip.get(), &first, &second), ZIPRES_OK);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(second, -1);
  }
  // The third record (same data, so the same CRC-32 and sizes) names the first entry's local
  // header: the same stream twice.
  std::vector<size_t> records = CentralRecords(bytes);
  // The scan looks at every byte, so a chance signature inside packed data would shift the indices
  // used below; this stops the test first.
  ASSERT_EQ(records.size(), 3u);
  // Offset 42 of a central record holds the position of its local header, and the first entry's
  // header is at 0. OpenArchive copies the bytes, so the patch has to come before the reader is
  // opened.
  zip_test::PutLong(bytes, records[2] + 42, 0);
  OpenArchive zip(bytes);
  LONG first = -1, second = -1;
  EXPECT_EQ(FindOverlappingEntries(zip.get(), &first, &second), ZIPRES_BAD_ENTRY);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 2);
  EXPECT_EQ(FindOverlappingEntries(nullptr, &first, &second), ZIPRES_BAD_ARGUMENT);
  // A record whose local header disagrees with it is named alone.
  zip_test::PutLong(bytes, records[1] + 42, 0);
  OpenArchive disagreeing(bytes);
  EXPECT_EQ(FindOverlappingEntries(disagreeing.get(), &first, &second), ZIPRES_BAD_ENTRY);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, -1);
}

}  // namespace
