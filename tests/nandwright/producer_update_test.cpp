// Both archives of the sample images from every archive producer and form on this machine
// (producer_archives.py): fwdpack create and verify give the updater's verdict, and the
// device takes what they take, flash and files byte for byte, or refuses the rest with the
// same reason before the flash or any file is touched.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "nandwright_run.h"

namespace nandwright_test {
namespace {

constexpr int kToolMissing = 77;

struct Form {
  const char* name;     // the form of producer_archives.py
  const char* refusal;  // null: the package updates; else the reason verify and the device give
  const char* box = kNoFileBox;  // the box of a refusal: the OS archive's stage or the application's
};

const char* const kMethod9 = "(0x700): its method 9 is neither stored (0) nor deflated (8) but Deflate64";
const char* const kMethod12 = "(0x700): its method 12 is neither stored (0) nor deflated (8) but bzip2";
const char* const kMethod14 = "(0x700): its method 14 is neither stored (0) nor deflated (8) but LZMA";
const char* const kMethod99 = "(0x700): its method 99 is neither stored (0) nor deflated (8) but AES-encrypted";
const char* const kNoDirectory = "OS archive: not a readable ZIP archive";
const char* const kEncrypted = "OS archive: entry \"FLASH DATA/BOOTLOGO.BIN\" is encrypted with a password";

const Form kForms[] = {
    {"infozip", nullptr},
    {"infozip-stream", nullptr},
    {"infozip-stream-stored", nullptr},
    {"infozip-fd", nullptr},
    {"infozip-fz", nullptr},
    {"infozip-stored", nullptr},
    {"infozip-no-folders", nullptr},
    {"infozip-no-extra", nullptr},
    {"infozip-best", nullptr},
    {"infozip-utf8", nullptr},
    {"infozip-encrypted", kEncrypted},
    // Zip 3.0's end record points at a ZIP64 end record it never writes (no tool reads these).
    {"infozip-stream-fz", kNoDirectory},
    {"infozip-fd-fz", kNoDirectory},
    {"python", nullptr},
    {"python-stream", nullptr},
    {"python-stored", nullptr},
    {"python-stream-stored", nullptr},
    {"python-stream-zip64", nullptr},
    {"python-stream-zip64-stored", nullptr},
    {"python-comment", nullptr},
    {"python-extra", nullptr},
    {"python-mixed", nullptr},
    {"python-bzip2", kMethod12},
    {"python-lzma", kMethod14},
    {"python-mixed-lzma", kMethod14, kFailBox},
    {"jar-cf", nullptr},
    {"jar-cfM", nullptr},
    {"jar-cf0", nullptr},
    {"jar-cf-os",
     "OS archive: entry \"META-INF/\" is not one of the image names FLASH DATA/NAND.NB0, MBOOT.NB0, NK.NB0"},
    {"perl", nullptr},
    {"perl-stream", nullptr},
    {"perl-zip64", nullptr},
    {"perl-zip64-seekable", nullptr},
    {"perl-zip64-stored", nullptr},
    {"perl-minimal", nullptr},
    {"perl-stored", nullptr},
    {"perl-stream-stored", nullptr},
    {"bsdtar", nullptr},
    {"bsdtar-stored", nullptr},
    {"bsdtar-stream", nullptr},
    {"bsdtar-zip64", nullptr},
    {"bsdtar-stream-zip64-stored", nullptr},
    {"bsdtar-zipcrypt", kEncrypted},
    {"bsdtar-aes", kMethod99},
    {"7z", nullptr},
    {"7z-stored", nullptr},
    {"7z-best", nullptr},
    {"7z-utf8", nullptr},
    {"7z-deflate64", kMethod9},
    {"7z-bzip2", kMethod12},
    {"7z-zipcrypto", kEncrypted},
    {"7z-aes", kMethod99},
    {"7z-zipcrypto-app",
     "application archive: entry \"Application Data/DATA/file002.bin\" is encrypted with a password the updater does "
     "not have",
     kFailBox},
};

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

class NandwrightProducers : public testing::TestWithParam<Form> {
 protected:
  // The form's archives and unchecked package; false when its tool is not installed.
  bool make_archives(std::string* skipped) {
    const Package& sample = sample_package();
    int status = -1;
    std::string out = command_output("python3 " PRODUCER_ARCHIVES " " + std::string(GetParam().name) + " " +
                                         quoted(sample.os_dir) + " " + quoted(sample.app_dir) + " " +
                                         quoted(dir_.path()) + " 2>&1",
                                     &status);
    if (status == kToolMissing) {
      *skipped = out;
      return false;
    }
    EXPECT_EQ(status, 0) << out;
    return true;
  }
  fs::path file(const char* name) const { return dir_.path() / name; }

 private:
  testing_support::TempDir dir_;
};

TEST_P(NandwrightProducers, VerifyJudgesAndTheDeviceAgrees) {
  const Form& form = GetParam();
  std::string skipped;
  if (!make_archives(&skipped)) GTEST_SKIP() << skipped;

  // fwdpack create takes the archives as they are, or leaves no package and says why.
  const fs::path created = file("created.fwd");
  int status = -1;
  std::string out = command_output(FWDPACK " create " + quoted(created) + " --os-zip " + quoted(file("os.zip")) +
                                       " --app-zip " + quoted(file("app.zip")) + " 2>&1",
                                   &status);
  if (form.refusal) {
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find(form.refusal), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(created));
    expect_verify_refuses(file("package.fwd"), form.refusal);

    Device device(Device::Card::kInserted, file("package.fwd"));
    prepare(device);
    expect_refused_untouched(device, form.box, form.refusal);
    return;
  }
  ASSERT_EQ(status, 0) << out;
  out = command_output(FWDPACK " verify " + quoted(created) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  expect_sample_update(created);
}

std::string FormName(const testing::TestParamInfo<Form>& info) {
  std::string name;
  for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryForm, NandwrightProducers, testing::ValuesIn(kForms), FormName);

}  // namespace
}  // namespace nandwright_test
