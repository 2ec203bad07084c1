// Cutting sentences out of the received stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sentence_splitter.h"

namespace {

using namespace std::string_literals;

// Feeds a stream byte by byte to a fresh splitter and collects a copy of Sentence() and Length()
// whenever Feed returns true, before the next byte goes in. The table compares these lists with
// the expected sentences. The second test drives one splitter by hand, past its buffer size and on
// to the next sentence.
std::vector<std::string> Split(const std::string& stream) {
  SentenceSplitter splitter;
  std::vector<std::string> out;
  for (char c : stream)
    if (splitter.Feed(static_cast<BYTE>(c))) out.emplace_back(splitter.Sentence(), splitter.Length());
  return out;
}

TEST(SentenceSplitterTest, Streams) {
  struct Case {
    const char* what;
    std::string stream;
    std::vector<std::string> sentences;
  };
  // "$" + 196 + "*AB" makes 1 + 196 + 3 = 200 bytes; one more x makes 201.
  const std::string long_body(196, 'x');
  // The s suffix on the stream with \x00 keeps the NUL and what follows; a plain literal would end
  // there.
  const Case cases[] = {
      {"one sentence", "$GPGGA,1*4F\r\n", {"$GPGGA,1*4F"}},
      {"bytes between sentences are skipped", "junk\r\n$A*11\r\n\xff\x00zz$B*22"s, {"$A*11", "$B*22"}},
      {"a second $ does not restart", "$$GPGSV,3*00", {"$$GPGSV,3*00"}},
      {"a $ in the body is kept", "$GP$RMC*12\r\n", {"$GP$RMC*12"}},
      {"the two characters after * are taken as they come", "$GPBOD,,*\n$GPGGA,2*00\r\n", {"$GPBOD,,*\n$"}},
      {"a checksum is not compared", "$GPGGA*ZZ\r\n", {"$GPGGA*ZZ"}},
      {"the shortest sentence", "$*00", {"$*00"}},
      {"a sentence of exactly 200 bytes", "$" + long_body + "*AB", {"$" + long_body + "*AB"}},
      {"201 bytes: dropped, the next one is found",
       "$" + long_body + "x*AB" + "$OK*00", {"$OK*00"}},
      {"unfinished at the end", "$GPGGA,1,2", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.stream), c.sentences) << c.what;
}

TEST(SentenceSplitterTest, ASentenceThatFillsTheBufferIsDroppedWithoutOverrun) {
  SentenceSplitter splitter;
  EXPECT_FALSE(splitter.Feed('$'));
  for (int i = 0; i < 5000; ++i) {
    EXPECT_FALSE(splitter.Feed('a'));
    // ASSERT stops the feeding at the first length beyond the limit.
    ASSERT_LE(splitter.Length(), SentenceSplitter::kMaxSentence);
  }
  // Bytes after the drop are ignored until the next "$".
  for (char c : std::string("*12$X*34")) splitter.Feed(static_cast<BYTE>(c));
  EXPECT_EQ(std::string(splitter.Sentence(), splitter.Length()), "$X*34");
}

}  // namespace
