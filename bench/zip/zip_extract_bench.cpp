// Extraction of every entry of a large archive to memory in 16,384-byte chunks, beside a raw
// zlib inflate of the same deflate streams. The archive comes from compare.py (or any path
// in ZIP_BENCH_ARCHIVE).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "raw_inflate.h"
#include "zip_reader.h"

namespace {

using bench::Stream;

// The archive file and what the benchmarks need from it. The `streams` are found in `bytes` and
// are inflated out of it, so both are kept together; `unpackedTotal` is the sum of the streams'
// unpacked sizes and is the basis of every throughput figure here.
struct Archive {
  std::vector<BYTE> bytes;
  std::vector<Stream> streams;
  size_t unpackedTotal = 0;
};

// The lambda initialises a static, so the file is read once, on the first call, and all benchmarks
// share the result. The object is never deleted and stays valid until the process ends. Without
// the environment variable `streams` stays empty, which Ready turns into a skip.
const Archive* LoadArchive() {
  static Archive* archive = [] {
    auto* a = new Archive;
    const char* path = getenv("ZIP_BENCH_ARCHIVE");
    if (!path) return a;
    std::ifstream in(path, std::ios::binary);
    a->bytes.assign(std::istreambuf_iterator<char>(in), {});
    a->streams = bench::FindStreams(a->bytes);
    for (const Stream& s : a->streams) a->unpackedTotal += s.unpacked;
    return a;
  }();
  return archive;
}

// SkipWithError only marks the run and does not leave the benchmark function, so a caller must
// return when this gives false.
bool Ready(benchmark::State& state, const Archive* archive) {
  if (!archive->streams.empty()) return true;
  state.SkipWithError("set ZIP_BENCH_ARCHIVE to an archive (bench/zip/compare.py makes one)");
  return false;
}

void BM_ZipReaderExtractAll(benchmark::State& state) {
  const Archive* archive = LoadArchive();
  if (!Ready(state, archive)) return;
  std::vector<BYTE> chunk(ZIP_TRANSFER_CHUNK);
  for (auto _ : state) {
    // Opening and closing the reader happen inside the timed loop, so their cost is part of the
    // result.
    ZipReader* reader = OpenFromMemory(archive->bytes.data(), static_cast<LONG>(archive->bytes.size()));
    ZipEntry count;
    // Index -1 asks for no single entry: the `entryIndex` it fills in is the loop's upper bound.
    GetEntry(reader, -1, &count);
    for (LONG i = 0; i < count.entryIndex; ++i) {
      ZipEntry entry;
      GetEntry(reader, i, &entry);
      if (entry.unpackedSize == 0) continue;
      DWORD result;
      // Repeated calls with the same index continue the same entry, each overwriting the chunk. An
      // entry of 40,000 bytes comes as 16,384, 16,384 and 7,232 bytes.
      do {
        result = ExtractToMemory(reader, i, chunk.data(), ZIP_TRANSFER_CHUNK);
        benchmark::DoNotOptimize(chunk.data());
      } while (result == ZIPRES_MORE_DATA);
      if (result != ZIPRES_OK) state.SkipWithError("extraction failed");
    }
    Close(reader);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * archive->unpackedTotal));
}

// zlib alone over the same streams, into the same chunk size; `withCrc` adds the CRC-32
// that any ZIP reader computes over the output.
void RawInflate(benchmark::State& state, bool withCrc) {
  const Archive* archive = LoadArchive();
  if (!Ready(state, archive)) return;
  std::vector<BYTE> chunk(ZIP_TRANSFER_CHUNK);
  z_stream z{};
  // Negative window bits select raw deflate without the zlib header and trailer, which is how ZIP
  // entries are stored. The one state serves all streams and is freed after the loop.
  inflateInit2(&z, -MAX_WBITS);
  for (auto _ : state) {
    for (const Stream& s : archive->streams) {
      uLong crc = 0;
      if (!bench::InflateStream(archive->bytes, s, chunk, z, withCrc, &crc)) state.SkipWithError("raw inflate failed");
      benchmark::DoNotOptimize(chunk.data());
      // Consuming the checksum keeps the compiler from dropping its computation as unused.
      benchmark::DoNotOptimize(crc);
    }
  }
  inflateEnd(&z);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * archive->unpackedTotal));
}

void BM_RawInflate(benchmark::State& state) { RawInflate(state, false); }
void BM_RawInflateWithCrc(benchmark::State& state) { RawInflate(state, true); }

}  // namespace

BENCHMARK(BM_ZipReaderExtractAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawInflateWithCrc)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
