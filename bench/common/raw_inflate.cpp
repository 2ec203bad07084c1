// Raw inflate + CRC-32 over the entries of an archive in memory.
#include "raw_inflate.h"

#include <minizip/unzip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "memory_archive_stream.h"

namespace bench {

// Minizip serves only to locate the data; the decompression itself is done by direct zlib calls.
// FindStreams walks the archive directory and records where each non-empty entry's bytes start.
// InflateAll then hands those records one by one to InflateStream, along with a single z_stream
// and chunk that all entries share. The recorded offsets index into the archive vector, so its
// contents must stay unchanged between the two steps.
std::vector<Stream> FindStreams(std::vector<BYTE>& archive) {
  std::vector<Stream> streams;
  MemoryArchiveSource source{archive.data(), static_cast<DWORD>(archive.size())};
  zlib_filefunc64_def functions;
  FillMemoryArchiveFunctions(&functions, &source);
  unzFile zip = unzOpen2_64(&source, &functions);
  if (!zip) return streams;
  for (int r = unzGoToFirstFile(zip); r == UNZ_OK; r = unzGoToNextFile(zip)) {
    unz_file_info64 info;
    unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    int method = 0;
    if (info.uncompressed_size == 0 || unzOpenCurrentFile2(zip, &method, nullptr, 1) != UNZ_OK) continue;
    streams.push_back({static_cast<size_t>(unzGetCurrentFileZStreamPos64(zip)),
                       static_cast<size_t>(info.compressed_size),
                       static_cast<size_t>(info.uncompressed_size), method,
                       static_cast<uint32_t>(info.crc)});
    unzCloseCurrentFile(zip);
  }
  unzClose(zip);
  return streams;
}

bool InflateStream(const std::vector<BYTE>& archive, const Stream& s, std::vector<BYTE>& chunk, z_stream& z,
                   bool withCrc, uLong* crc) {
  // The chunk must not be empty, since its size is the step of the copy loop below.
  const size_t chunkBytes = chunk.size();
  *crc = crc32(0, nullptr, 0);
  const BYTE* in = archive.data() + s.offset;
  if (s.method == 0) {
    // With a 16384-byte chunk, an entry of 40000 bytes is copied as 16384, 16384 and 7232.
    for (size_t done = 0; done < s.unpacked; done += chunkBytes) {
      size_t n = std::min(chunkBytes, s.unpacked - done);
      std::memcpy(chunk.data(), in + done, n);
      if (withCrc) *crc = crc32(*crc, chunk.data(), static_cast<uInt>(n));
    }
    return true;
  }
  // The reset keeps the allocated state and the raw format chosen in inflateInit2, so the caller
  // must have initialised z already.
  inflateReset(&z);
  z.next_in = const_cast<BYTE*>(in);
  z.avail_in = static_cast<uInt>(s.packed);
  int status = Z_OK;
  // Truncated input ends the loop too: once zlib can make no progress it returns Z_BUF_ERROR, not
  // Z_OK.
  while (status == Z_OK) {
    z.next_out = chunk.data();
    z.avail_out = static_cast<uInt>(chunkBytes);
    status = inflate(&z, Z_SYNC_FLUSH);
    if (withCrc) *crc = crc32(*crc, chunk.data(), static_cast<uInt>(chunkBytes - z.avail_out));
  }
  return status == Z_STREAM_END;
}

bool InflateAll(std::vector<BYTE>& archive, RawInflateTotals* totals, size_t chunkBytes) {
  std::vector<Stream> streams = FindStreams(archive);
  std::vector<BYTE> chunk(chunkBytes);
  z_stream z{};
  // Negative window bits select raw deflate, because ZIP entries carry no zlib header or trailer.
  inflateInit2(&z, -MAX_WBITS);
  bool ok = true;
  for (const Stream& s : streams) {
    uLong crc = 0;
    // InflateStream stands first in the condition so that later entries are still inflated after
    // one has failed.
    ok = InflateStream(archive, s, chunk, z, true, &crc) && ok && crc == s.crc;
    totals->entries += 1;
    totals->bytes += s.unpacked;
  }
  inflateEnd(&z);
  return ok;
}

}  // namespace bench
