// Signed packages on a device: with a keyring only a package whose signature verifies is
// taken, before the flash or any file is touched; the security version never goes back; the
// bytes programmed are the bytes verified, also when the card's file changes mid-update.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "nandwright_run.h"
#include "test_pki.h"

namespace nandwright_test {
namespace {

namespace ts = testing_support;

constexpr const char* kLong = " 100000000";
constexpr const char* kFailBox = "오류: 업그레이드에 실패하였습니다. (buttons on)";

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }


int count_lines(const std::string& log, const std::string& prefix) {
  std::istringstream lines(log);
  int n = 0;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(prefix, 0) == 0) ++n;
  return n;
}

// One PKI and the packages signed with it, once per test binary.
struct Signed {
  ts::Identity root, other, signer, revoked, stranger;
  testing_support::TempDir dir;
  fs::path keyring;

  static Signed& get() {
    static Signed s;
    return s;
  }
  Signed() {
    root = ts::MakeCa("Device Maker Root", ts::KeyKind::P384);
    other = ts::MakeCa("Other Root", ts::KeyKind::P256);
    signer = ts::MakeSigner("Device Maker Firmware", ts::KeyKind::P256, root);
    revoked = ts::MakeSigner("Device Maker Old Key", ts::KeyKind::P256, root);
    stranger = ts::MakeSigner("Stranger", ts::KeyKind::P256, other);
    keyring = ts::WriteKeyring(dir.path() / "keyring.pem", {root}, {root}, {revoked});
  }
  // The sample package signed by `id` with `version`.
  fs::path sign(const ts::Identity& id, std::uint64_t version, const std::string& name,
                const fs::path& in = sample_package().file) {
    fs::path out = dir.path() / name;
    if (fs::exists(out)) return out;
    auto key = ts::WriteKey(id, dir.path() / (name + ".key"));
    auto cert = ts::WriteCert(id, dir.path() / (name + ".pem"));
    int status = -1;
    std::string text = command_output(FWDPACK " sign " + quoted(in) + " " + quoted(out) + " --key " + quoted(key) +
                                          " --cert " + quoted(cert) + " --security-version " +
                                          std::to_string(version) + " 2>&1",
                                      &status);
    EXPECT_EQ(status, 0) << text;
    return out;
  }
  fs::path bytes(const std::string& name, const std::string& contents) {
    fs::path out = dir.path() / name;
    std::ofstream(out, std::ios::binary) << contents;
    return out;
  }
};

void install_keyring(const Device& device, const fs::path& keyring) {
  fs::create_directories(device.fs_path("Windows"));
  fs::copy_file(keyring, device.fs_path("Windows/fwkeyring.pem"), fs::copy_options::overwrite_existing);
}

void put_package(const Device& device, const fs::path& package) {
  fs::copy_file(package, device.fs_path("SD Card/KXMT50FWDATA.FWD"), fs::copy_options::overwrite_existing);
}

