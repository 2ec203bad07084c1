// An entry under the traditional encryption: minizip's raw read, decrypted with the empty
// password, then copied (stored) or inflated (deflated), with its CRC-32 computed here.
#pragma once

#include <minizip/unzip.h>
#include <zlib.h>

#include <memory>

#include "entry_data.h"
#include "traditional_cipher.h"

class EncryptedEntryData {
 public:
  // Opens the current entry of `archive` (described by `info`). Null when it cannot be
  // opened; `badPassword` is set when its encryption header's check byte does not match.
  static std::unique_ptr<EncryptedEntryData> Open(unzFile archive, const unz_file_info64& info,
                                                  bool* badPassword);
  ~EncryptedEntryData();

  EntryReadResult Read(BYTE* out, DWORD length);
  // Closes minizip's raw read; 0 when the whole entry was delivered with a wrong CRC-32.
  int Close();

 private:
  EncryptedEntryData(unzFile archive, const unz_file_info64& info);
  int Start();
  EntryReadResult ReadStored(BYTE* out, DWORD length);
  EntryReadResult ReadDeflated(BYTE* out, DWORD length);
  int Refill();
  void Account(const BYTE* data, DWORD count);

  unzFile archive;
  DWORD method;
  DWORD expectedCrc;
  DWORD crc;
  uint64_t remaining;  // decompressed bytes still to deliver
  TraditionalCipher cipher;
  z_stream inflater;
  bool inflaterReady;
  bool inputDone;
  bool streamEnded;
  bool open;
  std::unique_ptr<BYTE[]> input;
};
