#include "entry_data.h"

#include "encrypted_entry_data.h"

namespace {

// minizip reads return an int: ask for at most this much at once.
constexpr DWORD kLargestRead = 1u << 30;

}  // namespace

EntryData::EntryData() : archive(nullptr), badPassword(false) {}

EntryData::~EntryData() { Close(); }

int EntryData::Open(unzFile zip) {
  Close();
  badPassword = false;
  unz_file_info64 info;
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return 0;
  if (!IsSupportedMethod(info.compression_method)) return 0;
  if (info.flag & ZIP_FLAG_ENCRYPTED) {
    encrypted = EncryptedEntryData::Open(zip, info, &badPassword);
    if (!encrypted) return 0;
  } else if (unzOpenCurrentFile(zip) != UNZ_OK) {
    unzCloseCurrentFile(zip);
    return 0;
  }
  archive = zip;
  return 1;
}

EntryReadResult EntryData::Read(void* buffer, DWORD length) {
  if (!archive) return {0, false, true};
  if (encrypted) return encrypted->Read(static_cast<BYTE*>(buffer), length);
  return ReadPlain(static_cast<BYTE*>(buffer), length);
}

EntryReadResult EntryData::ReadPlain(BYTE* out, DWORD length) {
  DWORD delivered = 0;
  while (delivered < length) {
    DWORD ask = length - delivered < kLargestRead ? length - delivered : kLargestRead;
    int n = unzReadCurrentFile(archive, out + delivered, ask);
    if (n < 0) return {0, false, true};
    if (n == 0) break;
    delivered += static_cast<DWORD>(n);
    if (unzeof(archive) == 1) break;
  }
  return {delivered, delivered > 0 && unzeof(archive) == 1, false};
}

int EntryData::Close() {
  if (!archive) return 1;
  int crcMatches = 1;
  if (encrypted) {
    crcMatches = encrypted->Close();
    encrypted.reset();
  } else if (unzCloseCurrentFile(archive) == UNZ_CRCERROR) {
    crcMatches = 0;
  }
  archive = nullptr;
  return crcMatches;
}
