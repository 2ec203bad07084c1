#include "format_conversions.h"

namespace {

bool IsConversionLetter(WCHAR c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
// Size prefixes that come before the conversion letter.
bool IsSizeLetter(WCHAR c) { return c == u'h' || c == u'l' || c == u'L' || c == u'I'; }

// The next conversion from `p` on: its first character in *start and its length in
// *length (0 when there is none). A '%' that no letter ends is a conversion of its own.
const WCHAR* NextConversion(const WCHAR* p, const WCHAR** start, size_t* length) {
  *length = 0;
  for (; *p; ++p) {
    if (*p != u'%') continue;
    if (p[1] == u'%') {
      ++p;
      continue;
    }
    const WCHAR* q = p + 1;
    while (*q && (!IsConversionLetter(*q) || IsSizeLetter(*q))) ++q;
    if (*q) ++q;
    *start = p;
    *length = static_cast<size_t>(q - p);
    return q;
  }
  return p;
}

bool IsIn(WCHAR c, const WCHAR* set) {
  for (; *set; ++set)
    if (c == *set) return true;
  return false;
}

bool IsDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }

// A conversion, from its '%' on, that takes one integer argument and nothing else.
bool TakesOneInteger(const WCHAR* p, size_t length) {
  const WCHAR* end = p + length;
  ++p;
  while (p < end && IsIn(*p, u"-+ #0")) ++p;
  while (p < end && IsDigit(*p)) ++p;
  if (p < end && *p == u'.') {
    ++p;
    while (p < end && IsDigit(*p)) ++p;
  }
  if (p < end && (*p == u'h' || *p == u'l')) ++p;
  return p + 1 == end && IsIn(*p, u"diuxXoc");
}

}  // namespace

int IntegerConversionCount(const WCHAR* format) {
  int count = 0;
  for (;;) {
    const WCHAR* start = nullptr;
    size_t length;
    format = NextConversion(format, &start, &length);
    if (length == 0) return count;
    if (!TakesOneInteger(start, length)) return -1;
    ++count;
  }
}

int HasConversions(const WCHAR* format) {
  const WCHAR* start = nullptr;
  size_t length;
  NextConversion(format, &start, &length);
  return length != 0;
}
