#include "sentence_matcher.h"

#include "pmc_wire.h"

namespace sim::pmc {

bool SentenceMatcher::feed(uint8_t byte) {
  // The sentence's first character occurs nowhere else in it, so a mismatch can only restart
  // the match at this byte.
  auto c = static_cast<char>(byte);
  if (c == kModeSwitchSentence[matched_]) {
    if (++matched_ < kModeSwitchSentence.size()) return false;
    matched_ = 0;
    return true;
  }
  matched_ = c == kModeSwitchSentence[0] ? 1 : 0;
  return false;
}

}  // namespace sim::pmc
