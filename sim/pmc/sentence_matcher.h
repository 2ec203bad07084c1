// Application mode's ear: finds the mode-switch sentence in the bytes of the line.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim::pmc {

class SentenceMatcher {
 public:
  // True when `byte` completed the sentence.
  bool feed(uint8_t byte);
  void reset() { matched_ = 0; }

 private:
  size_t matched_ = 0;
};

}  // namespace sim::pmc
