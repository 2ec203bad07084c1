/*
 * Turns a list of entry descriptions into the bytes of a ZIP archive, including archives whose
 * parts contradict each other. BuildArchive goes over the entries twice: the first pass writes
 * local headers, payloads and data descriptors and notes in Written where each entry landed, and
 * the second writes the central directory from those notes and the overrides of the entry. The end
 * record closes the archive, with the ZIP64 end record and locator before it if at least one entry
 * asks for ZIP64. Word, Long and Quad append little-endian values, while PutWord and PutLong
 * overwrite bytes in a finished archive.
 */
#include "zip_builder.h"

#include <zlib.h>

#include "traditional_cipher.h"

namespace zip_test {
namespace {

// Only the low 16 bits are written, low byte first: 0x1234 becomes 34 12.
void Word(std::vector<BYTE>& out, DWORD v) {
  out.push_back(static_cast<BYTE>(v));
  out.push_back(static_cast<BYTE>(v >> 8));
}
void Long(std::vector<BYTE>& out, DWORD v) {
  Word(out, v & 0xFFFF);
  Word(out, v >> 16);
}
void Quad(std::vector<BYTE>& out, uint64_t v) {
  Long(out, static_cast<DWORD>(v));
  Long(out, static_cast<DWORD>(v >> 32));
}
void Bytes(std::vector<BYTE>& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }

std::string Deflate(const std::string& data) {
  z_stream z{};
  // Negative window bits give a raw deflate stream without the zlib header and trailer, which is
  // the form method 8 needs.
  deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives room for the worst case, so the single call with Z_FINISH can complete; the
  // spare bytes are cut off afterwards.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Encrypts with the empty password: the key stream byte is XORed in and the key updated
// with the plain byte, the mirror of TraditionalCipher::Decrypt.
std::string Encrypt(const std::string& payload, BYTE checkByte) {
  TraditionalCipher cipher("");
  // Eleven fixed bytes and the check byte form the 12-byte encryption header. It runs through the
  // same key stream as the payload, so it must come first, and it makes the packed size 12 bytes
  // larger.
  std::string plain = "0123456789A";
  plain += static_cast<char>(checkByte);
  plain += payload;
  std::string out;
  for (char c : plain) {
    BYTE p = static_cast<BYTE>(c);
    out += static_cast<char>(p ^ cipher.StreamByte());
    cipher.Update(p);
  }
  return out;
}

struct Written {
  DWORD offset, crc, packed, flags;
};

}  // namespace

// Both bytes must already exist, as nothing here grows the vector or checks the position.
void PutWord(std::vector<BYTE>& bytes, size_t at, WORD value) {
  bytes[at] = static_cast<BYTE>(value);
  bytes[at + 1] = static_cast<BYTE>(value >> 8);
}

void PutLong(std::vector<BYTE>& bytes, size_t at, DWORD value) {
  PutWord(bytes, at, static_cast<WORD>(value));
  PutWord(bytes, at + 2, static_cast<WORD>(value >> 16));
}

std::vector<BYTE> BuildArchive(const std::vector<BuiltEntry>& entries) {
  std::vector<BYTE> out;
  std::vector<Written> written;
  for (const BuiltEntry& e : entries) {
    // The CRC covers the plain data, before compression and encryption. An override replaces it
    // everywhere, including the check byte below: 0x12345678 gives 0x12, so the password still
    // fits and only the data check can fail.
    DWORD crc = e.crc.value_or(static_cast<DWORD>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()))));
    std::string payload = e.method == 8 ? Deflate(e.data) : e.data;
    DWORD flags = (e.encrypted ? 1 : 0) | (e.dataDescriptor ? 8 : 0);
    if (e.encrypted) {
      BYTE check = e.dataDescriptor ? static_cast<BYTE>(e.dosDateTime >> 8) : static_cast<BYTE>(crc >> 24);
      // XOR with a value other than zero changes the check byte whatever it was.
      payload = Encrypt(payload, e.wrongCheckByte ? check ^ 0x5A : check);
    }
    // The size of the output before the header is appended is the offset of this entry.
    Written w{static_cast<DWORD>(out.size()), crc, static_cast<DWORD>(payload.size()), flags};
    bool descriptor = e.dataDescriptor;
    Long(out, 0x04034b50);
    Word(out, 20);
    Word(out, flags);
    Word(out, e.method);
    Long(out, e.dosDateTime);
    // With a descriptor the header holds zeros and the real values follow the payload. The ZIP64
    // overrides are not used here, so a false size in the central directory disagrees with this
    // header.
    Long(out, descriptor ? 0 : crc);
    Long(out, descriptor ? 0 : w.packed);
    Long(out, descriptor ? 0 : static_cast<DWORD>(e.data.size()));
    Word(out, static_cast<DWORD>(e.name.size()));
    Word(out, static_cast<DWORD>(e.localExtra.size()));
    Bytes(out, e.name);
    Bytes(out, e.localExtra);
    Bytes(out, payload);
    if (descriptor) {
      Long(out, 0x08074b50);
      Long(out, crc);
      if (e.zip64) {
        Quad(out, w.packed);
        Quad(out, e.data.size());
      } else {
        Long(out, w.packed);
        Long(out, static_cast<DWORD>(e.data.size()));
      }
    }
    written.push_back(w);
  }
  DWORD central = static_cast<DWORD>(out.size());
  bool anyZip64 = false;
  for (size_t i = 0; i < entries.size(); ++i) {
    const BuiltEntry& e = entries[i];
    const Written& w = written[i];
    std::vector<BYTE> extra;
    anyZip64 = anyZip64 || e.zip64;
    // 0 writes a field with no values, -1 writes none. The array limits the count to 3, which
    // gives 24 bytes.
    if (e.zip64 && e.zip64Values >= 0) {
      const uint64_t values[] = {e.zip64Unpacked.value_or(e.data.size()), e.zip64Packed.value_or(w.packed),
                                 e.zip64Offset.value_or(w.offset)};
      Word(extra, 1);
      Word(extra, static_cast<DWORD>(8 * e.zip64Values));
      for (int v = 0; v < e.zip64Values; ++v) Quad(extra, values[v]);
    }
    Bytes(extra, e.centralExtra);
    const DWORD mark = 0xFFFFFFFF;
    Long(out, 0x02014b50);
    Word(out, e.versionMadeBy);
    Word(out, e.zip64 ? 45 : 20);
    Word(out, w.flags);
    Word(out, e.method);
    Long(out, e.dosDateTime);
    Long(out, w.crc);
    Long(out, e.zip64 ? mark : w.packed);
    Long(out, e.zip64 ? mark : static_cast<DWORD>(e.data.size()));
    Word(out, static_cast<DWORD>(e.name.size()));
    Word(out, static_cast<DWORD>(extra.size()));
    Word(out, 0);  // comment
    Word(out, 0);  // disk
    Word(out, 0);  // internal attributes
    Long(out, e.externalAttributes);
    Long(out, e.zip64 ? e.centralOffset.value_or(mark) : w.offset);
    Bytes(out, e.name);
    out.insert(out.end(), extra.begin(), extra.end());
  }
  // Taken before the ZIP64 records are appended, so that it covers the central directory alone.
  DWORD centralSize = static_cast<DWORD>(out.size()) - central;
  if (anyZip64) {
    DWORD record = static_cast<DWORD>(out.size());
    Long(out, 0x06064b50);
    // Two words, two longs and four quads follow: 4 + 8 + 32 = 44.
    Quad(out, 44);  // the record's size after this field
    Word(out, 45);
    Word(out, 45);
    Long(out, 0);
    Long(out, 0);
    Quad(out, entries.size());
    Quad(out, entries.size());
    Quad(out, centralSize);
    Quad(out, central);
    Long(out, 0x07064b50);
    Long(out, 0);
    Quad(out, record);
    Long(out, 1);
  }
  Long(out, 0x06054b50);
  Word(out, 0);
  Word(out, 0);
  // The marks send the reader to the ZIP64 end record for the real counts, size and offset.
  Word(out, anyZip64 ? 0xFFFF : static_cast<DWORD>(entries.size()));
  Word(out, anyZip64 ? 0xFFFF : static_cast<DWORD>(entries.size()));
  Long(out, anyZip64 ? 0xFFFFFFFF : centralSize);
  Long(out, anyZip64 ? 0xFFFFFFFF : central);
  Word(out, 0);
  return out;
}

}  // namespace zip_test
