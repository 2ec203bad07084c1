/*
 * Delivers an entry's decompressed bytes straight from the archive held in memory rather than
 * through minizip's own read. Open finds where the data starts, checks the encryption header if
 * there is one and sets up the inflater; Read copies or inflates in pieces; Close releases the
 * state and judges the CRC-32. input points into the source buffer and is not a copy, so that
 * buffer must stay in place until reading is done. input and inputLeft move together, as do crc
 * and remaining.
 */
#include "entry_data.h"

#include <cstring>
#include <new>

#include "central_record.h"
#include "local_header.h"
#include "zip_reader.h"

namespace {

constexpr char kEmptyPassword[] = "";
// zlib counts in 32 bits: give it at most this much at once.
constexpr uint64_t kLargestStep = 1u << 30;

// The last encryption header byte must equal this: the CRC-32's high byte, or the DOS
// time's high byte when the sizes and CRC follow the data.
BYTE CheckByte(const unz_file_info64& info) {
  if (info.flag & ZIP_FLAG_DATA_DESCRIPTOR) return static_cast<BYTE>(info.dosDate >> 8);
  return static_cast<BYTE>(info.crc >> 24);
}

uint64_t Smallest(uint64_t a, uint64_t b) { return a < b ? a : b; }

}  // namespace

EntryData::EntryData()
    : open(false),
      badPassword(false),
      method(0),
      expectedCrc(0),
      crc(0),
      remaining(0),
      input(nullptr),
      inputLeft(0),
      inflater{},
      inflaterReady(false),
      streamEnded(false) {}

EntryData::~EntryData() { Close(); }

int EntryData::Open(unzFile archive, const MemoryArchiveSource& source) {
  // Ends an earlier read first, so one object can serve entry after entry; the CRC-32 verdict on
  // that read is dropped here.
  Close();
  badPassword = false;
  CentralRecord record;
  LocalHeader local;
  if (ReadCentralRecord(archive, &record, nullptr, 0) != CentralFault::None) return 0;
  const unz_file_info64& info = record.info;
  if (!IsSupportedMethod(info.compression_method)) return 0;
  if (!FindLocalHeader(archive, source, record, &local)) return 0;
  uint64_t start = local.data;

  method = info.compression_method;
  expectedCrc = static_cast<DWORD>(info.crc);
  crc = 0;
  remaining = info.uncompressed_size;
  streamEnded = false;
  // Data that runs past the archive's end is cut there; reading then fails where it stops.
  input = source.buffer + (start < source.size ? start : source.size);
  // With source.size 1000, start 900 and compressed_size 300, inputLeft is 100. Comparing start
  // first keeps the subtraction from wrapping.
  inputLeft = start < source.size ? Smallest(info.compressed_size, source.size - start) : 0;

  if (info.flag & ZIP_FLAG_ENCRYPTED) {
    cipher.emplace(kEmptyPassword);
    BYTE header[ZIP_ENCRYPTION_HEADER_SIZE];
    if (inputLeft < sizeof header) return 0;
    memcpy(header, input, sizeof header);
    // The header counts towards compressed_size, so it is taken off inputLeft before the data is
    // read.
    input += sizeof header;
    inputLeft -= sizeof header;
    cipher->Decrypt(header, sizeof header);
    if (header[ZIP_ENCRYPTION_HEADER_SIZE - 1] != CheckByte(info)) {
      badPassword = true;
      return 0;
    }
  }
  if (method == ZIP_METHOD_DEFLATED) {
    // Only deflated data needs the plain buffer; stored data is decrypted in place in the caller's
    // buffer.
    if (cipher && !StartDecryption()) return 0;
    if (inflateInit2(&inflater, -MAX_WBITS) != Z_OK) return 0;
    inflaterReady = true;
  }
  // Set last, so Read refuses after a failed Open. Close still frees the cipher and buffer then,
  // as it does so before testing open.
  open = true;
  return 1;
}

int EntryData::StartDecryption() {
  plain.reset(new (std::nothrow) BYTE[ZIP_TRANSFER_CHUNK]);
  return plain != nullptr;
}

EntryReadResult EntryData::Read(void* buffer, DWORD length) {
  if (!open) return {0, false, true};
  BYTE* out = static_cast<BYTE*>(buffer);
  EntryReadResult result = method == ZIP_METHOD_DEFLATED ? ReadDeflated(out, length) : ReadStored(out, length);
  if (result.failed) return {0, false, true};
  result.endReached = result.delivered > 0 && remaining == 0;
  return result;
}

void EntryData::Account(const BYTE* data, DWORD count) {
  crc = static_cast<DWORD>(crc32(crc, data, count));
  remaining -= count;
}

// Hands the next `count` input bytes out, decrypted into the plain buffer when encrypted.
void EntryData::TakeInput(DWORD count, const BYTE** data) {
  // The archive itself must stay unchanged, so decryption works on a copy. count must then not
  // exceed ZIP_TRANSFER_CHUNK, the size of plain; ReadDeflated keeps to that.
  if (cipher) {
    memcpy(plain.get(), input, count);
    cipher->Decrypt(plain.get(), count);
    *data = plain.get();
  } else {
    *data = input;
  }
  input += count;
  inputLeft -= count;
}

EntryReadResult EntryData::ReadStored(BYTE* out, DWORD length) {
  DWORD n = static_cast<DWORD>(Smallest(Smallest(length, remaining), inputLeft));
  if (n == 0) return {0, false, false};
  memcpy(out, input, n);
  if (cipher) cipher->Decrypt(out, n);
  input += n;
  inputLeft -= n;
  Account(out, n);
  return {n, false, false};
}

EntryReadResult EntryData::ReadDeflated(BYTE* out, DWORD length) {
  DWORD delivered = 0;
  while (delivered < length && remaining > 0 && !streamEnded) {
    // New input is handed over only when the last is used up, since TakeInput overwrites the plain
    // buffer that next_in may still point into.
    if (inflater.avail_in == 0 && inputLeft > 0) {
      DWORD step = static_cast<DWORD>(Smallest(inputLeft, cipher ? ZIP_TRANSFER_CHUNK : kLargestStep));
      const BYTE* data = nullptr;
      TakeInput(step, &data);
      inflater.next_in = const_cast<BYTE*>(data);
      inflater.avail_in = step;
    }
    DWORD room = static_cast<DWORD>(Smallest(Smallest(length - delivered, remaining), kLargestStep));
    inflater.next_out = out + delivered;
    inflater.avail_out = room;
    int status = inflate(&inflater, Z_SYNC_FLUSH);
    DWORD produced = room - inflater.avail_out;
    Account(out + delivered, produced);
    delivered += produced;
    if (status == Z_STREAM_END) {
      streamEnded = true;
    } else if (status == Z_BUF_ERROR) {
      if (inflater.avail_in == 0 && inputLeft == 0) break;  // the stream is cut short
    } else if (status != Z_OK) {
      return {0, false, true};
    }
  }
  return {delivered, false, false};
}

int EntryData::Close() {
  if (inflaterReady) inflateEnd(&inflater);
  inflaterReady = false;
  inflater = z_stream{};
  cipher.reset();
  plain.reset();
  if (!open) return 1;
  open = false;
  // The CRC-32 counts only when all the expected bytes came out; a read stopped half way returns
  // 1.
  return remaining != 0 || crc == expectedCrc;
}
