// create -> info --json -> verify, and what the archives hold.
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <nlohmann/json.hpp>

#include <map>

#include "package_fixture.h"

namespace fwdpack_test {
namespace {

using nlohmann::json;

// Goes from the highest byte, at + 7, down to the lowest, so the bytes 80 00 00 00 00 00 00 00
// give 128. The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over
// the bits above it. The caller must make sure that eight bytes are there.
std::uint64_t Le64(const std::string& bytes, std::size_t at) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

json Info(const std::filesystem::path& package) {
  ToolResult r = RunTool({"info", package.string(), "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  // A failed run does not stop here; output that is not JSON then makes parse throw, which ends
  // the test.
  return json::parse(r.out);
}

std::map<std::string, json> EntriesByName(const json& archive) {
  std::map<std::string, json> m;
  // Lookup by name makes the tests independent of the order in the archive. Of two entries with
  // the same name the later one is kept.
  for (const json& e : archive.at("entries")) m[e.at("name").get<std::string>()] = e;
  return m;
}

TEST_F(FwdpackInputs, CreateInfoVerifyRoundTrip) {
  ToolResult created = RunTool({"create", package().string(), "--os", os().string(), "--app", app().string(),
                                "--version", "MT50 1.04"});
  ASSERT_EQ(created.status, 0) << created.err;

  json info = Info(package());
  EXPECT_EQ(info.at("signature"), "KX MT50 FWDATA");
  EXPECT_EQ(info.at("os_version"), "MT50 1.04");
  const json& os = info.at("os");
  const json& app = info.at("app");
  EXPECT_EQ(os.at("offset"), 128);
  // This and the next check leave no gap: 128 header bytes, the OS archive, then the application
  // archive up to the last byte of the file.
  EXPECT_EQ(app.at("offset").get<std::uint64_t>(), 128 + os.at("size").get<std::uint64_t>());
  EXPECT_EQ(app.at("offset").get<std::uint64_t>() + app.at("size").get<std::uint64_t>(),
            std::filesystem::file_size(package()));

  auto images = EntriesByName(os);
  ASSERT_EQ(images.size(), 3u);
  const std::map<std::string, const std::string*> expected = {
      {"FLASH DATA/NK.NB0", &nk_}, {"FLASH DATA/MBOOT.NB0", &mboot_}, {"FLASH DATA/BOOTLOGO.BIN", &bootlogo_}};
  for (const auto& [name, data] : expected) {
    // Checked first because operator[] would add a null entry for a missing name, and at() would
    // then throw.
    ASSERT_TRUE(images.count(name)) << name;
    EXPECT_EQ(images[name].at("size"), data->size()) << name;
    EXPECT_EQ(images[name].at("crc32"), Crc32(*data)) << name;
    EXPECT_EQ(images[name].at("method"), 8) << name;
  }
  // 65536 equal bytes must pack to less than 6553, which shows that the data really was deflated.
  EXPECT_LT(images["FLASH DATA/BOOTLOGO.BIN"].at("packed").get<std::uint64_t>(), bootlogo_.size() / 10);

  auto files = EntriesByName(app);
  ASSERT_EQ(files.size(), 3u);
  for (const char* f : {"KR/textres_kor.txt", "FONT/산돌고딕M.ttf", "지도/서울/구역.dat"}) {
    std::string name = std::string("Application Data/") + f;
    ASSERT_TRUE(files.count(name)) << name;
    // The local `app` hides the fixture's method, hence this->.
    EXPECT_EQ(files[name].at("crc32"), Crc32(ReadBytes(this->app() / f))) << name;
  }

  ToolResult verified = RunTool({"verify", package().string()});
  EXPECT_EQ(verified.status, 0) << verified.err;
  EXPECT_NE(verified.out.find(": ok"), std::string::npos) << verified.out;
}

TEST_F(FwdpackInputs, HeaderIsThatOfANewPackage) {
  ASSERT_EQ(RunTool({"create", package().string(), "--os", os().string(), "--version", "v1"}).status, 0);
  std::string bytes = ReadBytes(package());
  // The text has 14 characters and is filled with zeros to 24.
  EXPECT_EQ(bytes.substr(0, 24), std::string("KX MT50 FWDATA") + std::string(10, '\0'));
  EXPECT_EQ(bytes[24], 0);
  EXPECT_EQ(bytes[25], 9);
  // Four 8-byte fields follow each other from here: OS offset at 26, OS size at 34, application
  // offset at 42 and size at 50. The version text takes bytes 58 to 77, and zeros fill the header
  // up to 128.
  EXPECT_EQ(Le64(bytes, 26), 128u);
  EXPECT_EQ(Le64(bytes, 34) + 128, bytes.size());
  EXPECT_EQ(Le64(bytes, 42), 0u) << "no application archive";
  EXPECT_EQ(Le64(bytes, 50), 0u);
  EXPECT_EQ(bytes.substr(58, 20), std::string("v1") + std::string(18, '\0'));
  EXPECT_EQ(bytes.substr(78, 50), std::string(50, '\0'));
  EXPECT_EQ(bytes.substr(128, 4), "PK\x03\x04");
}

TEST_F(FwdpackInputs, OnlyOneArchiveLeavesTheOtherOut) {
  struct Case {
    const char* option;
    const char* present;
    const char* absent;
  };
  for (const Case& c : {Case{"--os", "os", "app"}, Case{"--app", "app", "os"}}) {
    SCOPED_TRACE(c.option);
    std::string folder = (std::string(c.option) == "--os" ? os() : app()).string();
    // Both cases write to the same path, so the second run also needs create to replace an
    // existing package.
    ASSERT_EQ(RunTool({"create", package().string(), c.option, folder}).status, 0);
    json info = Info(package());
    // The key must be there with a null value; at() throws if it is missing.
    EXPECT_TRUE(info.at(c.absent).is_null());
    EXPECT_EQ(info.at(c.present).at("offset"), 128) << "the only archive starts right after the header";
    EXPECT_EQ(RunTool({"verify", package().string()}).status, 0);
  }
}

// The application archive read with minizip, as the updater's reader sees it.
class AppArchive {
 public:
  explicit AppArchive(const std::filesystem::path& package, const testing_support::TempDir& temp) {
    json info = Info(package);
    std::string bytes = ReadBytes(package);
    path_ = temp.path() / "app.zip";
    // Cuts the archive out by the offset and size that info reports, so a wrong value there shows
    // up as an archive that does not open or read properly.
    WriteBytes(path_, bytes.substr(info["app"]["offset"].get<std::size_t>(), info["app"]["size"].get<std::size_t>()));
    zip_ = unzOpen64(path_.c_str());
  }
  ~AppArchive() {
    if (zip_) unzClose(zip_);
  }
  unzFile zip() const { return zip_; }

 private:
  std::filesystem::path path_;
  unzFile zip_ = nullptr;
};

TEST_F(FwdpackInputs, HangulNamesAndFileTimesAreKept) {
  ASSERT_EQ(RunTool({"create", package().string(), "--app", app().string()}).status, 0);
  testing_support::TempDir temp;
  // Declared after `temp`, so the archive is closed before the folder object is destroyed.
  AppArchive archive(package(), temp);
  ASSERT_NE(archive.zip(), nullptr);

  const std::string name = "Application Data/지도/서울/구역.dat";
  ASSERT_EQ(unzLocateFile(archive.zip(), name.c_str(), 1), UNZ_OK) << "stored as UTF-8 bytes";
  unz_file_info64 info{};
  ASSERT_EQ(unzGetCurrentFileInfo64(archive.zip(), &info, nullptr, 0, nullptr, 0, nullptr, 0), UNZ_OK);
  EXPECT_TRUE(info.flag & (1u << 11)) << "names flagged as UTF-8";
  // ZIP date fields hold local time without a zone, so the expected values are computed in the
  // zone of the test run. Seconds are left out because the format keeps only even ones, and
  // kAppTime ends in 09.
  std::tm local{};
  localtime_r(&kAppTime, &local);
  EXPECT_EQ(info.tmu_date.tm_year, static_cast<uInt>(local.tm_year + 1900));
  EXPECT_EQ(info.tmu_date.tm_mday, static_cast<uInt>(local.tm_mday));
  EXPECT_EQ(info.tmu_date.tm_hour, static_cast<uInt>(local.tm_hour));
  EXPECT_EQ(info.tmu_date.tm_min, static_cast<uInt>(local.tm_min));

  // The updater takes the exact time from the local header's extended timestamp.
  ASSERT_EQ(unzOpenCurrentFile(archive.zip()), UNZ_OK);
  unsigned char extra[64];
  int length = unzGetLocalExtrafield(archive.zip(), extra, sizeof extra);
  // Two bytes of ID, two of size, one of flags and four of time make 9. The entry must be open
  // before its local extra field can be read.
  ASSERT_EQ(length, 9);
  EXPECT_EQ(extra[0], 'U');
  EXPECT_EQ(extra[1], 'T');
  EXPECT_EQ(extra[4], 1) << "modification time only";
  std::uint32_t stamp = extra[5] | extra[6] << 8 | extra[7] << 16 | static_cast<std::uint32_t>(extra[8]) << 24;
  EXPECT_EQ(stamp, static_cast<std::uint32_t>(kAppTime));

  std::string data(static_cast<std::size_t>(info.uncompressed_size), '\0');
  EXPECT_EQ(unzReadCurrentFile(archive.zip(), data.data(), static_cast<unsigned>(data.size())),
            static_cast<int>(data.size()));
  // After a full read, closing also compares the CRC, so UNZ_OK confirms the data as well.
  EXPECT_EQ(unzCloseCurrentFile(archive.zip()), UNZ_OK);
  EXPECT_EQ(data, ReadBytes(app() / "지도" / "서울" / "구역.dat"));
}

}  // namespace
}  // namespace fwdpack_test
