// Reading the decompressed data of the entry minizip is positioned on.
#pragma once

#include <minizip/unzip.h>

#include <memory>

#include "platform/types.h"

struct EntryReadResult {
  DWORD delivered;  // bytes put into the caller's buffer (0 when failed)
  bool endReached;  // this read delivered the entry's last byte
  bool failed;      // minizip or zlib reported an error
};

class EncryptedEntryData;

// Plain entries are read by minizip itself. Entries under the traditional encryption are
// read raw through minizip and decrypted (empty password) and inflated here, since the
// distribution's minizip is built without decryption.
class EntryData {
 public:
  EntryData();
  ~EntryData();
  EntryData(const EntryData&) = delete;
  EntryData& operator=(const EntryData&) = delete;

  // 1 when the data is open; 0 when it cannot be opened: the method is neither stored nor
  // deflated, the local header is bad, or (BadPassword) the encryption check byte differs.
  int Open(unzFile archive);
  // Up to `length` bytes. Reading an entry that is not open fails.
  EntryReadResult Read(void* buffer, DWORD length);
  // Ends the read. 0 when the whole entry was delivered and its CRC-32 does not match.
  int Close();

  bool IsOpen() const { return archive != nullptr; }
  bool BadPassword() const { return badPassword; }

 private:
  EntryReadResult ReadPlain(BYTE* out, DWORD length);

  unzFile archive;
  std::unique_ptr<EncryptedEntryData> encrypted;
  bool badPassword;
};

// Compression methods the reader handles.
constexpr DWORD ZIP_METHOD_STORED = 0;
constexpr DWORD ZIP_METHOD_DEFLATED = 8;
// General-purpose flag bits.
constexpr DWORD ZIP_FLAG_ENCRYPTED = 0x0001;
constexpr DWORD ZIP_FLAG_DATA_DESCRIPTOR = 0x0008;

inline bool IsSupportedMethod(DWORD method) {
  return method == ZIP_METHOD_STORED || method == ZIP_METHOD_DEFLATED;
}
