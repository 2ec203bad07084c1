// verify accepts what the updater accepts and names the first reason it would not.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>

#include "package_fixture.h"
#include "program_run.h"

namespace fwdpack_test {
namespace {

// Where an entry's data start in a package: after its local header, name and extra field.
std::size_t DataOffset(const std::string& package, const std::string& name) {
  // The first appearance of the name is taken as the one in the local header, as ZIP keeps the
  // central directory behind the entries. A name that also occurs earlier, for instance inside a
  // longer one, would give a wrong offset.
  std::size_t at = package.find(name);
  EXPECT_NE(at, std::string::npos) << name;
  // A ZIP local header has 30 fixed bytes before the name, the last two being the length of the
  // extra field, low byte first. A 17-letter name found at 158 with no extra field has its header
  // at 128 and its data at 175.
  std::size_t header = at - 30;
  std::size_t extra = static_cast<unsigned char>(package[header + 28]) | static_cast<unsigned char>(package[header + 29]) << 8;
  return at + name.size() + extra;
}

// Checks a refusal: status 1, the reason somewhere in the error output, and exactly one line of
// it.
void ExpectOneLine(const ToolResult& r, const std::string& reason) {
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
  ASSERT_FALSE(r.err.empty());
  // The first line break must be the last character. With empty output both sides would be npos
  // and compare equal, which is why emptiness is asserted first.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
}

// Builds one good package with both archives for each test and keeps its bytes in good_. Tests
// damage a copy and pass it to VerifyBytes, so good_ stays as the tool wrote it.
class FwdpackVerify : public FwdpackInputs {
 protected:
  // The base class goes first, because the input folders and the package path used here come from
  // it.
  void SetUp() override {
    FwdpackInputs::SetUp();
    ASSERT_EQ(RunTool({"create", package().string(), "--os", os().string(), "--app", app().string()}).status, 0);
    good_ = ReadBytes(package());
  }
  // Every call overwrites the same check.fwd, so a result belongs to the bytes passed last.
  ToolResult VerifyBytes(const std::string& bytes) {
    WriteBytes(dir("check.fwd"), bytes);
    return RunTool({"verify", dir("check.fwd").string()});
  }
  std::string good_;
};

TEST_F(FwdpackVerify, RejectsDamagedPackagesWithTheirReason) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    std::string reason;
  };
  // The signature "KX MT50 FWDATA" has 14 characters, so index 14 is the zero that ends it. Forty
  // bytes end inside the 128 that precede the first archive. The data cases use XOR with a nonzero
  // value, which changes the byte whatever it was, and they hit entry data only, so the headers
  // still parse and the entry can be named.
  const Case cases[] = {
      {"cut short", [](std::string& p) { p.resize(p.size() - 10); }, "truncated package"},
      {"shorter than the header", [](std::string& p) { p.resize(40); }, "truncated package"},
      {"other signature", [](std::string& p) { p[3] = 'Q'; }, "wrong signature"},
      {"signature not ended by a zero", [](std::string& p) { p[14] = '!'; }, "wrong signature"},
      {"OS image data changed",
       [](std::string& p) { p[DataOffset(p, "FLASH DATA/NK.NB0") + 5000] ^= 0x5A; },
       "corrupted entry \"FLASH DATA/NK.NB0\""},
      {"application data changed",
       [](std::string& p) { p[DataOffset(p, "Application Data/지도/서울/구역.dat") + 100] ^= 0x01; },
       "corrupted entry \"Application Data/지도/서울/구역.dat\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy each time keeps one case's damage out of the next.
    std::string bytes = good_;
    c.damage(bytes);
    ExpectOneLine(VerifyBytes(bytes), c.reason);
  }
}

TEST_F(FwdpackVerify, FirstTwoBytesOfEachArchiveDoNotMatter) {
  std::string bytes = good_;
  // The application archive follows the OS archive, which starts at 128. The three low bytes of
  // the little-endian number at 34 are enough below 16 MiB: 0x10, 0x20, 0x03 give 0x032010 =
  // 204816, so the offset is 204944.
  std::size_t appOffset = 128 + (static_cast<unsigned char>(bytes[34]) | static_cast<unsigned char>(bytes[35]) << 8 |
                                 static_cast<unsigned char>(bytes[36]) << 16);
  // Proves the computed offset before anything is overwritten there; a wrong one would damage
  // other data and fail for the wrong reason.
  ASSERT_EQ(bytes.substr(appOffset, 2), "PK");
  bytes[128] = bytes[129] = 0;
  bytes[appOffset] = 'X';
  bytes[appOffset + 1] = 'Y';
  ToolResult r = VerifyBytes(bytes);
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(FwdpackVerify, InfoStillDescribesACutPackage) {
  std::string bytes = good_;
  // The application archive lies last, so the cut hits only its tail. The ZIP end record takes at
  // least 22 bytes, so losing 10 leaves that archive without a whole one, while the OS archive
  // stays complete.
  bytes.resize(bytes.size() - 10);
  WriteBytes(dir("cut.fwd"), bytes);
  ToolResult r = RunTool({"info", dir("cut.fwd").string(), "--json"});
  EXPECT_EQ(r.status, 1);
  // Standard output has to be valid JSON even though the status is 1, and the reason appears both
  // in it and on the error output.
  nlohmann::json info = nlohmann::json::parse(r.out);
  EXPECT_EQ(info.at("signature"), "KX MT50 FWDATA");
  EXPECT_EQ(info.at("os").at("entries").size(), 3u) << "the OS archive is whole";
  EXPECT_TRUE(info.at("app").at("entries").empty());
  EXPECT_NE(info.at("app").at("error").get<std::string>().find("truncated package"), std::string::npos);
  EXPECT_NE(r.err.find("truncated package"), std::string::npos) << r.err;

  ToolResult text = RunTool({"info", dir("cut.fwd").string()});
  EXPECT_EQ(text.status, 1);
  EXPECT_NE(text.out.find("FLASH DATA/NK.NB0"), std::string::npos) << text.out;
}

// Info-ZIP's forced ZIP64 (zip -fz): 0xFFFFFFFF sizes in the local headers and in the
// central directory with the real values in the ZIP64 fields, the ZIP64 end record.
TEST_F(FwdpackVerify, ForcedZip64ArchivesAreTakenAndTheirLiesRefused) {
  const std::filesystem::path staging = dir("zip64");
  std::filesystem::create_directories(staging);
  std::filesystem::copy(os(), staging / "FLASH DATA", std::filesystem::copy_options::recursive);
  std::filesystem::copy(app(), staging / "Application Data", std::filesystem::copy_options::recursive);
  // zip stores names relative to the current folder, so running it in the staging folder yields
  // the two prefixes the package needs. -D leaves folder entries out of the OS archive, where one
  // would be refused; the application archive may have them.
  testing_support::ProgramRun zip = testing_support::RunProgram(
      "cd '" + staging.string() + "' && zip -q -r -fz -D os.zip 'FLASH DATA' && zip -q -r -fz app.zip 'Application Data'");
  ASSERT_EQ(zip.status, 0) << zip.err;
  const std::string made = dir("zip64.fwd").string();
  ToolResult r = RunTool({"create", made, "--os-zip", (staging / "os.zip").string(), "--app-zip",
                          (staging / "app.zip").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  r = RunTool({"verify", made});
  EXPECT_EQ(r.status, 0) << r.err;
  r = RunTool({"info", made, "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json info = nlohmann::json::parse(r.out);
  for (const auto& entry : info.at("os").at("entries")) {
    if (entry.at("name") == "FLASH DATA/NK.NB0") {
      // The real size has to be reported, not the 0xFFFFFFFF that marks it as moved to the ZIP64
      // field.
      EXPECT_EQ(entry.at("size"), nk_.size());
    }
  }

  // The NK entry's ZIP64 field in the central directory (its name's last appearance).
  const std::string zip64Field("\x01\x00\x08\x00", 4);
  const std::string package = ReadBytes(made);
  const std::size_t field = package.find(zip64Field, package.rfind("FLASH DATA/NK.NB0"));
  ASSERT_NE(field, std::string::npos);
  struct Lie {
    const char* what;
    std::string bytes;  // over the field from its ID on
    std::string reason;
  };
  // The 5 GiB bytes read 0x140000000 = 5368709120. Raising the lowest size byte makes the central
  // directory differ from the local header. Changing the ID to 9 leaves the length intact, so the
  // extra field can still be walked but holds no ZIP64 values for the marked size.
  const Lie lies[] = {
      {"5 GiB", zip64Field + std::string("\x00\x00\x00\x40\x01\x00\x00\x00", 8),
       "cannot be read (0x700): its sizes (5368709120 bytes"},
      {"size one more", zip64Field + std::string(1, static_cast<char>(package[field + 4] + 1)),
       "cannot be read (0x700): its local header is missing or disagrees"},
      {"no ZIP64 field", std::string("\x09\x00", 2),
       "cannot be read (0x700): a size or offset is marked as ZIP64"},
  };
  for (const Lie& lie : lies) {
    SCOPED_TRACE(lie.what);
    std::string bytes = package;
    // As many bytes go in as come out, so no offset in the package moves and the lie is the only
    // difference.
    bytes.replace(field, lie.bytes.size(), lie.bytes);
    ToolResult refused = VerifyBytes(bytes);
    ExpectOneLine(refused, lie.reason);
    // Named, with its place in the archive (zip takes the files in the folder's order).
    EXPECT_NE(refused.err.find("OS archive: entry \"FLASH DATA/NK.NB0\" ("), std::string::npos) << refused.err;
  }
}

TEST(FwdpackArchiveRules, AppliesTheUpdatersRulesToEntries) {
  struct Case {
    const char* what;
    // An empty string stands for an archive the package does not have, which differs from an
    // archive with no readable content.
    std::string os;
    std::string app;
    std::string reason;  // empty: accepted
  };
  const std::string image = NkImage(Noise(3000, 7));
  // Image names match in either letter case but need the forward slash. Folder entries are refused
  // among images and accepted among application files, and an empty file outside the application
  // prefix does not count. The MBOOT area takes 0x40000 = 262144 bytes: exactly that many pass,
  // 262145 do not.
  const Case cases[] = {
      {"image name in small letters", MakeZip({{"flash data/nk.nb0", image}}), "", ""},
      {"stored image", MakeZip({{"FLASH DATA/MBOOT.NB0", image, 0}}), "", ""},
      {"folder entry among the images", MakeZip({{"FLASH DATA/", ""}, {"FLASH DATA/NK.NB0", image}}), "",
       "entry \"FLASH DATA/\" is not one of the image names"},
      {"backslash separator", MakeZip({{"FLASH DATA\\NK.NB0", image}}), "", "is not one of the image names"},
      {"empty image", MakeZip({{"FLASH DATA/NK.NB0", ""}}), "", "is empty"},
      {"empty application file", "", MakeZip({{"Application Data/a.txt", ""}}), "is empty"},
      {"application folder entry and files outside the prefix", "",
       MakeZip({{"Application Data/KR/", ""}, {"Application Data/KR/a.txt", "a"}, {"readme.txt", ""}}), ""},
      {"jar-style folder entries without the directory bit", "",
       MakeZip({{"Application Data/", ""}, {"Application Data/EMPTYDIR/", ""}, {"Application Data/a.txt", "a"}}), ""},
      {"application name with a leading separator", "", MakeZip({{"Application Data//Windows/evil.txt", "x"}}),
       "entry \"Application Data//Windows/evil.txt\" starts with a separator"},
      {"application name with a drive", "", MakeZip({{"Application Data/C:evil.txt", "x"}}), "names a drive"},
      {"application name leaving through ..", "", MakeZip({{"Application Data/a/..", "x"}}), "\"..\" component"},
      {"image larger than its flash area", MakeZip({{"FLASH DATA/MBOOT.NB0", Noise(0x40000 + 1, 3)}}), "",
       "entry \"FLASH DATA/MBOOT.NB0\" is larger than its flash area: 262145 bytes, the area takes 262144"},
      {"image that fills its flash area", MakeZip({{"FLASH DATA/MBOOT.NB0", Noise(0x40000, 3)}}), "", ""},
      {"application archive that is no ZIP", "", "PK" + Noise(500, 4), "application archive: not a readable ZIP"},
      {"no archive at all", "", "", "empty package"},
      {"OS archive that is no ZIP", std::string(100, 'z'), "", "OS archive: not a readable ZIP archive"},
  };
  testing_support::TempDir temp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The package is put together by the helper and not by the create command, so the outcome
    // depends on verify alone.
    WriteBytes(temp.path() / "p.fwd", AssemblePackage(c.os, c.app));
    ToolResult r = RunTool({"verify", (temp.path() / "p.fwd").string()});
    if (c.reason.empty())
      EXPECT_EQ(r.status, 0) << r.err;
    else
      ExpectOneLine(r, c.reason);
  }
}

}  // namespace
}  // namespace fwdpack_test

namespace fwdpack_test {
namespace {

TEST(FwdpackInfo, AFileWithoutTheSignatureIsNotAFirmwarePackage) {
  testing_support::TempDir temp;
  WriteBytes(temp.path() / "passwd", "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n");
  // The empty string stands for the plain text form and is not passed on as an argument; both
  // forms must refuse alike.
  for (const char* json : {"", "--json"}) {
    std::vector<std::string> args = {"info", (temp.path() / "passwd").string()};
    if (*json) args.push_back(json);
    ToolResult r = RunTool(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not a firmware package"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "nothing of such a file is shown";
  }
}

}  // namespace
}  // namespace fwdpack_test
