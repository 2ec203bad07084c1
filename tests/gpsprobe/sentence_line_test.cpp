// A sentence as a line of the text view.
#include <gtest/gtest.h>

#include <string>

#include "sentence_line.h"

namespace {

// Formats a sentence into a line that starts out full of u'#' and hands back the text, having
// checked the terminator at index n and that the eight units past kSentenceLineChars still hold
// u'#'. The cases compare that text with the expected line, where cuts, NUL bytes and bytes above
// 0x7F show.
std::u16string Line(const std::string& sentence) {
  WCHAR line[kSentenceLineChars + 8];
  for (WCHAR& c : line) c = u'#';
  int n = FormatSentenceLine(sentence.data(), static_cast<LONG>(sentence.size()), line);
  EXPECT_EQ(line[n], 0);
  for (int i = kSentenceLineChars; i < kSentenceLineChars + 8; ++i) EXPECT_EQ(line[i], u'#') << "written past the buffer";
  return std::u16string(line, n);
}

TEST(SentenceLineTest, Lines) {
  struct Case {
    const char* what;
    std::string sentence;
    std::u16string line;
  };
  // 97 characters plus CR, LF and the terminating NUL make 100 units.
  const std::string s97(97, 'a'), s98(98, 'b'), s200(200, 'c');
  const Case cases[] = {
      {"short", "$GPGGA,1*00", u"$GPGGA,1*00\r\n"},
      {"97 characters fit", s97, std::u16string(97, u'a') + u"\r\n"},
      {"98 are cut to 97", s98, std::u16string(97, u'b') + u"\r\n"},
      {"the longest sentence is cut", s200, std::u16string(97, u'c') + u"\r\n"},
      {"a NUL byte ends the text", std::string("$GP\0GGA*00", 10), u"$GP\r\n"},
      {"bytes are Latin-1 characters", "$\xb0\xff*00", u"$\u00b0\u00ff*00\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Line(c.sentence), c.line) << c.what;
}

}  // namespace
