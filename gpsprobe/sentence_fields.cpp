#include "sentence_fields.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

LONG Digits(const char* text, LONG at) {
  LONG n = 0;
  while (isdigit(static_cast<unsigned char>(text[at + n]))) ++n;
  return n;
}

}  // namespace

// The decimal number the device's library reads with "%f": blanks, a sign, digits with an
// optional point, an optional exponent. No hexadecimal, no "nan" or "inf": "0x10" is read
// as its "0", "nan" is no number.
LONG SentenceFields::DecimalLength(const char* text) {
  LONG at = 0;
  while (isspace(static_cast<unsigned char>(text[at]))) ++at;
  if (text[at] == '+' || text[at] == '-') ++at;
  LONG whole = Digits(text, at);
  at += whole;
  LONG fraction = 0;
  if (text[at] == '.') {
    fraction = Digits(text, at + 1);
    if (whole || fraction) at += 1 + fraction;
  }
  if (!whole && !fraction) return 0;
  if (text[at] == 'e' || text[at] == 'E') {
    LONG sign = text[at + 1] == '+' || text[at + 1] == '-' ? 1 : 0;
    LONG exponent = Digits(text, at + 1 + sign);
    if (exponent) at += 1 + sign + exponent;
  }
  return at;
}

SentenceFields::SentenceFields(const char* s, LONG n) : sentence(s), length(n), commas(0) {
  if (length > SentenceSplitter::kMaxSentence) length = SentenceSplitter::kMaxSentence;
  if (length < 0) length = 0;
  for (LONG i = 0; i < length; ++i)
    if (sentence[i] == ',') starts[commas++] = i + 1;
}

BOOL SentenceFields::Copy(LONG k, char* text) const {
  if (k < 1 || k > commas) return 0;
  LONG begin = starts[k - 1];
  LONG end = k < commas ? starts[k] - 1 : length;
  memcpy(text, sentence + begin, end - begin);
  text[end - begin] = '\0';
  return 1;
}

// As "%d" reads it; a number beyond the 32-bit range is unreadable.
BOOL SentenceFields::ReadInt(LONG k, LONG* value) const {
  char text[SentenceSplitter::kMaxSentence + 1];
  if (!Copy(k, text)) return 0;
  char* end = nullptr;
  errno = 0;
  long long number = strtoll(text, &end, 10);
  if (end == text || errno == ERANGE || number < INT32_MIN || number > INT32_MAX) return 0;
  *value = static_cast<LONG>(number);
  return 1;
}

BOOL SentenceFields::ReadFloat(LONG k, float* value) const {
  char text[SentenceSplitter::kMaxSentence + 1];
  LONG end = 0;
  if (!Copy(k, text) || !(end = DecimalLength(text))) return 0;
  text[end] = '\0';
  *value = strtof(text, nullptr);
  return 1;
}
