/*
 * Reads the built archive from disk once and unpacks single images from that shared buffer.
 * LoadImage takes the bytes from ExtractImage and has ReadBmp decode them. A failure is recorded
 * without ending the test, so the caller goes on with an empty or incomplete image.
 */
#include "archive_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "zip_reader.h"

namespace resources_test {

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, not an error.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::vector<std::uint8_t>& BitmapArchive() {
  static const std::vector<std::uint8_t> bytes = ReadFileBytes(UI_BITMAP_ARCHIVE);
  return bytes;
}

std::vector<std::uint8_t> ExtractImage(const WCHAR* name) {
  const auto& archive = BitmapArchive();
  ZipEntry entry{};
  LONG index = -1;
  auto size = static_cast<LONG>(archive.size());
  if (!FindZipEntryInBuffer(archive.data(), size, name, &entry, &index)) {
    ADD_FAILURE() << "not found";
    return {};
  }
  std::vector<std::uint8_t> bytes(entry.unpackedSize);
  EXPECT_TRUE(ExtractZipEntryFromBuffer(archive.data(), size, bytes.data(), &entry, index));
  return bytes;
}

BmpImage LoadImage(const WCHAR* name) {
  BmpImage image;
  std::string error;
  EXPECT_TRUE(ReadBmp(ExtractImage(name), &image, &error)) << error;
  return image;
}

}  // namespace resources_test
