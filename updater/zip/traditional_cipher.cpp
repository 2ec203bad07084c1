/*
 * Three 32-bit keys are the cipher's whole state: the password's bytes stir them first, then each
 * plain byte does. Because decrypted output feeds the next key stream byte, data must go through
 * one object in order, without gaps or repeats.
 */
#include "traditional_cipher.h"

#include <zlib.h>

namespace {

constexpr DWORD kInitialKeys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
constexpr DWORD kKeyMultiplier = 134775813u;

DWORD CrcStep(DWORD crc, BYTE b) {
  static const z_crc_t* table = get_crc_table();
  return table[(crc ^ b) & 0xFF] ^ (crc >> 8);
}

}  // namespace

TraditionalCipher::TraditionalCipher(const char* password) {
  for (int i = 0; i < 3; ++i) keys[i] = kInitialKeys[i];
  for (const char* p = password; p && *p; ++p) Update(static_cast<BYTE>(*p));
}

BYTE TraditionalCipher::StreamByte() const {
  // With the initial keys, which a null or empty password leaves as they are, temp is 0x7892 and
  // the result 0xAB.
  DWORD temp = (keys[2] | 2) & 0xFFFF;
  return static_cast<BYTE>((temp * (temp ^ 1)) >> 8);
}

void TraditionalCipher::Update(BYTE plain) {
  keys[0] = CrcStep(keys[0], plain);
  keys[1] = (keys[1] + (keys[0] & 0xFF)) * kKeyMultiplier + 1;
  keys[2] = CrcStep(keys[2], static_cast<BYTE>(keys[1] >> 24));
}

BYTE TraditionalCipher::Decrypt(BYTE c) {
  // The stream byte must be taken before Update moves the keys on.
  BYTE plain = c ^ StreamByte();
  Update(plain);
  return plain;
}

void TraditionalCipher::Decrypt(BYTE* data, DWORD length) {
  for (DWORD i = 0; i < length; ++i) data[i] = Decrypt(data[i]);
}
