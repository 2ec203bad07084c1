/*
 * Turns one received sentence into a wide-character line ending in CR LF, assembling it in a
 * narrow buffer first.
 */
#include "sentence_line.h"

#include <cstring>

int FormatSentenceLine(const char* sentence, LONG length, WCHAR* line) {
  // 97 sentence bytes, CR, LF and the terminator fill these 100 bytes exactly.
  char text[kSentenceLineText + 3];
  LONG shown = length < kSentenceLineText ? length : kSentenceLineText;
  if (shown < 0) shown = 0;
  memcpy(text, sentence, shown);
  text[shown] = '\0';
  size_t n = strlen(text);  // a NUL byte inside the sentence ends its text
  text[n] = '\r';
  text[n + 1] = '\n';
  text[n + 2] = '\0';
  return static_cast<int>(mbstowcs(line, text, kSentenceLineChars));
}
