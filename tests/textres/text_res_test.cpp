// The text resource reader and the loading of the update screen's texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "format_conversions.h"
#include "platform/sys/debug_log.h"
#include "platform/sys/utf.h"
#include "platform/text.h"
#include "temp_profile.h"
#include "text_res.h"
#include "unzip_dialog_texts.h"

namespace {

using testing_support::TempProfile;

// Relative to the profile's root. LoadTexts without a path finds a file written here, so this has
// to stay in step with its default path.
constexpr const char* kDevicePath = "NAND Flash/KR/textres_kor.txt";

// Binary mode keeps the CR LF pairs and the byte-order mark of the fixtures intact. A fixture that
// cannot be opened gives an empty string, not an error, and shows up only in the checks that
// follow.
std::string Fixture(const char* name) {
  std::ifstream in(std::filesystem::path(TEXTRES_FIXTURES) / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::u16string Lookup(CCeTextRes& res, const char* section, const char* key, int* result) {
  WCHAR out[TEXTRES_VALUE_CHARS];
  // The filler makes a GetString that leaves the buffer alone visible: the result would then be
  // junk instead of the empty string that failed lookups are expected to give.
  memset(out, 0x55, sizeof out);
  *result = res.GetString(section, key, out);
  return out;
}

// `from` is the first index compared. Passing 1 leaves out text 0, the notice, when a file has
// supplied it and the test checks it separately.
void ExpectColumn(const UnzipDialogTexts& texts, const WCHAR* const* column, int from) {
  for (int i = from; i < TEXT_COUNT; ++i) EXPECT_EQ(std::u16string(texts[i]), column[i]) << "text " << i;
}

TEST(LoadTexts, NoFileGivesTheSecondColumn) {
  TempProfile profile;
  UnzipDialogTexts texts;
  LoadTexts(texts);
  ExpectColumn(texts, TEXT_DEFAULTS_NO_FILE, 0);
  EXPECT_EQ(std::u16string(texts[TEXT_NOTICE]), u"알림");
  // The two default columns differ here: this one has an empty line after the first sentence line,
  // the column for a file that was read has a single line break. That tells which column was used.
  EXPECT_EQ(std::u16string(texts[TEXT_DEVICE_CHECKING]),
            u"장치가 올바른 상태인지\n\n체크 중 입니다.\n\n2~3분 소요 될 수 있습니다.");
}

TEST(LoadTexts, MissingKeysTakeTheFirstColumn) {
  TempProfile profile;
  profile.write(kDevicePath, Fixture("only_notice.txt"));
  UnzipDialogTexts texts;
  LoadTexts(texts);
  EXPECT_EQ(std::u16string(texts[TEXT_NOTICE]), u"Hello");
  ExpectColumn(texts, TEXT_DEFAULTS_FILE_READ, 1);
  EXPECT_EQ(std::u16string(texts[TEXT_DEVICE_CHECKING]),
            u"장치가 올바른 상태인지\n체크 중 입니다.\n\n2~3분 소요 될 수 있습니다.");
  // An empty file was still read: the first column throughout.
  profile.write(kDevicePath, "");
  // The same object is loaded a second time, and the comparison starts at 0, so the "Hello" of the
  // first load must be gone as well.
  LoadTexts(texts);
  ExpectColumn(texts, TEXT_DEFAULTS_FILE_READ, 0);
}

TEST(LoadTexts, AFullFileReplacesEveryText) {
  TempProfile profile;
  profile.write(kDevicePath, Fixture("full_crlf_bom.txt"));
  UnzipDialogTexts texts;
  LoadTexts(texts);
  // The entries stand in the order of the text indexes. A new text needs its entry here, because
  // an initializer that is too short leaves null pointers at the end, which the loop below would
  // compare as strings.
  const char16_t* expected[TEXT_COUNT] = {
      u"Notice", u"Error", u"%d of %d", u"Checking the device\n\nPlease wait", u"Device init %d s",
      u"Device init failed.\nRetry?", u"Insert the SD card (%d s)", u"No SD card.\nRetry?",
      u"No upgrade file", u"업그레이드 실패", u"Failed.\nAgain?",
  };
  for (int i = 0; i < TEXT_COUNT; ++i) EXPECT_EQ(std::u16string(texts[i]), expected[i]) << "text " << i;
  // The device's file names ignore case: "\NAND FLASH\kr\TEXTRES_KOR.TXT" is the same file.
  UnzipDialogTexts again;
  LoadTexts(again, u"\\NAND FLASH\\kr\\TEXTRES_KOR.TXT");
  EXPECT_EQ(std::u16string(again[TEXT_UPGRADE_FAIL]), u"업그레이드 실패");
}

TEST(LoadTexts, KeyLineWithOneQuoteFallsBackToTheDefault) {
  TempProfile profile;
  // The value of Notice has no closing quote on its line. Error on the next line must still be
  // read, which shows that the search for the quote does not run on past the line feed.
  profile.write(kDevicePath, "[MESSAGEBOX]\nNotice = \"Hello\nError = \"Oops\"\n");
  UnzipDialogTexts texts;
  LoadTexts(texts);
  EXPECT_EQ(std::u16string(texts[TEXT_NOTICE]), TEXT_DEFAULTS_FILE_READ[TEXT_NOTICE]);
  EXPECT_EQ(std::u16string(texts[TEXT_ERROR]), u"Oops");
}

// The counters' texts are formats: a text from the file stands there when its conversions
// read at most the integer arguments the built-in text is given; any other is replaced by the
// built-in one, with a line.
TEST(LoadTexts, CounterTextsFromTheFileReadNoMoreThanTheirBuiltInArguments) {
  // Two flags are needed because the limits differ: "%d of %d" reads two integers, too many for
  // the one-counter texts but right for Progress. Fewer conversions than arguments are fine, so
  // "no counter at all" is taken by both.
  struct Case {
    const char* value;
    bool taken;          // by the two one-counter texts
    bool progressTaken;  // by Progress, "%d/%d"
  };
  // One unsuitable conversion rejects the whole text, as "%n%d" shows. "%*d" is refused although
  // it prints one number, since the star reads a further argument for the width. "%%" reads
  // nothing, while a lone percent sign at the end is an incomplete conversion and is refused.
  const Case cases[] = {
      {"Insert the card (%d s)", true, true},
      {"%d s waited, 100%% sure", true, true},
      {"%s%s%s%s", false, false},
      {"%d of %d", false, true},
      {"no counter at all", true, true},
      {"%02d s", true, true},
      {"%-3u s, %%", true, true},
      {"%x", true, true},
      {"%n%d", false, false},
      {"%5d s", true, true},
      {"%ld s", true, true},
      {"%I64d s", false, false},
      {"%*d s", false, false},
      {"%d%d%d", false, false},
      {"waiting 100%", false, false},
      {"%", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    TempProfile profile;
    // The same value goes under four keys, so one load tests both limits and also UpgradeFail,
    // which has no limit.
    profile.write(kDevicePath, std::string("[UPGRADER]\nSDCardChecking = \"") + c.value +
                                   "\"\nDeviceInit = \"" + c.value + "\"\nProgress = \"" + c.value +
                                   "\"\nUpgradeFail = \"" + c.value + "\"\n");
    // Made before the load so that it can catch the lines written during it, and anew for each
    // case: a case that expects no line may follow one that wrote it.
    plat::debug_log::LineWaiter lines;
    UnzipDialogTexts texts;
    LoadTexts(texts);
    const std::u16string fromFile = plat::to_utf16(c.value);
    for (int index : {TEXT_SDCARD_CHECKING, TEXT_DEVICE_INIT}) {
      EXPECT_EQ(std::u16string(texts[index]), c.taken ? fromFile : TEXT_DEFAULTS_FILE_READ[index]) << index;
    }
    EXPECT_EQ(std::u16string(texts[TEXT_PROGRESS]), c.progressTaken ? fromFile : TEXT_DEFAULTS_FILE_READ[TEXT_PROGRESS]);
    // A text that no format uses is taken as it is.
    EXPECT_EQ(std::u16string(texts[TEXT_UPGRADE_FAIL]), fromFile);
    // A line is expected exactly when the text was replaced; a text taken from the file must leave
    // the log without one.
    EXPECT_EQ(lines.seen("textres: UPGRADER/SDCardChecking"), !c.taken) << lines.all_text();
    EXPECT_EQ(lines.seen("textres: UPGRADER/Progress"), !c.progressTaken) << lines.all_text();
    EXPECT_FALSE(lines.seen("textres: UPGRADER/UpgradeFail")) << lines.all_text();
  }
}

TEST(FormatConversions, CountsOnlyConversionsThatTakeOneInteger) {
  EXPECT_EQ(IntegerConversionCount(u"%d/%d"), 2);
  EXPECT_EQ(IntegerConversionCount(u"%%%d%%"), 1);
  EXPECT_EQ(IntegerConversionCount(u"plain"), 0);
  // Flags, width, precision and the h modifier do not change the count, and %c counts because it
  // takes an int: two in all.
  EXPECT_EQ(IntegerConversionCount(u"%+05.3hd %c"), 2);
  EXPECT_EQ(IntegerConversionCount(u"%I64d"), -1);
  EXPECT_EQ(IntegerConversionCount(u"%lld"), -1);
  // A single conversion of another kind turns the whole result into -1, not into a count of the
  // remaining ones.
  EXPECT_EQ(IntegerConversionCount(u"%d %s"), -1);
  // An escaped percent sign alone is not a conversion, so this text needs no arguments.
  EXPECT_EQ(HasConversions(u"100%% plain"), 0);
  EXPECT_EQ(HasConversions(u"%d seconds"), 1);
}

TEST(TextRes, Lookups) {
  // Longer than the 63 characters that fit before the terminator. The case with 62 letters and a
  // supplementary character needs 64 UTF-16 units, so that character is dropped whole instead of
  // leaving half a pair.
  const std::string seventy(70, 'x');
  // `result` is 0 once the key is found in its section, even if its value is unusable and comes
  // back empty; -1 means that the section or the key was not found. In "first occurrence wins" the
  // K inside Title's value is the match; only one quote follows it on that line, so the value is
  // empty and the later K is not tried.
  struct Case {
    const char* what;
    std::string file;
    const char* section;
    const char* key;
    int result;
    std::u16string value;
  } cases[] = {
      {"line break escape", "[S]\nK = \"one\\ntwo\"\n", "S", "K", 0, u"one\ntwo"},
      {"two escapes and a lone backslash", "[S]\nK = \"a\\n\\nb\\c\"\n", "S", "K", 0, u"a\n\nb\\c"},
      {"another header hides the key", "[S]\n[T]\nK = \"v\"\n", "S", "K", -1, u""},
      {"a header after blanks hides it too", "[S]\n  \t[T]\nK = \"v\"\n", "S", "K", -1, u""},
      {"blanks before the key", "[S]\n   \tK = \"v\"\n", "S", "K", 0, u"v"},
      {"small letters", "[messagebox]\nnotice = \"v\"\n", "MESSAGEBOX", "Notice", 0, u"v"},
      {"byte-order mark", "\xEF\xBB\xBF[S]\nK = \"v\"\n", "S", "K", 0, u"v"},
      {"70 characters cut to 63", "[S]\nK = \"" + seventy + "\"\n", "S", "K", 0, std::u16string(63, u'x')},
      {"no quotes", "[S]\nK = v\nL = \"w\"\n", "S", "K", 0, u""},
      {"one quote stays on its line", "[S]\nK = \"v\nL = \"w\"\n", "S", "K", 0, u""},
      {"empty value", "[S]\nK = \"\"\n", "S", "K", 0, u""},
      {"inner quotes stay", "[S]\nK = \"say \"hi\" now\"\n", "S", "K", 0, u"say \"hi\" now"},
      {"longer key name is another key", "[S]\nKey = \"a\"\nK = \"b\"\n", "S", "K", 0, u"b"},
      {"tab after the key", "[S]\nK\t\"v\"\n", "S", "K", 0, u"v"},
      {"CR LF lines", "[S]\r\nK = \"v\"\r\n", "S", "K", 0, u"v"},
      {"last line without line feed", "[S]\nK = \"v\"", "S", "K", 0, u"v"},
      {"key in another section", "[T]\nK = \"v\"\n[S]\n", "S", "K", -1, u""},
      {"missing section", "[T]\nK = \"v\"\n", "S", "K", -1, u""},
      {"not UTF-8", "[S]\nK = \"\xC3\x28\"\n", "S", "K", 0, u""},
      {"Hangul", "[S]\nK = \"한글 값\"\n", "S", "K", 0, u"한글 값"},
      {"supplementary character not split", "[S]\nK = \"" + std::string(62, 'a') + "\xF0\x9F\x98\x80\"\n", "S", "K",
       0, std::u16string(62, u'a')},
      // A name is found wherever it first occurs, here inside another key's value.
      {"first occurrence wins", "[S]\nTitle = \"K here\"\nK = \"v\"\n", "S", "K", 0, u""},
  };
  for (const Case& c : cases) {
    CCeTextRes res;
    ASSERT_EQ(res.LoadFromMemory(c.file.data(), c.file.size()), 1);
    // Neither 0 nor -1, so a lookup that sets no result cannot pass by chance.
    int result = 99;
    EXPECT_EQ(Lookup(res, c.section, c.key, &result), c.value) << c.what;
    EXPECT_EQ(result, c.result) << c.what;
    // Every lookup works on a fresh copy: the same lookup again gives the same.
    EXPECT_EQ(Lookup(res, c.section, c.key, &result), c.value) << c.what;
  }
}

TEST(TextRes, LoadAndUnload) {
  TempProfile profile;
  CCeTextRes res;
  int result = 0;
  // A failed load must leave an object that can still be asked: lookups then answer -1 with an
  // empty text, and a later Load on the same object works.
  EXPECT_EQ(res.Load(u"\\NAND Flash\\KR\\missing.txt"), 0);
  EXPECT_EQ(Lookup(res, "MESSAGEBOX", "Notice", &result), u"");
  EXPECT_EQ(result, -1);
  profile.write(kDevicePath, Fixture("only_notice.txt"));
  ASSERT_EQ(res.Load(u"\\Nand Flash\\KR\\textres_kor.txt"), 1);
  EXPECT_EQ(Lookup(res, "MESSAGEBOX", "Notice", &result), u"Hello");
  EXPECT_EQ(result, 0);
  // After Unload the object has to behave as if nothing had been loaded, so the key found just
  // before is now missing.
  res.Unload();
  EXPECT_EQ(Lookup(res, "MESSAGEBOX", "Notice", &result), u"");
  EXPECT_EQ(result, -1);
  EXPECT_EQ(res.Load(nullptr), 0);
}

}  // namespace
