// Reading the decompressed data of the entry minizip is positioned on.
#pragma once

#include <minizip/unzip.h>
#include <zlib.h>

#include <memory>
#include <optional>

#include "memory_archive_stream.h"
#include "platform/types.h"
#include "traditional_cipher.h"

struct EntryReadResult {
  DWORD delivered;  // bytes put into the caller's buffer (0 when failed)
  bool endReached;  // this read delivered the entry's last byte
  bool failed;      // the data is corrupt or ends early
};

// minizip checks the local header and says where the entry's data starts; the data is then
// read straight from the archive in memory: copied (stored) or inflated by zlib (deflated),
// decrypted first under the traditional encryption (with the empty password; the
// distribution's minizip has no decryption), with the CRC-32 kept along the way.
class EntryData {
 public:
  EntryData();
  ~EntryData();
  EntryData(const EntryData&) = delete;
  EntryData& operator=(const EntryData&) = delete;

  // 1 when the data is open; 0 when it cannot be opened: the method is neither stored nor
  // deflated, the local header is bad, or (BadPassword) the encryption check byte differs.
  int Open(unzFile archive, const MemoryArchiveSource& source);
  // Up to `length` bytes. Reading an entry that is not open fails.
  EntryReadResult Read(void* buffer, DWORD length);
  // Ends the read. 0 when the whole entry was delivered and its CRC-32 does not match.
  int Close();

  bool IsOpen() const { return open; }
  bool BadPassword() const { return badPassword; }

 private:
  int StartDecryption();
  EntryReadResult ReadStored(BYTE* out, DWORD length);
  EntryReadResult ReadDeflated(BYTE* out, DWORD length);
  void TakeInput(DWORD count, const BYTE** data);
  void Account(const BYTE* data, DWORD count);

  bool open;
  bool badPassword;
  DWORD method;
  DWORD expectedCrc;
  DWORD crc;
  uint64_t remaining;  // decompressed bytes still to deliver
  const BYTE* input;   // the entry's bytes in the archive not yet taken
  uint64_t inputLeft;
  std::optional<TraditionalCipher> cipher;
  std::unique_ptr<BYTE[]> plain;  // decrypted input for the inflater
  z_stream inflater;
  bool inflaterReady;
  bool streamEnded;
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
