// The sweep with a signed package and a keyring: every recovery update completes and records
// the package's security version, and a cut anywhere in the record's write leaves the old or
// the new version, never a lower one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "temp_profile.h"
#include "test_pki.h"

namespace {

namespace fs = std::filesystem;
namespace ts = testing_support;

// Gives the exit code, or -1 when the command could not be run or did not exit normally, so that
// neither can pass for success. The output is dropped; only the code reaches the test.
int Shell(const std::string& command) {
  int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

// Everything is built anew for each test, in a folder of its own. The sweeps always install
// version 2; version 1 serves only to give a device an older record first.
class SignedSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path d = dir_.path();
    ASSERT_EQ(Shell("python3 " SAMPLE_IMAGES " " + Q(d / "os") + " " + Q(d / "app") + " --nk-size 1048576 --app-files 2"), 0);
    // The keyring holds just the root. The packages are signed by a signer whose certificate the
    // root issued, so accepting them depends on that chain.
    ts::Identity root = ts::MakeCa("Sweep Root", ts::KeyKind::P256);
    ts::Identity signer = ts::MakeSigner("Sweep Signer", ts::KeyKind::P256, root);
    ts::WriteKeyring(d / "keyring.pem", {root});
    ts::WriteKey(signer, d / "sign.key");
    ts::WriteCert(signer, d / "sign.pem");
    // Both packages come from the same images and the same key, so the security version is the
    // only input that differs.
    for (int version : {1, 2})
      ASSERT_EQ(Shell(std::string(FWDPACK) + " create " + Q(d / ("v" + std::to_string(version) + ".fwd")) + " --os " +
                      Q(d / "os") + " --sign-key " + Q(d / "sign.key") + " --sign-cert " + Q(d / "sign.pem") +
                      " --security-version " + std::to_string(version)),
                0);
  }

  // Parsing with exceptions off turns a missing or broken report into a discarded value, which
  // callers must test before they read any field.
  nlohmann::json Sweep(const std::string& args, const std::string& name) {
    const fs::path d = dir_.path(), json = d / (name + ".json");
    EXPECT_EQ(Shell(std::string(CUTSWEEP) + " " + Q(d / "v2.fwd") + " --keyring " + Q(d / "keyring.pem") + " -j 4 " +
                    args + " --json " + Q(json)),
              0);
    std::ifstream in(json);
    return nlohmann::json::parse(in, nullptr, false);
  }

  // The cuts over the last operations of the update: the marker, the checksum and the record.
  nlohmann::json SweepTheRecord(const std::string& device, const std::string& name) {
    // The start lies far beyond the last operation, so this run serves only to learn the operation
    // count.
    nlohmann::json plan = Sweep(device + " --from 99999999", name + "-plan");
    EXPECT_FALSE(plan.is_discarded());
    const int ops = plan.value("operations", 0);
    // Twenty cuts over the last 140 operations: with 34701 operations they would start at 34561
    // and go on to 34568, 34575 and so forth.
    return Sweep(device + " --from " + std::to_string(ops - 140) + " --stride 7", name);
  }

  // The argument before is the version on record when the sweep starts, 0 for a device without
  // one.
  static void ExpectNeverLower(const nlohmann::json& r, int before) {
    ASSERT_FALSE(r.is_discarded());
    const nlohmann::json& s = r["security_record"];
    EXPECT_EQ(s["before"], before);
    EXPECT_EQ(s["package"], 2);
    EXPECT_EQ(s["cuts_other"], 0) << r["points"].dump();
    // With no cut in cuts_other, the old and new counts must add up to all points, so a cut that
    // was left unclassified would show here.
    EXPECT_EQ(s["cuts_old"].get<int>() + s["cuts_new"].get<int>(), r["cuts"]["points"].get<int>());
    EXPECT_EQ(s["recoveries_recorded"], r["cuts"]["points"]) << "every recovery takes the package and records it";
    EXPECT_EQ(r["recovery"]["percent"], 100.0);
    EXPECT_EQ(r["cuts"]["outcomes"]["fail"], 0);
  }

  ts::TempDir dir_;
};

TEST_F(SignedSweep, FirstSignedUpdateRecordsItsVersionThroughEveryCut) {
  ExpectNeverLower(SweepTheRecord("", "first"), 0);
}

// The device folder must be fully updated to version 1 before the sweep takes it as its starting
// state; a cut may then leave 1 or 2.
TEST_F(SignedSweep, NewerVersionOverAnOlderRecordIsNeverLowerAfterACut) {
  // A device updated with version 1 by nandwright itself.
  const fs::path device = dir_.path() / "device";
  fs::create_directories(device / "fs" / "SD Card");
  fs::create_directories(device / "fs" / "Windows");
  fs::copy_file(dir_.path() / "v1.fwd", device / "fs" / "SD Card" / "KXMT50FWDATA.FWD");
  fs::copy_file(dir_.path() / "keyring.pem", device / "fs" / "Windows" / "fwkeyring.pem");
  // A hanging update is ended after 600 seconds with a nonzero status, so it fails the assertion
  // and does not block the test run.
  ASSERT_EQ(Shell("timeout 600 " NANDWRIGHT " --display headless --speed 100 --device " + Q(device)), 0);
  ExpectNeverLower(SweepTheRecord("--device " + Q(device), "second"), 1);
}

}  // namespace
