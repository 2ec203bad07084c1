/*
 * Formats a number with fixed decimals and drops the minus from a result showing only zeros: -0.04
 * at one decimal gives "0.0".
 */
#include "number_text.h"

#include <cstdio>

namespace gpsreport {

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string s = text;
  if (s[0] == '-' && s.find_first_of("123456789") == std::string::npos) s.erase(0, 1);
  return s;
}

}  // namespace gpsreport
