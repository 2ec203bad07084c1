// The sweep tool on the sample package: strided cuts in a first and a second update, and a
// few failing blocks, each checked by the tool with the boot model and a recovery update.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "temp_profile.h"

namespace {

namespace fs = std::filesystem;

int Shell(const std::string& command) {
  int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CutSweep : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing_support::TempDir();
    const fs::path d = dir_->path();
    ASSERT_EQ(Shell("python3 " SAMPLE_IMAGES " '" + (d / "os").string() + "' '" + (d / "app").string() +
                  "' --nk-size 1048576 --app-files 2"), 0);
    ASSERT_EQ(Shell(std::string(FWDPACK) + " create '" + (d / "p.fwd").string() + "' --os '" + (d / "os").string() + "'"), 0);
    // Both archives, the application data in many folders (the file cuts).
    ASSERT_EQ(Shell("python3 " SAMPLE_IMAGES " '" + (d / "os2").string() + "' '" + (d / "app2").string() +
                  "' --nk-size 262144 --app-files 60 --app-folders 12"), 0);
    ASSERT_EQ(Shell(std::string(FWDPACK) + " create '" + (d / "both.fwd").string() + "' --os '" + (d / "os2").string() +
                    "' --app '" + (d / "app2").string() + "'"), 0);
  }
  static void TearDownTestSuite() { delete dir_; }

  nlohmann::json Sweep(const std::string& args, const std::string& name, const std::string& package = "p.fwd") {
    const fs::path d = dir_->path();
    const fs::path json = d / (name + ".json"), png = d / (name + ".png");
    EXPECT_EQ(Shell(std::string(CUTSWEEP) + " '" + (d / package).string() + "' -j 4 " + args + " --json '" +
                  json.string() + "' --png '" + png.string() + "'"), 0);
    EXPECT_TRUE(fs::exists(png) && fs::file_size(png) > 0);
    std::ifstream in(json);
    return nlohmann::json::parse(in, nullptr, false);
  }
  static testing_support::TempDir* dir_;
};
testing_support::TempDir* CutSweep::dir_ = nullptr;

TEST_F(CutSweep, SecondUpdateAlwaysBootsRecoversAndNeverReportsAWrongRegion) {
  nlohmann::json r = Sweep("--prior-updates 1 --stride 2900 --block-faults --block-stride 50", "second");
  ASSERT_FALSE(r.is_discarded());
  EXPECT_EQ(r["nk_slot"], "NK 2nd");
  EXPECT_EQ(r["booted_before"], "1st");
  EXPECT_GT(r["operations"].get<int>(), 28000);
  EXPECT_GE(r["cuts"]["points"].get<int>(), 9);
  EXPECT_EQ(r["cuts"]["outcomes"]["fail"], 0) << r["points"].dump();
  EXPECT_EQ(r["ab_part"]["percent"], 100.0);
  EXPECT_EQ(r["recovery"]["percent"], 100.0);
  EXPECT_EQ(r["recovery"]["targeted_only_verified_slot"], 0);
  EXPECT_GT(r["block_faults"]["runs"].get<int>(), 0);
  EXPECT_EQ(r["block_faults"]["success_with_wrong_region"], 0) << r["block_faults"].dump();
  for (const char* area : {"boot block", "MBOOT", "BOOTLOGO", "EMERGENCY"})
    EXPECT_EQ(r["exposure"][area]["operations"], 0) << area << ": unchanged, so never erased";
}

TEST_F(CutSweep, FirstUpdateReportsTheExposureOfTheSingleCopyRegions) {
  nlohmann::json r = Sweep("--stride 3000 --block-faults --block-stride 7", "first");
  ASSERT_FALSE(r.is_discarded());
  EXPECT_TRUE(r["booted_before"].is_null());
  EXPECT_EQ(r["recovery"]["percent"], 100.0) << r["points"].dump();
  EXPECT_EQ(r["cuts"]["outcomes"]["fail"], 0);
  const nlohmann::json& e = r["exposure"];
  EXPECT_EQ(e["MBOOT"]["operations"], 392);
  EXPECT_EQ(e["BOOTLOGO"]["operations"], 2744);
  EXPECT_EQ(e["EMERGENCY"]["operations"], 2877);
  EXPECT_GT(e["EMERGENCY"]["device_ms"].get<double>(), 0.0);
  EXPECT_GT(e["BOOTLOGO"]["damaged_cuts"].get<int>(), 0) << "a cut inside BOOTLOGO leaves it damaged";
  // Each failing block's run takes over the update half-way (while an image file is open):
  // only the areas without a spare block may fail, and no success may hide a wrong region.
  const nlohmann::json& b = r["block_faults"];
  EXPECT_EQ(b["crashed"], 0);
  EXPECT_EQ(b["success_with_wrong_region"], 0) << b.dump();
  EXPECT_GT(b["reported_success"].get<int>(), 0);
  for (const auto& f : b["failed"])
    EXPECT_TRUE(f["area"] == "boot block" || f["area"] == "MBOOT" || f["area"] == "BOOTLOGO") << f.dump();
}

