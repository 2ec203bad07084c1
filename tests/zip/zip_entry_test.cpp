// Entry records: names, attributes, sizes, times, the cache, and finding by name.
#include <gtest/gtest.h>

#include "entry_name.h"
#include "entry_times.h"
#include "zip_fixtures.h"

namespace {

using zip_test::OpenArchive;
using zip_test::UnixSeconds;
using zip_test::Utf16;
using zip_test::Utf8;

// This is 04:45:30 UTC.
constexpr int64_t kDosTimeInKst = 1623732330;  // 2021-06-15 13:45:30 at UTC+9
constexpr int64_t kStampTime = 1600000000;

class ZipEntryRecord : public ::testing::Test {
 protected:
  // DOS times carry no time zone and are converted as local time. Holding the zone for the length
  // of each test keeps the expected seconds independent of the machine.
  zip_test::ScopedTimeZone zone_{zip_test::kKoreanTime};
};

TEST_F(ZipEntryRecord, FieldsOfToolWrittenEntries) {
  // The attributes are the Windows bits: 0x01 read-only, 0x02 hidden, 0x04 system, 0x10 directory,
  // 0x20 archive. Unix mode 0444 has no write permission and so gives 0x20 + 0x01 = 0x21, while a
  // Unix directory gives 0x30 and a DOS one keeps its plain 0x10.
  struct Case {
    const char* name;
    DWORD attributes;
    DWORD unpacked;
  } cases[] = {
      {"stored.txt", 0x20, 104},
      {"big/deflated40000.bin", 0x20, 40000},
      {"big/exact32768.bin", 0x20, 32768},
      {"empty.dat", 0x20, 0},
      {"readonly.txt", 0x21, 10},    // Unix mode 0100444
      {"unixdir/", 0x30, 0},         // Unix directory
      {"dos/attrs.txt", 0x23, 21},   // DOS bits as stored
      {"dos/system.sys", 0x24, 11},
      {"dos/folder/", 0x10, 0},
      {"한글/파일.txt", 0x20, 14},
  };
  OpenArchive zip("python_mixed.zip");
  ASSERT_NE(zip.get(), nullptr);
  for (const Case& c : cases) {
    LONG index = zip.IndexOf(c.name);
    // A missing name has to stop the test here, because GetEntry accepts -1 as a request for the
    // entry count and would succeed.
    ASSERT_GE(index, 0) << c.name;
    ZipEntry e;
    ASSERT_EQ(GetEntry(zip.get(), index, &e), ZIPRES_OK) << c.name;
    EXPECT_EQ(e.entryIndex, index);
    EXPECT_EQ(Utf8(e.path), c.name);
    EXPECT_EQ(e.fileAttributes, c.attributes) << c.name;
    EXPECT_EQ(e.unpackedSize, c.unpacked) << c.name;
    // The DOS field holds a single time, which fills all three when no extra field gives a better
    // one.
    EXPECT_EQ(UnixSeconds(e.lastWriteTime), kDosTimeInKst) << c.name;
    EXPECT_EQ(UnixSeconds(e.creationTime), kDosTimeInKst) << c.name;
    EXPECT_EQ(UnixSeconds(e.lastAccessTime), kDosTimeInKst) << c.name;
  }
  ZipEntry stored;
  GetEntry(zip.get(), zip.IndexOf("big/stored40000.bin"), &stored);
  EXPECT_EQ(stored.packedSize, stored.unpackedSize);
  ZipEntry deflated;
  GetEntry(zip.get(), zip.IndexOf("big/deflated40000.bin"), &deflated);
  EXPECT_LT(deflated.packedSize, deflated.unpackedSize);
}

TEST_F(ZipEntryRecord, ExtendedTimestampSetsOnlyWhatItCarries) {
  OpenArchive zip("python_mixed.zip");
  ZipEntry e;
  ASSERT_EQ(GetEntry(zip.get(), zip.IndexOf("stamped.txt"), &e), ZIPRES_OK);
  // A FILETIME counts 100 ns steps from 1601, and 116444736000000000 of them lead up to 1970. The
  // sum is 132444736000000000, with no zone shift because the extended timestamp is in UTC.
  uint64_t ticks = (static_cast<uint64_t>(e.lastWriteTime.dwHighDateTime) << 32) | e.lastWriteTime.dwLowDateTime;
  EXPECT_EQ(ticks, static_cast<uint64_t>(kStampTime) * 10000000 + 116444736000000000ull);
  EXPECT_EQ(UnixSeconds(e.creationTime), kDosTimeInKst);
  EXPECT_EQ(UnixSeconds(e.lastAccessTime), kDosTimeInKst);
}

TEST_F(ZipEntryRecord, InvalidDosDateLeavesTimesZero) {
  ZipEntry e = {};
  // A value other than zero beforehand shows that the invalid date really clears the time.
  e.lastWriteTime = {1, 1};
  SetDosTimes(0, &e);  // month 0, day 0
  EXPECT_EQ(e.lastWriteTime.dwLowDateTime | e.lastWriteTime.dwHighDateTime, 0u);
  // The date is years since 1980, month and day in the upper word; the time is hours, minutes and
  // two-second units in the lower one, so 29 stands for 58 seconds.
  SetDosTimes((((2021 - 1980) << 9 | 6 << 5 | 15) << 16) | (23 << 11 | 59 << 5 | 29), &e);
  EXPECT_EQ(UnixSeconds(e.lastWriteTime), 1623769198);  // 23:59:58 at UTC+9
}

// The extended timestamp block walk over hand-written extra fields.
TEST(ZipExtendedTimestamp, BlockWalk) {
  auto le32 = [](uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  const std::string t1 = le32(1000), t2 = le32(2000), t3 = le32(3000);
  // An unrelated block of 4 header bytes and 11 data bytes, which the walk has to step over by its
  // length.
  const std::string ux = std::string("ux\x0b\x00", 4) + std::string(11, '\x01');
  // The flag byte says which times follow: 1 write, 2 access, 4 creation, in that order. With
  // flags 6 the first time is therefore the access time. The block length is 1 + 4 for each time,
  // so three times give 0x0d. Where the data ends early, the times that are complete still count:
  // with flags 3 and two bytes of the second time, only the write time changes.
  struct Case {
    const char* what;
    std::string extra;
    int64_t write, access, creation;  // -1: unchanged
  } cases[] = {
      {"write only", std::string("UT\x05\x00\x01", 5) + t1, 1000, -1, -1},
      {"all three", std::string("UT\x0d\x00\x07", 5) + t1 + t2 + t3, 1000, 2000, 3000},
      {"access and creation", std::string("UT\x09\x00\x06", 5) + t2 + t3, -1, 2000, 3000},
      {"after another block", ux + std::string("UT\x05\x00\x01", 5) + t1, 1000, -1, -1},
      {"second time cut off", std::string("UT\x09\x00\x03", 5) + t1 + "\x01\x02", 1000, -1, -1},
      {"first time cut off", std::string("UT\x05\x00\x01\x01\x02\x03", 8), -1, -1, -1},
      {"header only at the end", ux + std::string("UT\x05\x00", 4), -1, -1, -1},
      {"too short", std::string("UT\x01\x00", 4), -1, -1, -1},
      {"no UT block", ux, -1, -1, -1},
      {"only the first UT counts",
       std::string("UT\x05\x00\x01", 5) + t1 + std::string("UT\x05\x00\x01", 5) + t2, 1000, -1, -1},
  };
  // A recognisable time other than zero, so that a field cleared by mistake does not pass as
  // unchanged.
  const FILETIME kept = {0x12345678, 0x01D00000};
  for (const Case& c : cases) {
    ZipEntry e = {};
    e.lastWriteTime = e.lastAccessTime = e.creationTime = kept;
    ApplyExtendedTimestamp(reinterpret_cast<const BYTE*>(c.extra.data()),
                           static_cast<DWORD>(c.extra.size()), &e);
    auto check = [&](const FILETIME& t, int64_t want, const char* field) {
      if (want < 0)
        EXPECT_TRUE(t.dwLowDateTime == kept.dwLowDateTime && t.dwHighDateTime == kept.dwHighDateTime)
            << c.what << ": " << field;
      else
        EXPECT_EQ(UnixSeconds(t), want) << c.what << ": " << field;
    };
    check(e.lastWriteTime, c.write, "write");
    check(e.lastAccessTime, c.access, "access");
    check(e.creationTime, c.creation, "creation");
  }
}

TEST(ZipEntryName, HostileNamesAreCleanedFromTheFront) {
  // The name is 60 * 5 + 5 = 305 bytes long, well over the 259 that are kept.
  const std::string deep = [] {
    std::string s;
    for (int i = 0; i < 60; ++i) s += "deep/";
    return s + "f.txt";
  }();
  std::string hangul;
  for (int i = 0; i < 86; ++i) hangul += "가";  // 258 bytes: the last whole character of 259
  // A ".." at the end has no separator after it and stays in the path. One with a separator is cut
  // together with everything before it, so "x/../../y.bin" leaves only "y.bin".
  struct Case {
    const char* stored;
    std::string path;
  } cases[] = {
      {"../../x", "x"},
      {"C:\\x", "x"},
      {"\\\\x", "x"},
      {"a/..", "a/.."},
      {"a/b/..", "a/b/.."},
      {"..", ".."},
      {"..\\..\\win.txt", "win.txt"},
      {"x/../../y.bin", "y.bin"},
      {"../y.bin", "y.bin"},
      {"/a/b.txt", "a/b.txt"},
      {"\\\\a\\b.txt", "a\\b.txt"},
      {"C:\\a\\b.txt", "a\\b.txt"},
  };
  OpenArchive zip("hostile.zip");
  ASSERT_NE(zip.get(), nullptr);
  for (const Case& c : cases) {
    LONG index = zip.IndexOf(c.stored);
    ASSERT_GE(index, 0) << c.stored;
    ZipEntry e;
    ASSERT_EQ(GetEntry(zip.get(), index, &e), ZIPRES_OK) << c.stored;
    EXPECT_EQ(Utf8(e.path), c.path) << c.stored;
  }
  // Names of 260 bytes and more keep their first 259 bytes, cut between characters.
  ZipEntry last;
  // The long names are looked for among the paths of all entries, because the paths are already
  // shortened. The limit counts UTF-8 bytes, not UTF-16 units: the Korean name ends after 86
  // characters.
  std::vector<std::string> paths;
  for (LONG i = 0; i < zip.Count(); ++i) {
    ASSERT_EQ(GetEntry(zip.get(), i, &last), ZIPRES_OK);
    paths.push_back(Utf8(last.path));
  }
  EXPECT_NE(std::find(paths.begin(), paths.end(), deep.substr(0, 259)), paths.end());
  EXPECT_NE(std::find(paths.begin(), paths.end(), std::string(259, 'n')), paths.end());
  EXPECT_NE(std::find(paths.begin(), paths.end(), hangul), paths.end());
}

// Parents are not resolved but cut off with all that precedes them: "a/b/../c/../d" first becomes
// "c/../d" and then "d", not "a/d". A colon likewise removes everything up to and including
// itself.
TEST(ZipEntryName, CleaningRules) {
  struct Case {
    const char16_t* name;
    const char16_t* cleaned;
  } cases[] = {
      {u"C:/../x", u"x"},          // drive, separator, then a leading parent
      {u"//x/y", u"x/y"},
      {u"a\\..\\..\\b", u"b"},  // up to the first parent component, then a leading one
      {u"a/b/../c/../d", u"d"},     // the rules repeat until none applies
      {u"a/..x/b", u"a/..x/b"},     // "..x" is a name, not a parent
      {u"..\\x", u"x"},
      {u"...", u"..."},
      {u"a:b", u"b"},
      {u"", u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(std::u16string(CleanEntryName(c.name)), c.cleaned) << Utf8(c.name);
}

TEST(ZipEntryCache, RepeatedIndexAndReturnToEarlierEntries) {
  OpenArchive zip("python_mixed.zip");
  LONG count = zip.Count();
  std::vector<std::string> forward;
  for (LONG i = 0; i < count; ++i) {
    ZipEntry e;
    ASSERT_EQ(GetEntry(zip.get(), i, &e), ZIPRES_OK);
    forward.push_back(Utf8(e.path));
  }
  // Going backwards asks each time for an entry before the one read last, and then for the same
  // one again. Both ways must give the record that the forward pass gave.
  for (LONG i = count - 1; i >= 0; --i) {
    // Neither record is initialised, so comparing them with memcmp relies on GetEntry filling the
    // whole structure, including the rest of the path buffer.
    ZipEntry a, b;
    ASSERT_EQ(GetEntry(zip.get(), i, &a), ZIPRES_OK);
    ASSERT_EQ(GetEntry(zip.get(), i, &b), ZIPRES_OK);
    EXPECT_EQ(Utf8(a.path), forward[static_cast<size_t>(i)]);
    EXPECT_EQ(memcmp(&a, &b, sizeof a), 0);
  }
}

TEST(ZipFindEntry, NamesAndCase) {
  OpenArchive zip("python_mixed.zip");
  const LONG bmp = zip.IndexOf("mb_bg.bmp");
  const LONG hangul = zip.IndexOf("한글/파일.txt");
  ASSERT_GE(bmp, 0);
  ASSERT_GE(hangul, 0);
  // The names must match as a whole, directory part and kind of separator included. An empty name
  // and one of 256 characters are reported as not found, not as errors.
  struct Case {
    std::u16string name;
    BOOL ignoreCase;
    LONG index;  // -1: not found
  } cases[] = {
      {u"MB_BG.BMP", 1, bmp},
      {u"MB_BG.BMP", 0, -1},
      {u"mb_bg.bmp", 0, bmp},
      {u"한글/파일.TXT", 1, hangul},  // only a-z are folded; the rest must be the same
      {u"한글/파일.txt", 0, hangul},
      {u"BIG/DEFLATED40000.BIN", 1, zip.IndexOf("big/deflated40000.bin")},
      {u"deflated40000.bin", 1, -1},  // the directory part is part of the name
      {u"big\\deflated40000.bin", 1, -1},
      {u"", 1, -1},
      {std::u16string(256, u'a'), 1, -1},
  };
  for (const Case& c : cases) {
    // Both outputs start with values the call would not produce, which shows that they are written
    // on failure as well.
    LONG index = 99;
    ZipEntry e;
    memset(&e, 0x7F, sizeof e);
    DWORD r = FindEntry(zip.get(), c.name.c_str(), c.ignoreCase, &index, &e);
    EXPECT_EQ(index, c.index) << Utf8(c.name.c_str());
    if (c.index >= 0) {
      EXPECT_EQ(r, ZIPRES_OK);
      EXPECT_EQ(e.entryIndex, c.index);
      ZipEntry direct;
      GetEntry(zip.get(), c.index, &direct);
      EXPECT_EQ(memcmp(&e, &direct, sizeof e), 0);
    } else {
      EXPECT_EQ(r, ZIPRES_NOT_FOUND) << Utf8(c.name.c_str());
      // A failed search leaves a cleared record with index -1, so a caller cannot take old
      // contents for a result.
      ZipEntry zeroed = {};
      zeroed.entryIndex = -1;
      EXPECT_EQ(memcmp(&e, &zeroed, sizeof e), 0);
    }
  }
  // Both outputs are optional.
  EXPECT_EQ(FindEntry(zip.get(), u"mb_bg.bmp", 0, nullptr, nullptr), ZIPRES_OK);
  EXPECT_EQ(FindEntry(zip.get(), u"missing", 0, nullptr, nullptr), ZIPRES_NOT_FOUND);
}

TEST(ZipFindEntry, LongStoredNamesAreNeverFound) {
  OpenArchive zip("hostile.zip");
  // The archive holds a longer name made of the same letter, so a search that compared only a
  // beginning would find it here.
  EXPECT_EQ(FindEntry(zip.get(), std::u16string(255, u'n').c_str(), 0, nullptr, nullptr), ZIPRES_NOT_FOUND);
  EXPECT_EQ(FindEntry(zip.get(), std::u16string(300, u'n').c_str(), 0, nullptr, nullptr), ZIPRES_NOT_FOUND);
  // The search uses the stored name: this entry is found by "../../x" although its path is cleaned
  // to "x".
  EXPECT_EQ(FindEntry(zip.get(), u"../../x", 0, nullptr, nullptr), ZIPRES_OK);
}

}  // namespace
