// Cuts sentences out of the received byte stream: from "$" up to "*" and the two characters
// after it, at most 200 bytes. The two characters are taken as they come.
#pragma once

#include "platform/windows.h"

class SentenceSplitter {
 public:
  static constexpr LONG kMaxSentence = 200;

  SentenceSplitter();

  // Takes one byte; returns 1 when it completed a sentence, which Sentence() and Length()
  // then hold until the next byte.
  BOOL Feed(BYTE b);

  const char* Sentence() const { return sentence; }
  LONG Length() const { return sentenceLength; }

 private:
  enum State : BYTE {
    kIdle = 0,      // waiting for "$"
    kBody = 1,
    kStar = 2,      // "*" seen
    kChecksum = 3,  // first checksum character seen
  };

  BYTE state;
  char sentence[kMaxSentence];
  LONG sentenceLength;
};