// A cut before file operations of a full update with both archives: the copy's start and end
// (the marker written, the first entries, the marker deleted) one by one, the rest strided.
TEST_F(CutSweep, FileCutsLeaveTheMarkerWhileTheCopyIsUnfinishedAndOneMoreUpdateMendsEverything) {
  nlohmann::json strided = Sweep("--prior-updates 1 --file-cuts --stride 23", "files", "both.fwd");
  ASSERT_FALSE(strided.is_discarded());
  EXPECT_EQ(strided["mode"], "file cuts");
  EXPECT_GT(strided["files_and_folders"].get<int>(), 60);
  uint64_t copy = 0;
  for (const auto& p : strided["phases"])
    if (p["name"] == "application copy") copy = p["first_op"].get<uint64_t>();
  ASSERT_GT(copy, 0u) << strided["phases"].dump();
  const uint64_t last = strided["operations"].get<uint64_t>() - 1;
  for (const auto& [name, args] : {std::pair{"strided", std::string()},
                                   std::pair{"copy start", "--from " + std::to_string(copy) + " --to " + std::to_string(copy + 12)},
                                   std::pair{"copy end", "--from " + std::to_string(last - 8)}}) {
    SCOPED_TRACE(name);
    nlohmann::json r = args.empty() ? strided : Sweep("--prior-updates 1 --file-cuts " + args, "files-window", "both.fwd");
    ASSERT_FALSE(r.is_discarded());
    EXPECT_GE(r["cuts"]["points"].get<int>(), 9);
    EXPECT_EQ(r["cuts"]["outcomes"]["fail"], 0) << r["points"].dump();
    EXPECT_EQ(r["cuts"]["bootable"], r["cuts"]["points"]);
    EXPECT_GT(r["marker"]["required"].get<int>(), 0);
    EXPECT_EQ(r["marker"]["present"], r["marker"]["required"]);
    EXPECT_EQ(r["recovery"]["percent"], 100.0);
  }
}

TEST_F(CutSweep, ACutDuringTheRecoveryOfAMarkerCutStillEndsInOneCompleteUpdate) {
  // k in the marker and checksum records of the second update, each recovery cut again.
  nlohmann::json r = Sweep("--prior-updates 1 --from 28400 --stride 100 --recovery-cuts 10000", "repeated");
  ASSERT_FALSE(r.is_discarded());
  EXPECT_EQ(r["cuts"]["outcomes"]["fail"], 0) << r["points"].dump();
  const nlohmann::json& pairs = r["repeated_cuts"];
  EXPECT_GE(pairs["pairs"].get<int>(), 6);
  EXPECT_EQ(pairs["percent"], 100.0) << r["points"].dump();
  EXPECT_EQ(pairs["targeted_only_verified_slot"], 0);
  for (const auto& cut : r["points"])
    for (const auto& pair : cut["repeated"])
      EXPECT_FALSE(pair["boot"].is_null()) << "a verified image boots after the second cut: " << pair.dump();
}

// The worst flash: factory bad blocks in every region that has a spare block and a block of
// each slot failing to program once the power is back; and an old slot with a correctable and
// an uncorrectable sector, where the update must write the slot the boot loader does not start.
struct FlashCase {
  const char* name;
  const char* faults;           // nand.faults of the flash
  const char* recovery_faults;  // added when the power comes back; "" for none
  const char* booted_before;    // what the boot model starts before the update; "" for nothing
  const char* nk_slot;
};

void PrintTo(const FlashCase& c, std::ostream* os) { *os << c.name; }

class WorstFlash : public CutSweep, public ::testing::WithParamInterface<FlashCase> {};

TEST_P(WorstFlash, SecondUpdateRecoversAndWritesTheSlotTheBootLoaderDoesNotStart) {
  const FlashCase& c = GetParam();
  const fs::path d = dir_->path();
  auto write = [&](const std::string& name, const char* text) {
    std::ofstream(d / name) << text;
    return " '" + (d / name).string() + "'";
  };
  std::string args = "--prior-updates 1 --stride 4000 --block-faults --block-stride 60 --faults" +
                     write(std::string(c.name) + ".faults", c.faults);
  if (*c.recovery_faults) args += " --recovery-faults" + write(std::string(c.name) + "-recovery.faults", c.recovery_faults);
  nlohmann::json r = Sweep(args, c.name);
  ASSERT_FALSE(r.is_discarded());
  if (*c.booted_before)
    EXPECT_EQ(r["booted_before"], c.booted_before);
  else
    EXPECT_TRUE(r["booted_before"].is_null());
  EXPECT_EQ(r["nk_slot"], c.nk_slot);
  EXPECT_EQ(r["cuts"]["outcomes"]["fail"], 0) << r["points"].dump();
  EXPECT_EQ(r["recovery"]["percent"], 100.0) << r["points"].dump();
  EXPECT_EQ(r["recovery"]["targeted_only_verified_slot"], 0);
  EXPECT_EQ(r["block_faults"]["success_with_wrong_region"], 0) << r["block_faults"].dump();
  EXPECT_EQ(r["block_faults"]["crashed"], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Flashes, WorstFlash,
    ::testing::Values(FlashCase{"bad_blocks", "bad 20 40 256 272 300\n", "program_fail 60 320\n", "1st", "NK 2nd"},
                      FlashCase{"correctable", "flip 2117 100 2\n", "", "1st", "NK 2nd"},
                      FlashCase{"correctable_and_not", "flip 2117 100 2\nflip 2121 100 2\nflip 2121 200 6\n", "", "",
                                "NK 2nd"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
