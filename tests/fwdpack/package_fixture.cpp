/*
 * Makes the inputs of the package tests and runs the tool on them. Archives and whole packages are
 * passed around as byte strings, so a test can alter them before WriteBytes puts them on disk.
 * Seeded noise and fixed file times keep the inputs the same from run to run. The tool runs as its
 * own process through a quoted shell command, and its status and both outputs come back to the
 * test.
 */
#include "program_run.h"
#include "package_fixture.h"

#include <minizip/zip.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utime.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "package_format.h"

namespace fwdpack_test {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
  // A file that cannot be opened gives an empty string, not an error.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

void SetModified(const fs::path& path, std::time_t when) {
  utimbuf times{when, when};
  // ASSERT_EQ returns from this function only; the caller goes on.
  ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
}

std::uint32_t Crc32(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string Noise(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

std::string MakeZip(const std::vector<RawEntry>& entries) {
  testing_support::TempDir temp;
  fs::path path = temp.path() / "raw.zip";
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  EXPECT_NE(zip, nullptr);
  for (const RawEntry& e : entries) {
    zip_fileinfo info{};
    // Months count from 0, so this is 1 January 2020, 12:00.
    info.tmz_date = {0, 0, 12, 1, 0, 2020};
    EXPECT_EQ(zipOpenNewFileInZip64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, e.method,
                                    Z_DEFAULT_COMPRESSION, 0),
              ZIP_OK);
    if (!e.data.empty()) {
      EXPECT_EQ(zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size())), ZIP_OK);
    }
    EXPECT_EQ(zipCloseFileInZip(zip), ZIP_OK);
  }
  // Closing writes the central directory, so it must come before the file is read back.
  EXPECT_EQ(zipClose(zip, nullptr), ZIP_OK);
  return ReadBytes(path);
}

std::string AssemblePackage(const std::string& osArchive, const std::string& appArchive) {
  fwdpack::PackageHeader header = fwdpack::PackageHeader::New();
  header.osSize = osArchive.size();
  // With osOffset 128 and an OS archive of 1000 bytes this is 1128, even if the application
  // archive is empty.
  header.appOffset = header.osOffset + osArchive.size();
  header.appSize = appArchive.size();
  auto bytes = header.Encode();
  // Bytes the encoded header does not cover stay zero. The header must fit in kNewOsOffset bytes,
  // as std::copy checks no bounds.
  std::string package(fwdpack::kNewOsOffset, '\0');
  std::copy(bytes.begin(), bytes.end(), package.begin());
  return package + osArchive + appArchive;
}

std::string AssemblePackageWithVersion(const std::string& osArchive, const std::string& appArchive,
                                       const std::string& version) {
  fwdpack::PackageHeader header = fwdpack::PackageHeader::New();
  EXPECT_TRUE(header.SetVersion(version));
  header.osSize = osArchive.size();
  header.appOffset = appArchive.empty() ? 0 : header.osOffset + osArchive.size();
  header.appSize = appArchive.size();
  auto bytes = header.Encode();
  std::string package(fwdpack::kNewOsOffset, '\0');
  std::copy(bytes.begin(), bytes.end(), package.begin());
  return package + osArchive + appArchive;
}

namespace {

std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  // A quote cannot be escaped inside single quotes, so it closes the string, adds \' and opens it
  // again: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

fs::path ToolPath() {
  const char* root = std::getenv("DEVSW_TEST_TOOLS");
  return fs::path(root ? root : ".") / "bin" / "fwdpack";
}

}  // namespace

ToolResult RunTool(const std::vector<std::string>& args) {
  testing_support::TempDir temp;
  std::string command = ShellQuote(ToolPath().string());
  for (const std::string& a : args) command += " " + ShellQuote(a);
  testing_support::ProgramRun run = testing_support::RunProgram(command);
  ToolResult r;
  r.status = run.status;
  r.out = run.out;
  r.err = run.err;
  return r;
}

std::string NkImage(std::string image) {
  constexpr std::size_t kPointer = 0x48, kTable = 0x100;
  // Writes the pointer lowest byte first: 00 01 00 00. An image shorter than 268 bytes (0x100 +
  // 12) comes back unchanged.
  if (image.size() >= kTable + 12)
    for (int i = 0; i < 4; ++i) image[kPointer + i] = static_cast<char>((kTable >> (8 * i)) & 0xFF);
  return image;
}

void FwdpackInputs::SetUp() {
  nk_ = NkImage(Noise(300 * 1024, 1) + std::string(100 * 1024, 'N'));
  mboot_ = Noise(40000, 2);
  bootlogo_ = std::string(64 * 1024, '\x10');
  WriteBytes(os() / "NK.NB0", nk_);
  WriteBytes(os() / "MBOOT.NB0", mboot_);
  WriteBytes(os() / "bootlogo.bin", bootlogo_);
  WriteBytes(app() / "KR" / "textres_kor.txt", "[UPGRADER]\nProgress=진행\n");
  WriteBytes(app() / "FONT" / "산돌고딕M.ttf", Noise(5000, 3));
  WriteBytes(app() / "지도" / "서울" / "구역.dat", Noise(20000, 4));
  // Times are set last, since writing a file would renew its modification time.
  for (const char* f : {"KR/textres_kor.txt", "FONT/산돌고딕M.ttf", "지도/서울/구역.dat"})
    SetModified(app() / f, kAppTime);
}

}  // namespace fwdpack_test
