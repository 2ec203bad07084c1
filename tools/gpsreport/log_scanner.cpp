/*
 * Splits a log into lines, and each line into sentences that start at a "$", and hands those with
 * a matching checksum to the caller's handler. ScanLog finds the line ends, ScanLine classifies
 * the content and counts what it meets, and the two checksum functions decide whether a sentence
 * is good. Counts are added to the caller's ScanCounts, so several calls can share one.
 */
#include "log_scanner.h"

#include <cstring>

namespace gpsreport {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The carriage return is included so that CRLF logs give neither junk bytes nor non-empty blank
// lines.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

uint64_t NonBlank(std::string_view s) {
  uint64_t n = 0;
  for (char c : s) n += !IsBlank(c);
  return n;
}

// One line without its "\n".
void ScanLine(std::string_view line, ScanCounts* counts, const SentenceHandler& on_good) {
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  if (line.empty()) {
    ++counts->blank_lines;
    return;
  }
  if (line.front() == '#') {
    ++counts->comment_lines;
    return;
  }
  size_t at = line.find('$');
  if (at == std::string_view::npos) {
    ++counts->junk_lines;
    counts->junk_bytes += NonBlank(line);
    return;
  }
  counts->junk_bytes += NonBlank(line.substr(0, at));
  while (at != std::string_view::npos) {
    size_t next = line.find('$', at + 1);
    // A longer run counts once: in "$$$GP" the sentence starts at the third "$" and doubled_dollar
    // grows by one.
    if (next == at + 1) {  // "$$": the sentence starts at the second one
      ++counts->doubled_dollar;
      while (next + 1 < line.size() && line[next + 1] == '$') ++next;
      at = next;
      next = line.find('$', at + 1);
    }
    ++counts->sentences;
    size_t star = line.find('*', at + 1);
    size_t end = next == std::string_view::npos ? line.size() : next;
    // Covers a missing "*", as npos is larger than any end, and a "*" that belongs to the next
    // sentence.
    if (star >= end) {
      ++counts->cut;
      at = next;
      continue;
    }
    // With fewer than two characters after the "*", the sentence is clipped at `end`. "$GPGGA*4"
    // keeps 8 characters, fails the framing test and counts as a bad checksum, not as cut.
    size_t stop = star + 3 <= end ? star + 3 : end;
    std::string_view sentence = line.substr(at, stop - at);
    int stated = StatedChecksum(sentence);
    if (stated < 0 || stated != ComputedChecksum(sentence)) {
      ++counts->bad_checksum;
    } else {
      ++counts->good;
      if (sentence.size() > kNmeaMaxSentence) ++counts->over_length;
      // The view points into the scanned data, so a handler that keeps the sentence beyond the
      // life of that buffer has to copy it.
      on_good(sentence);
    }
    counts->junk_bytes += NonBlank(line.substr(stop, end - stop));
    at = next;
  }
}

}  // namespace

int StatedChecksum(std::string_view s) {
  size_t star = s.find('*');
  // The first "*" must be exactly three characters from the end, so trailing text makes the
  // framing invalid.
  if (s.empty() || s[0] != '$' || star == std::string_view::npos || star + 3 != s.size()) return -1;
  int high = HexDigit(s[star + 1]), low = HexDigit(s[star + 2]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Starts after the "$" and stops at the first "*", or at the end without one. "$A*41" gives 65,
// equal to the stated 4 * 16 + 1.
int ComputedChecksum(std::string_view s) {
  size_t star = s.find('*');
  if (star == std::string_view::npos) star = s.size();
  unsigned sum = 0;
  for (size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(s[i]);
  return static_cast<int>(sum);
}

// A piece should end at a line end, because a line split over two calls is scanned as two lines. A
// final newline adds no empty line: "a\nb\n" counts 2.
void ScanLog(std::string_view data, ScanCounts* counts, const SentenceHandler& on_good) {
  counts->bytes += data.size();
  while (!data.empty()) {
    const void* nl = std::memchr(data.data(), '\n', data.size());
    size_t length = nl ? static_cast<size_t>(static_cast<const char*>(nl) - data.data()) : data.size();
    ++counts->lines;
    ScanLine(data.substr(0, length), counts, on_good);
    data.remove_prefix(nl ? length + 1 : length);
  }
}

}  // namespace gpsreport
