// Hand-made archives for what no tool writes: broken headers, unknown methods, wrong
// CRC-32s, and the traditional encryption with the empty password.
#include <gtest/gtest.h>

#include <functional>

#include "platform/windows.h"
#include "temp_profile.h"
#include "zip_builder.h"
#include "zip_fixtures.h"

namespace {

using zip_test::BuildArchive;
using zip_test::BuiltEntry;
using zip_test::OpenArchive;

const std::string kText = zip_test::NumberedLines("line", 3000);

BuiltEntry Entry(WORD method) {
  BuiltEntry e;
  e.name = "data.txt";
  e.data = kText;
  e.method = method;
  return e;
}

TEST(ZipBroken, HeaderAndMethodFaults) {
  using Patch = std::function<void(std::vector<BYTE>&)>;
  struct Case {
    const char* what;
    BuiltEntry entry;
    Patch patch;
    DWORD getEntry;
  } cases[] = {
      {"sound", Entry(8), [](std::vector<BYTE>&) {}, ZIPRES_OK},
      {"bad local signature", Entry(8), [](std::vector<BYTE>& b) { b[zip_test::kLocalSignature] = 'Q'; },
       ZIPRES_BAD_ENTRY},
      {"local method differs", Entry(8), [](std::vector<BYTE>& b) { zip_test::PutWord(b, zip_test::kLocalMethod, 0); },
       ZIPRES_BAD_ENTRY},
      {"bzip2 method", Entry(12), [](std::vector<BYTE>&) {}, ZIPRES_BAD_ENTRY},
      {"unknown method", Entry(99), [](std::vector<BYTE>&) {}, ZIPRES_BAD_ENTRY},
      {"extra field past the end", Entry(8),
       [](std::vector<BYTE>& b) { zip_test::PutWord(b, zip_test::kLocalExtraLength, 0xFFFF); }, ZIPRES_READ_FAILED},
  };
  for (Case& c : cases) {
    std::vector<BYTE> bytes = BuildArchive({c.entry});
    c.patch(bytes);
    OpenArchive zip(bytes);
    ASSERT_NE(zip.get(), nullptr) << c.what;
    ZipEntry e;
    EXPECT_EQ(GetEntry(zip.get(), 0, &e), c.getEntry) << c.what;
    std::string out(kText.size(), '\0');
    DWORD extracted = ExtractToMemory(zip.get(), 0, out.data(), static_cast<DWORD>(out.size()));
    if (c.getEntry == ZIPRES_OK) {
      EXPECT_EQ(extracted, ZIPRES_OK) << c.what;
      EXPECT_EQ(out, kText) << c.what;
    } else if (c.getEntry == ZIPRES_BAD_ENTRY) {
      // Data behind a bad header, or in a method the reader does not know, is never delivered.
      EXPECT_EQ(extracted, ZIPRES_INFLATE_FAILED) << c.what;
    }
  }
}

TEST(ZipBroken, MissingEndRecord) {
  std::vector<BYTE> bytes = BuildArchive({Entry(8)});
  bytes.resize(bytes.size() - zip_test::kEndRecordSize);
  EXPECT_EQ(OpenFromMemory(bytes.data(), static_cast<LONG>(bytes.size())), nullptr);
  ZipEntry e;
  EXPECT_EQ(FindZipEntryInBuffer(bytes.data(), static_cast<LONG>(bytes.size()), u"data.txt", &e, nullptr), 0);
}

// A CRC-32 that does not match the data fails the extraction (instead of reporting
// success for data that is not what was stored).
// An end record that claims more entries than the central directory holds is not an
// archive: otherwise every call on a claimed entry walks the directory again (65535 claimed
// entries kept the updater busy for minutes).
TEST(ZipBroken, EndRecordClaimingMoreEntriesThanTheDirectoryHoldsIsRefused) {
  BuiltEntry second = Entry(0);
  second.name = "second.txt";
  for (WORD claimed : {WORD{3}, WORD{50}, WORD{0xFFFF}}) {
    std::vector<BYTE> bytes = BuildArchive({Entry(8), second});
    size_t end = bytes.size() - zip_test::kEndRecordSize;
    zip_test::PutWord(bytes, end + 8, claimed);   // entries on this disk
    zip_test::PutWord(bytes, end + 10, claimed);  // entries in all
    OpenArchive zip(bytes);
    EXPECT_EQ(zip.get(), nullptr) << claimed;
  }
  OpenArchive sound(BuildArchive({Entry(8), second}));
  ASSERT_NE(sound.get(), nullptr);
  ZipEntry e;
  ASSERT_EQ(GetEntry(sound.get(), -1, &e), ZIPRES_OK);
  EXPECT_EQ(e.entryIndex, 2);
}

TEST(ZipBroken, CrcMismatchFailsBothExtractions) {
  for (WORD method : {WORD{0}, WORD{8}}) {
    BuiltEntry entry = Entry(method);
    entry.crc = 0x12345678;
    OpenArchive zip(BuildArchive({entry}));
    ZipEntry e;
    ASSERT_EQ(GetEntry(zip.get(), 0, &e), ZIPRES_OK);
    std::vector<DWORD> results;
    zip.ExtractChunked(0, ZIP_TRANSFER_CHUNK, &results);
    EXPECT_EQ(results.back(), ZIPRES_INFLATE_FAILED) << method;
    EXPECT_EQ(std::count(results.begin(), results.end(), ZIPRES_MORE_DATA),
              static_cast<long>(results.size()) - 1);

    testing_support::TempProfile profile;
    EXPECT_EQ(ExtractToFile(zip.get(), 0, u"\\NAND Flash\\crc.txt"), ZIPRES_INFLATE_FAILED) << method;
  }
}

TEST(ZipEncrypted, EmptyPasswordEntriesReadBack) {
  struct Case {
    WORD method;
    bool descriptor;
  } cases[] = {{0, false}, {8, false}, {8, true}, {0, true}};
  for (const Case& c : cases) {
    BuiltEntry entry = Entry(c.method);
    entry.encrypted = true;
    entry.dataDescriptor = c.descriptor;
    OpenArchive zip(BuildArchive({entry}));
    ZipEntry e;
    ASSERT_EQ(GetEntry(zip.get(), 0, &e), ZIPRES_OK);
    std::vector<DWORD> results;
    EXPECT_EQ(zip.ExtractChunked(0, ZIP_TRANSFER_CHUNK, &results), kText) << c.method << c.descriptor;
    EXPECT_EQ(results.back(), ZIPRES_OK);
    EXPECT_EQ(results.size(), kText.size() / ZIP_TRANSFER_CHUNK + 1);

    testing_support::TempProfile profile;
    ASSERT_EQ(ExtractToFile(zip.get(), 0, u"\\NAND Flash\\plain.txt"), ZIPRES_OK);
    EXPECT_EQ(profile.read("NAND Flash/plain.txt"), kText);
  }
}

TEST(ZipEncrypted, WrongCheckByteIsABadPassword) {
  for (bool descriptor : {false, true}) {
    BuiltEntry entry = Entry(8);
    entry.encrypted = true;
    entry.wrongCheckByte = true;
    entry.dataDescriptor = descriptor;
    OpenArchive zip(BuildArchive({entry}));
    BYTE buf[64];
    EXPECT_EQ(ExtractToMemory(zip.get(), 0, buf, sizeof buf), ZIPRES_BAD_PASSWORD) << descriptor;
    testing_support::TempProfile profile;
    EXPECT_EQ(ExtractToFile(zip.get(), 0, u"\\NAND Flash\\p.txt"), ZIPRES_BAD_PASSWORD) << descriptor;
  }
}

TEST(ZipEncrypted, CorruptCipherTextFails) {
  BuiltEntry entry = Entry(8);
  entry.encrypted = true;
  std::vector<BYTE> bytes = BuildArchive({entry});
  // Flip bytes in the middle of the encrypted deflate stream.
  for (size_t i = 200; i < 260; ++i) bytes[i] ^= 0xA5;
  OpenArchive zip(bytes);
  std::vector<DWORD> results;
  zip.ExtractChunked(0, ZIP_TRANSFER_CHUNK, &results);
  EXPECT_EQ(results.back(), ZIPRES_INFLATE_FAILED);
}

}  // namespace
