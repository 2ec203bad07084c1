// Archives whose central directory gives sizes and offsets only in ZIP64 fields (as forced
// by some writers) read back byte for byte; ZIP64 fields that lie are refused, and a
// refused entry is named by its stored name.
#include <gtest/gtest.h>

#include <functional>

#include "temp_profile.h"
#include "zip_builder.h"
#include "zip_fixtures.h"

namespace {

using zip_test::BuildArchive;
using zip_test::BuiltEntry;
using zip_test::OpenArchive;

const std::string kText = zip_test::NumberedLines("zip64 line", 2500);

BuiltEntry Zip64Entry(const std::string& name, WORD method, bool descriptor) {
  BuiltEntry e;
  e.name = name;
  // The name at the end makes the data of each entry different, so bytes read from the wrong entry
  // would not compare equal.
  e.data = kText + name;
  e.method = method;
  e.dataDescriptor = descriptor;
  e.zip64 = true;
  return e;
}

// Returns the reason ExplainEntry gives, which is empty for an entry that can be read, and stores
// the displayed name when the caller asks for it. The result code is not passed on.
std::string Why(ZipReader* reader, LONG index, std::string* name = nullptr) {
  WCHAR shown[MAX_PATH], why[MAX_PATH];
  ExplainEntry(reader, index, shown, MAX_PATH, why, MAX_PATH);
  if (name) *name = zip_test::Utf8(shown);
  return zip_test::Utf8(why);
}

TEST(Zip64, ForcedZip64EntriesReadBackByteForByte) {
  BuiltEntry stamped = Zip64Entry("stamped.txt", 8, false);
  // The length is given because the bytes contain zeros, at which a plain literal would end.
  stamped.centralExtra = std::string("UT\x05\x00\x01\x00\xf1\x53\x5f", 9);  // after the ZIP64 field
  BuiltEntry plain;
  plain.name = "plain.txt";
  plain.data = "no zip64 here\n";
  // The entries cover stored and deflated data, each with and without a data descriptor. The last
  // one keeps ordinary 32-bit fields in an archive that ends with ZIP64 records, so both kinds
  // must work side by side.
  std::vector<BuiltEntry> entries = {Zip64Entry("stored.txt", 0, false), Zip64Entry("deflated.txt", 8, false),
                                     Zip64Entry("stream/stored.bin", 0, true),
                                     Zip64Entry("stream/deflated.bin", 8, true), stamped, plain};
  OpenArchive zip(BuildArchive(entries));
  ASSERT_NE(zip.get(), nullptr);
  ASSERT_EQ(zip.Count(), static_cast<LONG>(entries.size()));
  LONG first = -2, second = -2;
  EXPECT_EQ(FindOverlappingEntries(zip.get(), &first, &second), ZIPRES_OK);
  // One profile serves the whole loop, and each entry is extracted over the same out.bin. The 14
  // bytes of plain.txt come last, so a file that was not shortened would fail the comparison.
  testing_support::TempProfile profile;
  for (LONG i = 0; i < zip.Count(); ++i) {
    const BuiltEntry& built = entries[static_cast<size_t>(i)];
    SCOPED_TRACE(built.name);
    ZipEntry e;
    ASSERT_EQ(GetEntry(zip.get(), i, &e), ZIPRES_OK) << Why(zip.get(), i);
    EXPECT_EQ(zip_test::Utf8(e.path), built.name);
    EXPECT_EQ(e.unpackedSize, built.data.size());
    std::vector<DWORD> results;
    EXPECT_EQ(zip.ExtractChunked(i, ZIP_TRANSFER_CHUNK, &results), built.data);
    EXPECT_EQ(results.back(), ZIPRES_OK);
    ASSERT_EQ(ExtractToFile(zip.get(), i, u"\\NAND Flash\\out.bin"), ZIPRES_OK);
    EXPECT_EQ(profile.read("NAND Flash/out.bin"), built.data);
  }
}

TEST(Zip64, LyingZip64FieldsAreRefused) {
  struct Case {
    const char* what;
    // Changes the description of a sound deflated ZIP64 entry before the archive is built, so each
    // case differs from a readable archive only in its lie.
    std::function<void(BuiltEntry&)> lie;
    DWORD getEntry;
    const char* why;      // ExplainEntry's reason when GetEntry fails
    DWORD extraction;     // ExtractToMemory's last result
  };
  // zip64Values keeps the first values in the order uncompressed size, packed size, offset, so 2
  // leaves the offset unresolved. Where a case writes its own broken field, -1 keeps the builder
  // from adding a good one. The offset 2^32 has zero as its low 32 bits, which is where the only
  // entry really starts, so cutting it to 32 bits would accept it. In the descriptor cases the
  // local header holds zero sizes that contradict nothing, so GetEntry succeeds and only the
  // extraction fails.
  const Case cases[] = {
      {"no values in the ZIP64 field", [](BuiltEntry& e) { e.zip64Values = 0; }, ZIPRES_BAD_ENTRY,
       "marked as ZIP64 (0xFFFFFFFF) and its ZIP64 field does not hold it", ZIPRES_INFLATE_FAILED},
      {"no ZIP64 field", [](BuiltEntry& e) { e.zip64Values = -1; }, ZIPRES_BAD_ENTRY,
       "its ZIP64 field does not hold it", ZIPRES_INFLATE_FAILED},
      {"ZIP64 field cut short",
       [](BuiltEntry& e) { e.zip64Values = -1; e.centralExtra = std::string("\x01\x00\x10\x00\x01\x02\x03\x04", 8); },
       ZIPRES_BAD_ENTRY, "its ZIP64 field does not hold it", ZIPRES_INFLATE_FAILED},
      {"only the uncompressed size", [](BuiltEntry& e) { e.zip64Values = 1; }, ZIPRES_BAD_ENTRY,
       "its ZIP64 field does not hold it", ZIPRES_INFLATE_FAILED},
      {"sizes but no offset", [](BuiltEntry& e) { e.zip64Values = 2; }, ZIPRES_BAD_ENTRY,
       "its local header is missing or disagrees", ZIPRES_INFLATE_FAILED},
      {"offset into the data", [](BuiltEntry& e) { e.zip64Offset = 40; }, ZIPRES_BAD_ENTRY,
       "its local header is missing or disagrees", ZIPRES_INFLATE_FAILED},
      {"offset past the archive", [](BuiltEntry& e) { e.zip64Offset = uint64_t{1} << 40; }, ZIPRES_BAD_ENTRY,
       "its local header is missing or disagrees", ZIPRES_INFLATE_FAILED},
      {"offset 2^32 (the real one in 32 bits)", [](BuiltEntry& e) { e.zip64Offset = uint64_t{1} << 32; }, ZIPRES_BAD_ENTRY,
       "its local header is missing or disagrees", ZIPRES_INFLATE_FAILED},
      {"offset in the ZIP64 field and an unmarked one in the record",
       [](BuiltEntry& e) { e.centralOffset = 7; }, ZIPRES_BAD_ENTRY, "its local header is missing or disagrees",
       ZIPRES_INFLATE_FAILED},
      {"5 GiB uncompressed", [](BuiltEntry& e) { e.zip64Unpacked = uint64_t{5} << 30; }, ZIPRES_BAD_ENTRY,
       "its sizes (5368709120 bytes, ", ZIPRES_INFLATE_FAILED},
      {"uncompressed size against the local header", [](BuiltEntry& e) { e.zip64Unpacked = e.data.size() + 1; },
       ZIPRES_BAD_ENTRY, "its local header is missing or disagrees", ZIPRES_INFLATE_FAILED},
      {"packed size short of the data (descriptor)",
       [](BuiltEntry& e) { e.dataDescriptor = true; e.zip64Packed = 100; }, ZIPRES_OK, "", ZIPRES_INFLATE_FAILED},
      {"uncompressed size too small (descriptor)",
       [](BuiltEntry& e) { e.dataDescriptor = true; e.zip64Unpacked = e.data.size() - 1; }, ZIPRES_OK, "",
       ZIPRES_INFLATE_FAILED},
      {"uncompressed size too large (descriptor)",
       [](BuiltEntry& e) { e.dataDescriptor = true; e.zip64Unpacked = e.data.size() + 1; }, ZIPRES_OK, "",
       ZIPRES_INFLATE_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BuiltEntry entry = Zip64Entry("data.txt", 8, false);
    c.lie(entry);
    OpenArchive zip(BuildArchive({entry}));
    ASSERT_NE(zip.get(), nullptr);
    ZipEntry e;
    EXPECT_EQ(GetEntry(zip.get(), 0, &e), c.getEntry);
    std::string name;
    // The name must come out even when GetEntry refuses the entry, so that a log can say which one
    // it was.
    std::string why = Why(zip.get(), 0, &name);
    EXPECT_EQ(name, "data.txt");
    if (c.getEntry == ZIPRES_OK)
      EXPECT_EQ(why, "");
    else
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
    std::vector<DWORD> results;
    // Extraction is tried on refused entries too: it has to fail by itself, not rely on the caller
    // having asked GetEntry first. Only the last result counts, as chunks delivered before the
    // fault is met may report more data.
    zip.ExtractChunked(0, ZIP_TRANSFER_CHUNK, &results);
    EXPECT_EQ(results.back(), c.extraction);
  }
}

TEST(Zip64, EntriesSharingBytesThroughTheirZip64OffsetsOverlap) {
  BuiltEntry a = Zip64Entry("a.txt", 8, true), b = Zip64Entry("b.txt", 8, true);
  // With the same data both entries have the same packed size, so once the offset below is changed
  // they claim exactly the same bytes.
  b.data = a.data;
  b.zip64Offset = 0;  // a's local header
  OpenArchive zip(BuildArchive({a, b}));
  // No entry has index -2, so the 0 and 1 expected below must have been written by the call.
  LONG first = -2, second = -2;
  EXPECT_EQ(FindOverlappingEntries(zip.get(), &first, &second), ZIPRES_BAD_ENTRY);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST(ZipExplain, RefusedEntryIsNamedByItsStoredName) {
  struct Case {
    std::string stored;
    WORD method;
    std::string shown;
    std::string why;
  };
  // The builder stores the data unchanged for the unknown methods, so the method number is the
  // only fault. In the name with \xff, the \xc3 would start a two-byte character but "(" cannot
  // continue it, so both bytes are escaped one by one. \xc2\x85 is valid UTF-8 but a control
  // character, and is escaped as well.
  const Case cases[] = {
      {"FLASH DATA/NK.NB0", 9, "FLASH DATA/NK.NB0", "its method 9 is neither stored (0) nor deflated (8)"},
      {"지도/서울.dat", 12, "지도/서울.dat", "its method 12 is neither"},
      {"line\nbreak\t.txt", 99, "line\\x0Abreak\\x09.txt", "its method 99"},
      {"bad\xff\xc3(utf8", 9, "bad\\xFF\\xC3(utf8", "its method 9"},
      {"del\x7f\xc2\x85.txt", 9, "del\\x7F\\xC2\\x85.txt", "its method 9"},
      {"sound.txt", 8, "sound.txt", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    // A sound entry in front makes sure that the name and reason belong to the index asked for and
    // not simply to the first entry.
    BuiltEntry first;
    first.name = "first.txt";
    first.data = "first\n";
    BuiltEntry entry;
    entry.name = c.stored;
    entry.data = kText;
    entry.method = c.method;
    OpenArchive zip(BuildArchive({first, entry}));
    std::string name;
    std::string why = Why(zip.get(), 1, &name);
    if (c.why.empty())
      EXPECT_EQ(why, "");
    else
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_EQ(name, c.shown);
  }
}

TEST(ZipExplain, LongNamesAreCutToFit) {
  BuiltEntry entry;
  entry.name = std::string(600, 'n');
  entry.data = kText;
  entry.method = 9;
  OpenArchive zip(BuildArchive({entry}));
  // The two buffers are cut differently. The name gets 36 characters, three dots and the
  // terminator, 40 in all; the reason just stops after 19 characters without dots.
  WCHAR shown[40], why[20];
  EXPECT_EQ(ExplainEntry(zip.get(), 0, shown, 40, why, 20), ZIPRES_BAD_ENTRY);
  EXPECT_EQ(zip_test::Utf8(shown), std::string(36, 'n') + "...");
  EXPECT_EQ(zip_test::Utf8(why), "its method 9 is nei");
  // Index 1 is one past the only entry. After the bad arguments the name buffer is empty, so a
  // caller does not show the name left from the call before.
  EXPECT_EQ(ExplainEntry(zip.get(), 1, shown, 40, why, 20), ZIPRES_BAD_ARGUMENT);
  EXPECT_EQ(ExplainEntry(nullptr, 0, shown, 40, why, 20), ZIPRES_BAD_ARGUMENT);
  EXPECT_EQ(shown[0], 0);
}

}  // namespace
