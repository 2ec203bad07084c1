#include "sentence_fields.h"

#include <cstdio>
#include <cstring>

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

BOOL SentenceFields::ReadInt(LONG k, LONG* value) const {
  char text[SentenceSplitter::kMaxSentence + 1];
  int number;
  if (!Copy(k, text) || sscanf(text, "%d", &number) != 1) return 0;
  *value = number;
  return 1;
}

BOOL SentenceFields::ReadFloat(LONG k, float* value) const {
  char text[SentenceSplitter::kMaxSentence + 1];
  float number;
  if (!Copy(k, text) || sscanf(text, "%f", &number) != 1) return 0;
  *value = number;
  return 1;
}