TEST(NandwrightSignedUpdate, EachCaseWithAndWithoutAKeyring) {
  Signed& s = Signed::get();
  const fs::path good = s.sign(s.signer, 5, "good.fwd");
  const std::string goodBytes = read_file(good);
  std::uint64_t footerBlock = 0;
  for (int i = 7; i >= 0; --i) footerBlock = (footerBlock << 8) | static_cast<unsigned char>(goodBytes[goodBytes.size() - 16 + i]);
  const std::size_t cmsOffset = static_cast<std::size_t>(footerBlock) + 64;
  auto changed = [&](const std::string& name, std::function<void(std::string&)> change) {
    std::string b = goodBytes;
    change(b);
    return s.bytes(name, b);
  };
  ts::WriteKeyring(s.dir.path() / "other.pem", {s.other});
  const fs::path garbageRing = s.bytes("garbage.pem", "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n");

  struct Case {
    const char* what;
    fs::path package;
    fs::path keyring;  // empty: none
    std::uint64_t recorded;  // security version the device has from an earlier update (0: none)
    const char* outcome;  // "updated", or the reason of the one "package: signature:" line
    const char* line;     // a further line the log must hold
  };
  const Case cases[] = {
      {"signed, no keyring: taken, signer not checked", good, {}, 0, "updated", "not checked"},
      {"unsigned, no keyring", sample_package().file, {}, 0, "updated", "Exit : Thread Func"},
      {"signed with the keyring", good, s.keyring, 0, "updated", "verified"},
      {"equal security version", good, s.keyring, 5, "updated", "verified"},
      {"older security version (rollback)", s.sign(s.signer, 4, "v4.fwd"), s.keyring, 5, "rollback", ""},
      {"unsigned", sample_package().file, s.keyring, 0, "not signed", ""},
      {"signed by another CA", s.sign(s.stranger, 5, "stranger.fwd"), s.keyring, 0, "does not verify against the keyring", ""},
      {"keyring of another CA", good, s.bytes("other-ring.pem", read_file(s.dir.path() / "other.pem")), 0,
       "does not verify against the keyring", ""},
      {"revoked signer", s.sign(s.revoked, 5, "revoked.fwd"), s.keyring, 0, "revoked", ""},
      {"truncated signature", s.bytes("trunc.fwd", goodBytes.substr(0, goodBytes.size() - 300)), s.keyring, 0, "not signed", ""},
      {"malformed signature", changed("malformed.fwd", [&](std::string& b) { b[cmsOffset + 1] ^= 0x7F; }), s.keyring, 0,
       "malformed", ""},
      {"tampered byte", changed("tampered.fwd", [](std::string& b) { b[2000] ^= 0x01; }), s.keyring, 0,
       "not the ones signed", ""},
      {"unusable keyring", good, garbageRing, 0, "keyring", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Device device;
    if (c.recorded) {
      // An earlier signed update records its version.
      install_keyring(device, s.keyring);
      put_package(device, s.sign(s.signer, c.recorded, "rec" + std::to_string(c.recorded) + ".fwd"));
      Outcome first = device.run();
      ASSERT_TRUE(first.logged("Exit : Thread Func")) << first.log;
    }
    if (!c.keyring.empty()) {
      install_keyring(device, c.keyring);
    } else {
      fs::remove(device.fs_path("Windows/fwkeyring.pem"));
    }
    put_package(device, c.package);
    fs::create_directories(device.fs_path("Windows"));
    const bool updated = std::string(c.outcome) == "updated";
    const Snapshot before = snapshot(device);
    const std::string flash = fs::exists(device.root() / "nand.img") ? read_file(device.root() / "nand.img") : "";
    Outcome r = updated ? device.run() : device.run(std::string("until \"") + kFailBox + "\"" + kLong + "\nquit\n");
    EXPECT_EQ(r.status, 0) << r.log;
    if (c.line[0]) {
      EXPECT_TRUE(r.logged(c.line)) << r.log;
    }
    if (updated) {
      EXPECT_TRUE(r.logged("Exit : Thread Func")) << r.log;
      EXPECT_EQ(count_lines(r.log, "package: signature:"), 0) << r.log;
      continue;
    }
    EXPECT_EQ(count_lines(r.log, "package: signature:"), 1) << r.log;
    EXPECT_TRUE(r.logged(std::string("package: signature: ")) && r.log.find(c.outcome) != std::string::npos) << r.log;
    EXPECT_FALSE(r.logged("Exit : Thread Func")) << "reported as success";
    EXPECT_FALSE(r.logged("NANDUpdate") || r.logged("MBOOTUpdate") || r.logged("Deflate = ")) << "update started";
    const std::string after = fs::exists(device.root() / "nand.img") ? read_file(device.root() / "nand.img") : "";
    EXPECT_TRUE(after == flash) << "the flash changed";
    Snapshot now = snapshot(device);
    EXPECT_TRUE(now == before) << "the device's files changed";
  }
}

// The card's file replaced while the update runs: the update completes with the bytes it
// verified (or fails cleanly); nothing of the new file reaches the flash or the files.
TEST(NandwrightSignedUpdate, PackageChangedDuringTheUpdateUsesTheVerifiedBytes) {
  Signed& s = Signed::get();
  const fs::path good = s.sign(s.signer, 1, "swap-good.fwd");
  std::string other = read_file(good);
  // Same length, other bytes: every archive byte flipped, so any byte read again is wrong.
  for (std::size_t i = 128; i + 200 < other.size(); ++i) other[i] = static_cast<char>(other[i] ^ 0x5A);
  const fs::path replacement = s.bytes("swap-other.fwd", other);
  const fs::path half = s.bytes("swap-half.fwd", other.substr(0, other.size() / 2));
  for (const fs::path& swapIn : {replacement, half}) {
    SCOPED_TRACE(swapIn.filename().string());
    Device device;
    install_keyring(device, s.keyring);
    put_package(device, good);
    const fs::path marker = device.root() / "swapped";
    const fs::path target = device.fs_path("SD Card/KXMT50FWDATA.FWD");
    const fs::path log = device.root().parent_path() / "run.log";
    // Waits for the verdict in the log, then replaces the file in place.
    auto dq = [](const fs::path& p) { return "\"" + p.string() + "\""; };
    const std::string swap = "timeout 600 sh -c 'until grep -q verified " + dq(log) +
                             " 2>/dev/null; do sleep 0.005; done; cat " + dq(swapIn) + " > " + dq(target) +
                             "; touch " + dq(marker) + "' & ";
    Outcome r = device.run_after(swap, "", 20);
    ASSERT_TRUE(fs::exists(marker)) << "the file was not replaced: " << r.log;
    if (r.logged("Exit : Thread Func")) {
      EXPECT_EQ(device.region("nk1").substr(0, 1048576), read_file(sample_package().os_dir / "NK.NB0"));
      EXPECT_EQ(read_file(device.fs_path("NAND Flash/KR/textres_kor.txt")),
                read_file(sample_package().app_dir / "KR" / "textres_kor.txt"));
    } else {
      EXPECT_TRUE(r.logged(kFailBox)) << r.log;
    }
  }
}

// nandimg shows the security record the updater keeps: nothing after an unsigned update,
// then each signed update's version in the copy that did not hold the newest.
TEST(NandwrightSignedUpdate, NandimgShowsTheSecurityRecordAfterEachUpdate) {
  Signed& s = Signed::get();
  Device device;
  struct Step {
    const char* what;
    fs::path package;
    bool keyring;
    nlohmann::json first, second;  // the copies at blocks 284 and 286
    nlohmann::json newest;
    std::uint64_t version;
    const char* text;  // a line of `nandimg info`
  };
  auto copy = [](int block, const char* state, nlohmann::json version, nlohmann::json sequence) {
    return nlohmann::json{{"block", block}, {"state", state}, {"version", version}, {"sequence", sequence}};
  };
  const nlohmann::json none;
  const Step steps[] = {
      {"unsigned, no keyring", sample_package().file, false, copy(284, "erased", none, none),
       copy(286, "erased", none, none), none, 0, "security record: none (no valid copy"},
      {"signed 3", s.sign(s.signer, 3, "record3.fwd"), true, copy(284, "valid", 3, 1), copy(286, "erased", none, none),
       284, 3, "security copy 1: block 284, valid: version 3, sequence 1 (newest)"},
      {"signed 5", s.sign(s.signer, 5, "good.fwd"), true, copy(284, "valid", 3, 1), copy(286, "valid", 5, 2), 286, 5,
       "security copy 2: block 286, valid: version 5, sequence 2 (newest)"},
      {"signed 5 again: nothing to record", s.sign(s.signer, 5, "good.fwd"), true, copy(284, "valid", 3, 1),
       copy(286, "valid", 5, 2), 286, 5, "security record: version 5"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.keyring) install_keyring(device, s.keyring);
    put_package(device, step.package);
    Outcome r = device.run();
    ASSERT_TRUE(r.logged("Exit : Thread Func")) << r.log;
    const nlohmann::json record = device.info()["security_record"];
    EXPECT_EQ(record["copies"], nlohmann::json::array({step.first, step.second})) << record.dump();
    EXPECT_EQ(record["newest"], step.newest) << record.dump();
    EXPECT_EQ(record["version"], step.version) << record.dump();
    int status = -1;
    std::string text = command_output(NANDIMG " info " + quoted(device.root() / "nand.img"), &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(text.find(step.text), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace nandwright_test
