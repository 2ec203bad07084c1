// A package written by fwdpack, read the way the updater reads it: each section into memory
// with its first two bytes set to "PK", entries through the updater's own ZIP reader.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "package_fixture.h"
#include "package_format.h"
#include "platform/sys/utf.h"
#include "zip_reader.h"

namespace fwdpack_test {
namespace {

// Owns a copy of one section, because the copy is altered and the reader is handed a pointer into
// it. Leave bytes_ untouched from the constructor on until the destructor has closed the reader,
// and do not copy the object, since both copies would close the same reader.
class UpdaterSection {
 public:
  UpdaterSection(const std::string& package, std::uint64_t offset, std::uint64_t size)
      : bytes_(package.substr(offset, size)) {
    // Must come before OpenFromMemory, so that the reader finds a ZIP signature whatever the
    // package holds there. The section has to be at least two bytes long.
    bytes_[0] = 'P';
    bytes_[1] = 'K';
    reader_ = OpenFromMemory(bytes_.data(), static_cast<LONG>(bytes_.size()));
  }
  ~UpdaterSection() {
    if (reader_) Close(reader_);
  }
  ZipReader* reader() const { return reader_; }
  // Index -1 asks about the archive as a whole, and entryIndex then comes back as the number of
  // entries.
  LONG count() const {
    ZipEntry e{};
    GetEntry(reader_, -1, &e);
    return e.entryIndex;
  }

 private:
  std::string bytes_;
  ZipReader* reader_ = nullptr;
};

// No length is passed on, so the package must hold at least a whole header.
fwdpack::PackageHeader HeaderOf(const std::string& package) {
  return fwdpack::PackageHeader::Decode(reinterpret_cast<const std::uint8_t*>(package.data()));
}

TEST_F(FwdpackInputs, TheUpdatersReaderExtractsEveryImageInChunks) {
  ASSERT_EQ(RunTool({"create", package().string(), "--os", os().string(), "--app", app().string()}).status, 0);
  std::string bytes = ReadBytes(package());
  fwdpack::PackageHeader header = HeaderOf(bytes);
  UpdaterSection section(bytes, header.osOffset, header.osSize);
  ASSERT_NE(section.reader(), nullptr);
  ASSERT_EQ(section.count(), 3);

  const std::map<std::string, const std::string*> expected = {
      {"FLASH DATA/NK.NB0", &nk_}, {"FLASH DATA/MBOOT.NB0", &mboot_}, {"FLASH DATA/BOOTLOGO.BIN", &bootlogo_}};
  // Each entry is looked up by name, so the order of the images in the archive does not matter.
  for (LONG i = 0; i < 3; ++i) {
    ZipEntry entry{};
    ASSERT_EQ(GetEntry(section.reader(), i, &entry), ZIPRES_OK);
    std::string name = plat::to_utf8(entry.path);
    ASSERT_TRUE(expected.count(name)) << name;
    std::string data;
    std::vector<char> chunk(ZIP_TRANSFER_CHUNK);
    DWORD r;
    // Calling again with the same index continues where the last chunk ended. While more data
    // remain the chunk is full; the last call delivers what is left of unpackedSize, so an image
    // of two and a half chunks takes two full appends and one of half a chunk.
    do {
      r = ExtractToMemory(section.reader(), i, chunk.data(), ZIP_TRANSFER_CHUNK);
      DWORD got = r == ZIPRES_MORE_DATA ? ZIP_TRANSFER_CHUNK : entry.unpackedSize - static_cast<DWORD>(data.size());
      data.append(chunk.data(), got);
    } while (r == ZIPRES_MORE_DATA);
    EXPECT_EQ(r, ZIPRES_OK) << name;
    EXPECT_TRUE(data == *expected.at(name)) << name;
  }
}

TEST_F(FwdpackInputs, TheUpdatersReaderCopiesApplicationFilesWithTheirTimes) {
  ASSERT_EQ(RunTool({"create", package().string(), "--app", app().string()}).status, 0);
  std::string bytes = ReadBytes(package());
  fwdpack::PackageHeader header = HeaderOf(bytes);
  UpdaterSection section(bytes, header.appOffset, header.appSize);
  ASSERT_NE(section.reader(), nullptr);
  ASSERT_EQ(section.count(), 3);

  testing_support::TempProfile device;
  // ExtractToFile is given names relative to this folder, which the test later finds on the host
  // as "NAND Flash/" under the temporary device.
  SetBaseDirectory(section.reader(), u"\\NAND Flash");
  const std::u16string prefix = u"Application Data/";
  for (LONG i = 0; i < section.count(); ++i) {
    ZipEntry entry{};
    ASSERT_EQ(GetEntry(section.reader(), i, &entry), ZIPRES_OK);
    std::u16string path(entry.path);
    ASSERT_EQ(path.compare(0, prefix.size(), prefix), 0) << plat::to_utf8(path);
    // Only the part after the prefix is passed, so "Application Data/KR/textres_kor.txt" is
    // written as "KR/textres_kor.txt".
    EXPECT_EQ(ExtractToFile(section.reader(), i, path.substr(prefix.size()).c_str()), ZIPRES_OK);
  }
  for (const char* f : {"KR/textres_kor.txt", "FONT/산돌고딕M.ttf", "지도/서울/구역.dat"}) {
    std::filesystem::path copied = device.host(std::string("NAND Flash/") + f);
    EXPECT_EQ(ReadBytes(copied), ReadBytes(app() / f)) << f;
    struct stat st {};
    ASSERT_EQ(::stat(copied.c_str(), &st), 0) << f;
    EXPECT_EQ(st.st_mtime, kAppTime) << f;
  }
}

}  // namespace
}  // namespace fwdpack_test
