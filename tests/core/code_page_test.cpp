/*
 * Checks conversion between byte strings and UTF-16 by the returned counts, the output and the
 * last error. A table of UTF-8 inputs drives one parameterized test, which runs each row under two
 * flag values and expects the same outcome from both. The separate tests cover a length of -1, an
 * output buffer that is too small, the encoding direction and the single-byte code page. A failure
 * shows as a count of 0 plus a last error, so the tests that read the error clear it first.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/core.h"
#include "platform/text.h"

namespace {

struct DecodeCase {
  const char* name;
  std::string bytes;
  bool ok;
  std::u16string text;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name instead of
// a dump of the object's bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class Utf8Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Decode, AgreesWithTheTable) {
  const DecodeCase& c = GetParam();
  // Malformed rows must fail under 0 as well as under the strict flag: no replacement character is
  // put in for them.
  for (DWORD flags : {DWORD{0}, MB_ERR_INVALID_CHARS}) {
    WCHAR out[64] = {};
    SetLastError(0);
    int n = MultiByteToWideChar(CP_UTF8, flags, c.bytes.data(), static_cast<int>(c.bytes.size()), out, 64);
    if (c.ok) {
      // A wrong count ends the test here, because the next line reads n characters from out.
      ASSERT_EQ(n, static_cast<int>(c.text.size())) << c.name;
      EXPECT_EQ(std::u16string(out, n), c.text) << c.name;
      // Asking for the size first gives the same count.
      EXPECT_EQ(MultiByteToWideChar(CP_UTF8, flags, c.bytes.data(), static_cast<int>(c.bytes.size()), nullptr, 0), n);
    } else {
      EXPECT_EQ(n, 0) << c.name;
      EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION) << c.name;
    }
  }
}

// The bom_kept literal is in two pieces because a hex escape takes in every hex digit after it,
// the A included. Row names become part of the test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Decode,
    testing::Values(
        DecodeCase{"ascii", "KX MT50", true, u"KX MT50"},
        DecodeCase{"hangul", "\xEC\x95\x8C\xEB\xA6\xBC", true, u"알림"},
        DecodeCase{"bom_kept", "\xEF\xBB\xBF" "A", true, u"\uFEFFA"},
        DecodeCase{"four_byte", "\xF0\x9F\x98\x80", true, u"\U0001F600"},
        DecodeCase{"lone_continuation", "a\x80z", false, u""},
        DecodeCase{"truncated", "\xEC\x95", false, u""},
        DecodeCase{"overlong_slash", "\xC0\xAF", false, u""},
        DecodeCase{"surrogate", "\xED\xA0\x80", false, u""},
        DecodeCase{"above_max", "\xF4\x90\x80\x80", false, u""},
        DecodeCase{"latin1_byte", "caf\xE9", false, u""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CodePage, TerminatorCountsWithMinusOne) {
  WCHAR out[8];
  // The length -1 means the input ends at its terminator, which is converted and counted too: a, b
  // and the zero make 3.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, out, 8), 3);
  EXPECT_EQ(out[2], 0);
  char narrow[8];
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"ab", -1, narrow, 8, nullptr, nullptr), 3);
  EXPECT_STREQ(narrow, "ab");
}

TEST(CodePage, ShortBufferFailsWholly) {
  WCHAR out[2];
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, out, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(CodePage, EncodesHangulAndSurrogatePairs) {
  char out[32];
  // The length 3 counts UTF-16 units: one for the Hangul syllable, two for the surrogate pair.
  // They become 3 + 4 = 7 bytes.
  int n = WideCharToMultiByte(CP_UTF8, 0, u"한\U0001F600", 3, out, 32, nullptr, nullptr);
  EXPECT_EQ(std::string(out, n), "\xED\x95\x9C\xF0\x9F\x98\x80");
  // A lone surrogate becomes U+FFFD, or fails when asked to.
  const WCHAR lone[] = {0xD800, u'x'};
  n = WideCharToMultiByte(CP_UTF8, 0, lone, 2, out, 32, nullptr, nullptr);
  EXPECT_EQ(std::string(out, n), "\xEF\xBF\xBDx");
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 2, out, 32, nullptr, nullptr), 0);
}

TEST(CodePage, SingleByteIsLatin1) {
  WCHAR out[4];
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xE9\x41", 2, out, 4), 2);
  EXPECT_EQ(out[0], 0xE9);
  char narrow[4];
  BOOL used = FALSE;
  // The syllable has no single-byte form, so it becomes the default '?' and the flag is set.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"한a", 2, narrow, 4, nullptr, &used), 2);
  EXPECT_EQ(narrow[0], '?');
  EXPECT_TRUE(used);
}

}  // namespace
