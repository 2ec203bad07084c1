// Cuts the sentences out of a log, line by line, and checks each one's framing and checksum:
// "$", the address and fields, "*" and two hex digits. Everything that is not a good sentence
// is counted, never dropped silently.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace gpsreport {

// The longest sentence NMEA 0183 allows, from "$" to the checksum.
constexpr size_t kNmeaMaxSentence = 82;

struct ScanCounts {
  uint64_t bytes = 0;
  uint64_t lines = 0;
  uint64_t blank_lines = 0;
  uint64_t comment_lines = 0;  // "#" headers of recorded logs
  uint64_t junk_lines = 0;     // lines without any "$"
  uint64_t junk_bytes = 0;     // bytes outside sentences, blanks not counted
  uint64_t sentences = 0;      // everything that starts with "$"
  uint64_t good = 0;           // checksum right
  uint64_t bad_checksum = 0;   // "*" followed by wrong or missing digits
  uint64_t cut = 0;            // ends before "*hh": at the line end or at the next "$"
  uint64_t doubled_dollar = 0; // "$$" in front of a sentence (the second one is taken)
  uint64_t over_length = 0;    // good, but longer than 82 characters
};

using SentenceHandler = std::function<void(std::string_view sentence)>;

// Calls `on_good` for each good sentence, from "$" to the second checksum digit.
void ScanLog(std::string_view data, ScanCounts* counts, const SentenceHandler& on_good);

// The exclusive or of the characters between "$" and "*"; -1 when the sentence is not framed
// as "$...*hh" with hex digits.
int StatedChecksum(std::string_view sentence);
int ComputedChecksum(std::string_view sentence);

}  // namespace gpsreport
