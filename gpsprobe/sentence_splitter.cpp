/*
 * A state machine that collects one sentence in a fixed buffer, a byte per call, and reports the
 * byte that completes it.
 */
#include "sentence_splitter.h"

SentenceSplitter::SentenceSplitter() : state(kIdle), sentence{}, sentenceLength(0) {}

BOOL SentenceSplitter::Feed(BYTE b) {
  // An unfinished sentence that fills the buffer is dropped.
  if (sentenceLength >= kMaxSentence) state = kIdle;
  switch (state) {
    case kIdle:
      if (b == '$') {
        sentence[0] = '$';
        sentenceLength = 1;
        state = kBody;
      }
      return 0;
    case kBody:
      // The length check before the switch guarantees room for this byte. A "$" inside a body is
      // stored like any other.
      sentence[sentenceLength++] = static_cast<char>(b);
      if (b == '*') state = kStar;
      return 0;
    case kStar:
      sentence[sentenceLength++] = static_cast<char>(b);
      state = kChecksum;
      return 0;
    default:
      sentence[sentenceLength++] = static_cast<char>(b);
      state = kIdle;
      return 1;
  }
}
