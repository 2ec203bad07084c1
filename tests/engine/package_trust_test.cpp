// The signature check opens the keyring and the package: whatever it decides, both are
// closed again when it returns.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "ce_file.h"
#include "package_trust.h"
#include "platform/sys/debug_log.h"
#include "temp_profile.h"
#include "test_pki.h"
#include "unzip_dialog.h"

namespace {

namespace fs = std::filesystem;
namespace ts = testing_support;

// Linux lists a process's open descriptors under /proc/self/fd. The iterator's own descriptor for
// that folder is counted too, but alike in both calls, so comparing two results stays exact.
size_t OpenDescriptors() {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) n += e.path().filename() != "." ? 1 : 0;
  return n;
}

// A package with both archives present (their contents do not matter here).
std::string PackageBytes() {
  PackageHeader header{};
  header.InitNew();
  header.osSize = 64;
  // The sections lie back to back from osOffset and the file ends with the second one, osOffset +
  // 64 + 64 bytes in all, so neither section runs past the end.
  header.appOffset = header.osOffset + header.osSize;
  header.appSize = 64;
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  bytes.resize(header.appOffset + header.appSize, 'x');
  return bytes;
}

struct TrustCase {
  const char* name;
  std::string keyring;  // empty: no keyring file
  int result;
};

// gtest calls this for its messages; without it a failing case would be shown as the raw bytes of
// the struct.
void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }

std::string TrustCaseName(const testing::TestParamInfo<TrustCase>& info) { return info.param.name; }

class PackageTrustFiles : public testing::TestWithParam<TrustCase> {};

TEST_P(PackageTrustFiles, LeavesNoFileOpen) {
  const TrustCase& c = GetParam();
  ts::TempProfile profile;
  plat::debug_log::set_quiet(true);
  profile.write("SD Card/KXMT50FWDATA.FWD", PackageBytes());
  if (!c.keyring.empty()) profile.write("Windows/fwkeyring.pem", c.keyring);
  auto* screen = new CCeUnzipDialog();
  CCeFile package;
  ASSERT_TRUE(package.Open(kPackagePath, u"rb"));
  package.Read(&screen->packageHeader, 1, sizeof screen->packageHeader);
  package.Close();

  // Taken after the test's own package file is closed, so that a difference afterwards points to
  // CheckPackageTrust.
  const size_t before = OpenDescriptors();
  PackageSections sections;
  PackageTrust trust;
  EXPECT_EQ(CheckPackageTrust(screen, &sections, &trust), c.result);
  EXPECT_EQ(OpenDescriptors(), before);
  screen->Release();
  plat::debug_log::set_quiet(false);
}

// Runs while gtest builds the parameter list, before any test body, so it cannot rely on a profile
// made by a test.
std::string GoodKeyring() { return ts::KeyringText({ts::MakeCa("Trust Test Root", ts::KeyKind::P256)}); }

INSTANTIATE_TEST_SUITE_P(Cases, PackageTrustFiles,
                         testing::Values(TrustCase{"NoKeyring", "", 1},
                                         TrustCase{"UnusableKeyring", "-----BEGIN CERTIFICATE-----\nnot base64\n", 0},
                                         TrustCase{"KeyringAndUnsignedPackage", GoodKeyring(), 0}),
                         TrustCaseName);

}  // namespace
