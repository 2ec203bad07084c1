// Chunked extraction into memory.
#include <gtest/gtest.h>

#include "zip_fixtures.h"

namespace {

using zip_test::ArchiveDir;
using zip_test::OpenArchive;
using zip_test::RunTool;

// The result rows below hold one code per call, so {M, M, K} reads as two full chunks and then the
// call that ends the entry.
constexpr DWORD M = ZIPRES_MORE_DATA;
constexpr DWORD K = ZIPRES_OK;

std::string UnzipBytes(const std::string& archive, const std::string& name) {
  return RunTool({"unzip", "-p", (ArchiveDir() / archive).string(), name});
}

// The expected rows follow from a 16384-byte chunk: 40000 bytes are 2 * 16384 + 7232, so two calls
// report more data and the third ends with 7232. The success code comes together with the last
// byte, not on an extra empty call, which is why 32768 bytes give {M, K} with a full last chunk.
TEST(ZipExtractMemory, ChunkResultsAndBytes) {
  struct Case {
    const char* archive;
    const char* name;
    std::vector<DWORD> results;
    DWORD lastSize;
  } cases[] = {
      {"python_mixed.zip", "big/deflated40000.bin", {M, M, K}, 7232},
      {"python_mixed.zip", "big/stored40000.bin", {M, M, K}, 7232},
      {"python_mixed.zip", "big/exact32768.bin", {M, K}, 16384},
      {"python_mixed.zip", "stored.txt", {K}, 104},
      {"python_stream.zip", "stream/deflated.bin", {M, M, K}, 7232},  // data descriptors
      {"python_stream.zip", "stream/stored.bin", {K}, 3000},
      {"infozip.zip", "tree/sub/b.bin", {M, M, M, M, K}, 70000 - 4 * 16384},
      {"infozip_stream.zip", "tree/sub/b.bin", {M, M, M, M, K}, 70000 - 4 * 16384},
      {"infozip_stored.zip", "tree/one.bin", {K}, 1},
  };
  for (const Case& c : cases) {
    OpenArchive zip(c.archive);
    ASSERT_NE(zip.get(), nullptr) << c.archive;
    LONG index = zip.IndexOf(c.name);
    // IndexOf returns -1 for a name that is not in the archive, so this stops before a bad index
    // reaches the extraction.
    ASSERT_GE(index, 0) << c.name;
    std::vector<DWORD> results, sizes;
    std::string data = zip.ExtractChunked(index, ZIP_TRANSFER_CHUNK, &results, &sizes);
    EXPECT_EQ(results, c.results) << c.archive << " " << c.name;
    EXPECT_EQ(sizes.back(), c.lastSize) << c.name;
    EXPECT_EQ(data, UnzipBytes(c.archive, c.name)) << c.archive << " " << c.name;
  }
}

// A buffer of exactly the entry's size must give ZIPRES_OK at once, not ZIPRES_MORE_DATA followed
// by an empty call.
TEST(ZipExtractMemory, WholeEntryInOneCall) {
  OpenArchive zip("infozip.zip");
  LONG index = zip.IndexOf("tree/sub/b.bin");
  ZipEntry e;
  ASSERT_EQ(GetEntry(zip.get(), index, &e), ZIPRES_OK);
  std::string data(e.unpackedSize, '\0');
  EXPECT_EQ(ExtractToMemory(zip.get(), index, data.data(), e.unpackedSize), ZIPRES_OK);
  EXPECT_EQ(data, UnzipBytes("infozip.zip", "tree/sub/b.bin"));
  // A buffer larger than the entry also ends it in one call.
  std::string roomy(e.unpackedSize + 100, '\0');
  // e still describes tree/sub/b.bin, so the buffer of 70100 bytes is far larger than tree/a.txt.
  // The call returns no length, and only the 600 bytes that belong to the entry are compared.
  EXPECT_EQ(ExtractToMemory(zip.get(), zip.IndexOf("tree/a.txt"), roomy.data(), e.unpackedSize + 100),
            ZIPRES_OK);
  EXPECT_EQ(roomy.substr(0, 600), UnzipBytes("infozip.zip", "tree/a.txt"));
}

// Zero bytes count as a failure, not as an empty success, for an empty file and a folder entry
// alike. Callers have to handle such entries before they extract.
TEST(ZipExtractMemory, EmptyEntryCannotBeExtracted) {
  OpenArchive zip("python_mixed.zip");
  BYTE buf[16];
  EXPECT_EQ(ExtractToMemory(zip.get(), zip.IndexOf("empty.dat"), buf, sizeof buf), ZIPRES_INFLATE_FAILED);
  EXPECT_EQ(ExtractToMemory(zip.get(), zip.IndexOf("unixdir/"), buf, sizeof buf), ZIPRES_INFLATE_FAILED);
}

// The reader keeps its position in an entry between ExtractToMemory calls. Each step below reads a
// chunk, does something else and reads again: bytes from offset 0 mean the read was restarted,
// bytes from offset 16384 mean it went on.
TEST(ZipExtractMemory, OtherOperationsRestartTheEntry) {
  OpenArchive zip("python_mixed.zip");
  const LONG big = zip.IndexOf("big/deflated40000.bin");
  // The reader's own output serves as the reference here; ChunkResultsAndBytes compares the same
  // entry with unzip.
  const std::string whole = zip.ExtractChunked(big, ZIP_TRANSFER_CHUNK);
  ASSERT_EQ(whole.size(), 40000u);
  std::string chunk(ZIP_TRANSFER_CHUNK, '\0');
  ZipEntry e;
  GetEntry(zip.get(), big, &e);  // ends the finished read

  // GetEntry (even of the same index, from the cache) closes the read.
  ASSERT_EQ(ExtractToMemory(zip.get(), big, chunk.data(), ZIP_TRANSFER_CHUNK), ZIPRES_MORE_DATA);
  GetEntry(zip.get(), big, &e);
  ASSERT_EQ(ExtractToMemory(zip.get(), big, chunk.data(), ZIP_TRANSFER_CHUNK), ZIPRES_MORE_DATA);
  EXPECT_EQ(chunk, whole.substr(0, ZIP_TRANSFER_CHUNK));

  // Another entry's chunk in between, and a successful FindEntry, restart it too.
  ASSERT_EQ(ExtractToMemory(zip.get(), big, chunk.data(), ZIP_TRANSFER_CHUNK), ZIPRES_MORE_DATA);
  // Nothing came between this call and the previous chunk, so the read goes on at offset 16384.
  EXPECT_EQ(chunk, whole.substr(ZIP_TRANSFER_CHUNK, ZIP_TRANSFER_CHUNK));
  ASSERT_EQ(FindEntry(zip.get(), u"stored.txt", 0, nullptr, nullptr), ZIPRES_OK);
  ASSERT_EQ(ExtractToMemory(zip.get(), big, chunk.data(), ZIP_TRANSFER_CHUNK), ZIPRES_MORE_DATA);
  EXPECT_EQ(chunk, whole.substr(0, ZIP_TRANSFER_CHUNK));

  // A search that finds nothing leaves the read where it was.
  ASSERT_EQ(FindEntry(zip.get(), u"no such entry", 1, nullptr, nullptr), ZIPRES_NOT_FOUND);
  ASSERT_EQ(ExtractToMemory(zip.get(), big, chunk.data(), ZIP_TRANSFER_CHUNK), ZIPRES_MORE_DATA);
  EXPECT_EQ(chunk, whole.substr(ZIP_TRANSFER_CHUNK, ZIP_TRANSFER_CHUNK));
  ASSERT_EQ(ExtractToMemory(zip.get(), big, chunk.data(), ZIP_TRANSFER_CHUNK), ZIPRES_OK);
  // The last call fills only 40000 - 2 * 16384 = 7232 bytes, so the rest of chunk is left out of
  // the comparison.
  EXPECT_EQ(chunk.substr(0, 7232), whole.substr(2 * ZIP_TRANSFER_CHUNK));

  // Past the end the read delivers nothing and fails; the call after that starts again.
  EXPECT_EQ(ExtractToMemory(zip.get(), big, chunk.data(), ZIP_TRANSFER_CHUNK), ZIPRES_INFLATE_FAILED);
  ASSERT_EQ(ExtractToMemory(zip.get(), big, chunk.data(), ZIP_TRANSFER_CHUNK), ZIPRES_MORE_DATA);
  EXPECT_EQ(chunk, whole.substr(0, ZIP_TRANSFER_CHUNK));
}

// These helpers take the raw archive bytes instead of an open reader and return 1 or 0, not a
// ZIPRES code.
TEST(ZipExtractMemory, OneShotBufferHelpers) {
  std::vector<BYTE> archive = zip_test::ReadArchive("python_mixed.zip");
  const LONG size = static_cast<LONG>(archive.size());
  ZipEntry e;
  // No entry has this index, so the comparison with e.entryIndex shows that the search wrote it.
  LONG index = -5;
  // The entry is stored as mb_bg.bmp, so this search ignores case.
  ASSERT_EQ(FindZipEntryInBuffer(archive.data(), size, u"MB_BG.BMP", &e, &index), 1);
  EXPECT_EQ(index, e.entryIndex);
  EXPECT_EQ(e.unpackedSize, 502u);
  std::string data(e.unpackedSize, '\0');
  ASSERT_EQ(ExtractZipEntryFromBuffer(archive.data(), size, data.data(), &e, index), 1);
  EXPECT_EQ(data, UnzipBytes("python_mixed.zip", "mb_bg.bmp"));

  EXPECT_EQ(FindZipEntryInBuffer(archive.data(), size, u"missing.bmp", &e, &index), 0);
  // Half the buffer lacks the directory at the archive's tail, so even a name that exists is not
  // found.
  EXPECT_EQ(FindZipEntryInBuffer(archive.data(), size / 2, u"MB_BG.BMP", &e, &index), 0);
  // A record whose size is short of the entry's does not finish it.
  ZipEntry shorter = e;
  // With 501 of 502 bytes asked for, the entry still has a byte left, which the helper reports as
  // 0. The buffer keeps its 502 bytes, so the call stays within it.
  shorter.unpackedSize -= 1;
  EXPECT_EQ(ExtractZipEntryFromBuffer(archive.data(), size, data.data(), &shorter, index), 0);
}

}  // namespace
