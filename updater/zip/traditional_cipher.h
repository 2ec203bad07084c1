// The traditional PKWARE stream cipher of encrypted ZIP entries (decryption side).
#pragma once

#include "platform/types.h"

constexpr DWORD ZIP_ENCRYPTION_HEADER_SIZE = 12;

class TraditionalCipher {
 public:
  // Keys for `password` (a zero-terminated byte text; the reader uses the empty one).
  explicit TraditionalCipher(const char* password);

  BYTE Decrypt(BYTE c);
  void Decrypt(BYTE* data, DWORD length);
  // The key stream byte for the next position, and the key update with a plain byte; the
  // encryption side (tests) needs both.
  BYTE StreamByte() const;
  void Update(BYTE plain);

 private:
  DWORD keys[3];
};
