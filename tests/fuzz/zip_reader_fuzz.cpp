// Any bytes as an archive: open, list every entry, find it by its name, extract it in chunks.
#include <cstddef>
#include <cstdint>

#include "zip_reader.h"

namespace {

constexpr LONG kMaxEntries = 256;
constexpr int kMaxChunks = 64;  // per entry, so that one input stays fast

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  ZipReader* reader = OpenFromMemory(data, static_cast<LONG>(size));
  if (!reader) return 0;
  ZipEntry count;
  GetEntry(reader, -1, &count);
  static BYTE chunk[ZIP_TRANSFER_CHUNK];
  for (LONG i = 0; i < count.entryIndex && i < kMaxEntries; ++i) {
    ZipEntry entry;
    if (GetEntry(reader, i, &entry) == ZIPRES_OK) {
      LONG found = -1;
      FindEntry(reader, entry.path, 1, &found, nullptr);
    }
    for (int n = 0; n < kMaxChunks; ++n)
      if (ExtractToMemory(reader, i, chunk, sizeof chunk) != ZIPRES_MORE_DATA) break;
  }
  Close(reader);
  return 0;
}
