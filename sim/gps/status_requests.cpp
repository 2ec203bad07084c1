/*
 * Picks status requests out of a byte stream that may arrive in pieces: feed keeps the unfinished
 * line between calls and hands it to parse at the line end. A request with a wrong checksum is
 * still returned, marked as such, while a line of another shape is dropped.
 */
#include "status_requests.h"

#include <cctype>
#include <cstdlib>

#include "nmea_sentence.h"

namespace sim::gps {
namespace {

constexpr std::string_view kRequestStart = "$KXMT,";
constexpr size_t kMaxLine = 82;  // the longest NMEA sentence

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::vector<StatusRequest> StatusRequestReader::feed(std::string_view bytes) {
  std::vector<StatusRequest> requests;
  for (char c : bytes) {
    if (c == '$') {
      // A "$" in the middle of a line drops what came before and starts over.
      line_.assign(1, c);
      in_line_ = true;
      continue;
    }
    if (!in_line_) continue;
    if (c == '\r' || c == '\n') {
      if (auto r = parse(line_)) requests.push_back(*r);
      // CR already ends the line, so the LF after it is ignored.
      in_line_ = false;
      continue;
    }
    line_ += c;
    if (line_.size() > kMaxLine) in_line_ = false;
  }
  return requests;
}

std::optional<StatusRequest> StatusRequestReader::parse(const std::string& line) const {
  // "$KXMT,n*hh"
  if (line.size() != kRequestStart.size() + 4 || line.compare(0, kRequestStart.size(), kRequestStart) != 0)
    return std::nullopt;
  char digit = line[kRequestStart.size()];
  if (!std::isdigit(static_cast<unsigned char>(digit)) || line[kRequestStart.size() + 1] != '*')
    return std::nullopt;
  int high = hex_value(line[line.size() - 2]), low = hex_value(line[line.size() - 1]);
  // Covers "KXMT,n": for n = 1 the exclusive or is 0x17, so "$KXMT,1*17" passes.
  uint8_t expected = nmea_checksum(std::string_view(line).substr(1, kRequestStart.size()));
  bool ok = high >= 0 && low >= 0 && ((high << 4) | low) == expected;
  return StatusRequest{digit - '0', ok, line};
}

}  // namespace sim::gps
