/*
 * Frames a body as a sentence: the checksum covers the body alone, so "AB" gives 41 xor 42 = 03
 * and becomes "$AB*03" with CR LF.
 */
#include "nmea_sentence.h"

#include <cstdarg>
#include <cstdio>

namespace sim::gps {

uint8_t nmea_checksum(std::string_view body) {
  uint8_t sum = 0;
  for (char c : body) sum ^= static_cast<uint8_t>(c);
  return sum;
}

std::string nmea_sentence(std::string_view body) {
  std::string s;
  // Six extra characters: "$", "*", two digits, CR and LF.
  s.reserve(body.size() + 6);
  s += '$';
  s += body;
  s += format("*%02X\r\n", nmea_checksum(body));
  return s;
}

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  // The measuring pass uses up its argument list, so the writing pass needs a second one. A
  // formatting error gives an empty string.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, args);
  va_end(args);
  return out;
}

}  // namespace sim::gps
