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

bool SameText(const WCHAR* a, const WCHAR* b, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

int SameConversions(const WCHAR* text, const WCHAR* format) {
  for (;;) {
    const WCHAR *a = nullptr, *b = nullptr;
    size_t aLength, bLength;
    text = NextConversion(text, &a, &aLength);
    format = NextConversion(format, &b, &bLength);
    if (aLength != bLength) return 0;
    if (aLength == 0) return 1;
    if (!SameText(a, b, aLength)) return 0;
  }
}

int HasConversions(const WCHAR* format) {
  const WCHAR* start = nullptr;
  size_t length;
  NextConversion(format, &start, &length);
  return length != 0;
}
