/*
 * Reads an entry under the traditional encryption by taking its raw bytes from minizip, decrypting
 * them and, for deflated data, inflating them. Open checks the encryption header and prepares the
 * inflater, Read then delivers plain bytes in pieces, and Close ends the raw read and judges the
 * CRC-32. The cipher's state moves on with each byte, so the bytes must pass through it once and
 * in archive order, header first.
 */
#include "encrypted_entry_data.h"

#include <cstring>
#include <new>

#include "zip_reader.h"

namespace {

constexpr char kEmptyPassword[] = "";

// The last header byte must equal this: the CRC-32's high byte, or the DOS time's high
// byte when the sizes and CRC follow the data.
BYTE CheckByte(const unz_file_info64& info) {
  // dosDate holds the date in its high 16 bits and the time in its low 16, so 0x5A218C40 gives
  // 0x8C.
  if (info.flag & ZIP_FLAG_DATA_DESCRIPTOR) return static_cast<BYTE>(info.dosDate >> 8);
  return static_cast<BYTE>(info.crc >> 24);
}

}  // namespace

EncryptedEntryData::EncryptedEntryData(unzFile zip, const unz_file_info64& info)
    : archive(zip),
      method(info.compression_method),
      expectedCrc(info.crc),
      crc(0),
      remaining(info.uncompressed_size),
      cipher(kEmptyPassword),
      inflater{},
      inflaterReady(false),
      inputDone(false),
      streamEnded(false),
      open(false) {}

EncryptedEntryData::~EncryptedEntryData() { Close(); }

std::unique_ptr<EncryptedEntryData> EncryptedEntryData::Open(unzFile zip,
                                                             const unz_file_info64& info,
                                                             bool* badPassword) {
  *badPassword = false;
  int rawMethod = 0;
  if (unzOpenCurrentFile2(zip, &rawMethod, nullptr, 1) != UNZ_OK) return nullptr;
  std::unique_ptr<EncryptedEntryData> data(new (std::nothrow) EncryptedEntryData(zip, info));
  if (!data) {
    unzCloseCurrentFile(zip);
    return nullptr;
  }
  // From here on an early return destroys data, and its destructor closes the raw read because
  // open is set; before this point it must be closed by hand.
  data->open = true;
  BYTE header[ZIP_ENCRYPTION_HEADER_SIZE];
  if (unzReadCurrentFile(zip, header, sizeof header) != static_cast<int>(sizeof header))
    return nullptr;
  data->cipher.Decrypt(header, sizeof header);
  // Only one byte is compared, so a wrong password still passes about once in 256 tries.
  if (header[ZIP_ENCRYPTION_HEADER_SIZE - 1] != CheckByte(info)) {
    *badPassword = true;
    return nullptr;
  }
  if (!data->Start()) return nullptr;
  return data;
}

int EncryptedEntryData::Start() {
  if (method != ZIP_METHOD_DEFLATED) return 1;
  input.reset(new (std::nothrow) BYTE[ZIP_TRANSFER_CHUNK]);
  // Negative window bits select raw deflate, since ZIP data has no zlib header or trailer.
  if (!input || inflateInit2(&inflater, -MAX_WBITS) != Z_OK) return 0;
  inflaterReady = true;
  return 1;
}

EntryReadResult EncryptedEntryData::Read(BYTE* out, DWORD length) {
  EntryReadResult result =
      method == ZIP_METHOD_DEFLATED ? ReadDeflated(out, length) : ReadStored(out, length);
  if (result.failed) return {0, false, true};
  // An entry of zero bytes never reports its end, because nothing is delivered.
  result.endReached = result.delivered > 0 && remaining == 0;
  return result;
}

void EncryptedEntryData::Account(const BYTE* data, DWORD count) {
  crc = static_cast<DWORD>(crc32(crc, data, count));
  remaining -= count;
}

EntryReadResult EncryptedEntryData::ReadStored(BYTE* out, DWORD length) {
  DWORD delivered = 0;
  while (delivered < length && remaining > 0) {
    uint64_t want = length - delivered;
    if (want > remaining) want = remaining;
    if (want > ZIP_TRANSFER_CHUNK) want = ZIP_TRANSFER_CHUNK;
    int n = unzReadCurrentFile(archive, out + delivered, static_cast<unsigned>(want));
    if (n < 0) return {0, false, true};
    if (n == 0) break;
    cipher.Decrypt(out + delivered, static_cast<DWORD>(n));
    Account(out + delivered, static_cast<DWORD>(n));
    delivered += static_cast<DWORD>(n);
  }
  return {delivered, false, false};
}

// Next decrypted block of compressed bytes; 0 on a read error.
int EncryptedEntryData::Refill() {
  int n = unzReadCurrentFile(archive, input.get(), ZIP_TRANSFER_CHUNK);
  if (n < 0) return 0;
  if (n == 0) inputDone = true;
  cipher.Decrypt(input.get(), static_cast<DWORD>(n));
  inflater.next_in = input.get();
  inflater.avail_in = static_cast<uInt>(n);
  return 1;
}

EntryReadResult EncryptedEntryData::ReadDeflated(BYTE* out, DWORD length) {
  DWORD delivered = 0;
  while (delivered < length && remaining > 0 && !streamEnded) {
    // Once the input has run out, inflate is still called with none, so output it holds back can
    // come out.
    if (inflater.avail_in == 0 && !inputDone && !Refill()) return {0, false, true};
    uint64_t room = length - delivered;
    if (room > remaining) room = remaining;
    if (room > ZIP_TRANSFER_CHUNK) room = ZIP_TRANSFER_CHUNK;
    inflater.next_out = out + delivered;
    inflater.avail_out = static_cast<uInt>(room);
    int status = inflate(&inflater, Z_SYNC_FLUSH);
    // avail_out is what inflate left unused: with room 100 and 30 left, 70 bytes were produced.
    DWORD produced = static_cast<DWORD>(room) - inflater.avail_out;
    Account(out + delivered, produced);
    delivered += produced;
    if (status == Z_STREAM_END) streamEnded = true;
    else if (status == Z_BUF_ERROR && inflater.avail_in == 0 && inputDone) break;
    else if (status != Z_OK && status != Z_BUF_ERROR) return {0, false, true};
  }
  return {delivered, false, false};
}

int EncryptedEntryData::Close() {
  if (!open) return 1;
  open = false;
  if (inflaterReady) inflateEnd(&inflater);
  inflaterReady = false;
  unzCloseCurrentFile(archive);
  // A partly read entry passes, as its CRC-32 so far covers only some of the data. A second call
  // returns 1 whatever the first found, so the first result is the one to use.
  return remaining != 0 || crc == expectedCrc;
}
