// Package names and texts as log lines show them: control characters and lone surrogates as
// \xNN escapes of their UTF-8 bytes, everything else as it is, cut with "..." to fit.
#include <gtest/gtest.h>

#include <string>

#include "shown_text.h"
#include "zip_fixtures.h"

namespace {

TEST(ShownText, ControlCharactersAndLoneSurrogatesAreEscaped) {
  struct Case {
    const char* what;
    std::u16string text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain", u"FLASH DATA/NK.NB0", "FLASH DATA/NK.NB0"},
      {"Korean", u"KR/산돌고딕M.ttf", "KR/산돌고딕M.ttf"},
      {"outside the BMP", u"a\U0001F600b", "a\xF0\x9F\x98\x80" "b"},
      {"line break and CR", u"a\r\nUpdate complete", "a\\x0D\\x0AUpdate complete"},
      {"tab and ESC", u"a\tb\x1B[2J", "a\\x09b\\x1B[2J"},
      {"DEL", u"a\x7F" u"b", "a\\x7Fb"},
      {"C1", u"a\x85\x9B" u"b", "a\\xC2\\x85\\xC2\\x9Bb"},
      {"Latin-1 letters after C1", u"\xA0\xE9", "\xC2\xA0\xC3\xA9"},
      {"lone high surrogate", std::u16string(u"a") + char16_t(0xD800) + u"b", "a\\xED\\xA0\\x80b"},
      {"lone low surrogate", std::u16string(u"a") + char16_t(0xDFFF), "a\\xED\\xBF\\xBF"},
      {"surrogates the wrong way round", std::u16string(1, char16_t(0xDC00)) + char16_t(0xD800),
       "\\xED\\xB0\\x80\\xED\\xA0\\x80"},
      {"backslashes stay", u"\\NAND Flash\\KR", "\\NAND Flash\\KR"},
      {"empty", u"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(zip_test::Utf8(ShownText(c.text.c_str()).text), c.shown);
  }
}

TEST(ShownText, LongTextsAreCutWholeCharactersFirst) {
  struct Case {
    const char* what;
    std::u16string text;
    DWORD chars;
    std::string shown;
  };
  // The size counts the terminator, so 10 leaves room for 9 characters, or for 6 and the dots once
  // the text is cut. "abcd\nxy" needs 4 + 4 + 2 = 10, and its escape would end at 8, past the 6,
  // so it is dropped whole.
  const Case cases[] = {
      {"fits exactly", u"abcdefghi", 10, "abcdefghi"},
      {"one too many", u"abcdefghij", 10, "abcdef..."},
      {"an escape is never split", u"abcd\n", 10, "abcd\\x0A"},
      {"an escape that does not fit goes whole", u"abcd\nxy", 10, "abcd..."},
      {"a surrogate pair is never split", u"abcde\U0001F600xyz", 10, "abcde..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WCHAR out[16];
    ShowText(c.text.c_str(), out, c.chars);
    EXPECT_EQ(zip_test::Utf8(out), c.shown);
  }
  // Each line break takes four characters, 8000 in all, so the text is cut only while
  // SHOWN_TEXT_CHARS is at most 8000. The terminator and the three dots come off first, and the
  // division drops the places too few for another escape.
  EXPECT_EQ(zip_test::Utf8(ShownText(std::u16string(2000, u'\n').c_str()).text),
            [] {
              std::string s;
              for (DWORD i = 0; i < (SHOWN_TEXT_CHARS - 1 - 3) / 4; ++i) s += "\\x0A";
              return s + "...";
            }());
}

}  // namespace
