// The comma-separated fields of one sentence. Field k (k >= 1) is the text after the k-th
// comma up to the next one; the last field runs on into "*" and the checksum. Numbers are
// read as the device's library reads "%d" and "%f": decimal only; nothing beyond the
// sentence's last byte is looked at.
#pragma once

#include "platform/windows.h"
#include "sentence_splitter.h"

class SentenceFields {
 public:
  SentenceFields(const char* sentence, LONG length);

  // Number of commas: the highest field number present.
  LONG Count() const { return commas; }
  // 1 and the number when field k is present and starts with one that fits 32 bits; else 0
  // and *value stays.
  BOOL ReadInt(LONG k, LONG* value) const;
  BOOL ReadFloat(LONG k, float* value) const;
  // Length of the decimal number at the start of `text` (after blanks), 0 when none.
  static LONG DecimalLength(const char* text);

 private:
  // Copies field k into `text` with a terminator; 0 when the sentence has no field k.
  BOOL Copy(LONG k, char* text) const;

  const char* sentence;
  LONG length;
  LONG commas;
  LONG starts[SentenceSplitter::kMaxSentence];  // offset of each field's first character
};
