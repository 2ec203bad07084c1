// Signed packages on a device: with a keyring only a package whose signature verifies is
// taken, before the flash or any file is touched; the security version never goes back; the
// bytes programmed are the bytes verified, also when the card's file changes mid-update.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "nandwright_run.h"
#include "program_run.h"
#include "test_pki.h"
#include "test_pki_cli.h"

namespace nandwright_test {
namespace {

namespace ts = testing_support;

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

constexpr const char* kSignatureLine = "package: signature: ";

// The reason of the first "package: signature:" line of the log ("" when there is none).
std::string signature_reason(const std::string& log) {
  std::size_t at = log.find(kSignatureLine);
  if (at == std::string::npos) return "";
  at += std::strlen(kSignatureLine);
  std::string line = log.substr(at, log.find('\n', at) - at);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Runs the device with `package` on its card and `keyring` installed (empty: none). An
// update must complete without a signature complaint; a refusal must be one signature line,
// with nothing of the update started and the flash and the files as they were.
Outcome run_signed(const Device& device, const fs::path& package, const fs::path& keyring, bool updated) {
  if (!keyring.empty()) {
    install_keyring(device, keyring);
  } else {
    fs::remove(device.fs_path("Windows/fwkeyring.pem"));
  }
  put_package(device, package);
  fs::create_directories(device.fs_path("Windows"));
  const Snapshot before = snapshot(device);
  const std::string flash = fs::exists(device.root() / "nand.img") ? read_file(device.root() / "nand.img") : "";
  Outcome r = updated ? device.run() : device.run(std::string("until \"") + kFailBox + "\"" + kLong + "\nquit\n");
  EXPECT_EQ(r.status, 0) << r.log;
  if (updated) {
    EXPECT_TRUE(r.logged("Exit : Thread Func")) << r.log;
    EXPECT_EQ(count_lines(r.log, "package: signature:"), 0) << r.log;
    return r;
  }
  EXPECT_EQ(count_lines(r.log, "package: signature:"), 1) << r.log;
  EXPECT_FALSE(r.logged("Exit : Thread Func")) << "reported as success";
  EXPECT_FALSE(r.logged("NANDUpdate") || r.logged("MBOOTUpdate") || r.logged("Deflate = ")) << "update started";
  const std::string after = fs::exists(device.root() / "nand.img") ? read_file(device.root() / "nand.img") : "";
  EXPECT_TRUE(after == flash) << "the flash changed";
  Snapshot now = snapshot(device);
  EXPECT_TRUE(now == before) << "the device's files changed";
  return r;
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
    const bool updated = std::string(c.outcome) == "updated";
    Outcome r = run_signed(device, c.package, c.keyring, updated);
    if (c.line[0]) {
      EXPECT_TRUE(r.logged(c.line)) << r.log;
    }
    if (!updated) {
      EXPECT_TRUE(r.logged(kSignatureLine) && r.log.find(c.outcome) != std::string::npos) << r.log;
    }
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

// Keys, certificates, CRLs and signatures made with the openssl command line, as a maker
// makes them by hand; the packages signed with fwdpack sign or assembled around an openssl
// cms (or smime) signature in the trailer layout of the package tool's README.
struct CliPki {
  testing_support::TempDir dir;
  ts::OpensslCli cli{dir.path() / "pki"};

  static CliPki& get() {
    static CliPki p;
    return p;
  }
  fs::path at(const std::string& name) const { return cli.file(name); }
  // A key spec as a file name ("ec:P-256" -> "ec-P-256": no ':', which a URI reads as a scheme).
  static std::string file_name(std::string spec) {
    std::replace(spec.begin(), spec.end(), ':', '-');
    return spec;
  }

  // A certificate for a new key; `issuer` empty: self-signed.
  void cert(const std::string& name, const std::string& spec, const std::string& issuer, const std::string& ext,
            const std::string& x509Args = "") {
    cli.Key(name, spec);
    cli.Cert(name, issuer, ext, x509Args);
  }

  CliPki() {
    const std::string signer = ts::kSignerExtensions, ca = ts::kCaExtensions;
    cert("root", "ec:P-384", "", ca);
    cert("other", "ec:P-256", "", ca);
    for (const char* spec : {"rsa:2048", "rsa:3072", "rsa:4096", "rsa-pss:2048", "ec:P-256", "ec:P-384", "ec:P-521"})
      cert(file_name(spec), spec, "root", signer);
    cert("stranger", "ec:P-256", "other", signer);
    // Certificates signed with RSA-PSS padding by an RSA CA.
    cert("pss-root", "rsa:2048", "", ca, "-sigopt rsa_padding_mode:pss");
    cert("pss-signed", "rsa:2048", "pss-root", signer, "-sigopt rsa_padding_mode:pss");
    // Self-signed as openssl req -x509 makes it by default (CA:TRUE, no key usage).
    cli.Run("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout self.key -out self.pem -days 3650 "
            "-subj /CN=self");
    // Three and four levels.
    cert("int1", "ec:P-256", "root", ca);
    cert("int2", "ec:P-256", "int1", ca);
    cert("via-int1", "ec:P-256", "int1", signer);
    cert("via-int2", "ec:P-256", "int2", signer);
    cli.Cat("chain3.pem", {"int1.pem"});
    cli.Cat("chain4.pem", {"int2.pem", "int1.pem"});
    // Key usages, extended key usages, a signer that is a CA.
    cert("ku-absent", "ec:P-256", "root", "basicConstraints=CA:FALSE\n");
    cert("ku-certsign", "ec:P-256", "root", "basicConstraints=CA:FALSE\nkeyUsage=critical,keyCertSign\n");
    cert("eku-code", "ec:P-256", "root", signer + "extendedKeyUsage=codeSigning\n");
    cert("eku-email", "ec:P-256", "root", signer + "extendedKeyUsage=emailProtection\n");
    cert("eku-any", "ec:P-256", "root", signer + "extendedKeyUsage=anyExtendedKeyUsage\n");
    cert("ca-signer", "ec:P-256", "root", "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,digitalSignature,keyCertSign\n");
    // A root that allows no intermediate, and one below it.
    cert("root-pathlen0", "ec:P-256", "", "basicConstraints=critical,CA:TRUE,pathlen:0\nkeyUsage=critical,keyCertSign,cRLSign\n");
    cert("int-too-deep", "ec:P-256", "root-pathlen0", ca);
    cert("too-deep", "ec:P-256", "int-too-deep", signer);
    // Revocation with openssl ca.
    cert("revoked", "ec:P-256", "root", signer);
    cert("int-revoked", "ec:P-256", "root", ca);
    cert("via-revoked", "ec:P-256", "int-revoked", signer);
    cli.Crl("root", "root", {"revoked", "int-revoked"});
    cli.Crl("root-old", "root", {"revoked"}, "-crl_lastupdate 20200101000000Z -crl_nextupdate 20200201000000Z");
    cli.Crl("int1", "int1", {});
    // An Ed25519 certificate with the serial of an EC one of the same CA: a signature of the
    // EC key that names its signer by issuer and serial finds the Ed25519 certificate.
    cert("ec-same-serial", "ec:P-256", "root", signer, "-set_serial 4660");
    cert("ed25519-same-serial", "ed25519", "root", signer, "-set_serial 4660");
    // Keyrings.
    cli.Cat("ring-root.pem", {"root.pem"});
    cli.Cat("ring-crl.pem", {"root.pem", "root.crl"});
    cli.Cat("ring-old-crl.pem", {"root.pem", "root-old.crl"});
    cli.Cat("ring-several.pem", {"other.pem", "pss-root.pem", "root.pem", "root.crl", "int1.crl"});
    cli.Cat("ring-chain3.pem", {"root.pem", "int1.pem"});
    cli.Cat("ring-chain4.pem", {"root.pem", "int1.pem", "int2.pem"});
    cli.Cat("ring-with-signer.pem", {"root.pem", "ec-P-256.pem"});
    cli.Cat("ring-with-key.pem", {"root.pem", "root.key"});
    cli.Run("x509 -in root.pem -outform DER -out ring-root.der");
  }

  // The sample package signed by NAME with fwdpack sign (and `chain`).
  fs::path fwdpack_signed(const std::string& name, const std::string& chain = "") {
    fs::path out = dir.path() / ("fwdpack-" + name + (chain.empty() ? "" : "+" + chain) + ".fwd");
    if (fs::exists(out)) return out;
    std::string command = FWDPACK " sign " + quoted(sample_package().file) + " " + quoted(out) + " --key " +
                          quoted(at(name + ".key")) + " --cert " + quoted(at(name + ".pem"));
    if (!chain.empty()) command += " --chain " + quoted(at(chain));
    testing_support::ProgramRun r = testing_support::RunProgram(command);
    EXPECT_EQ(r.status, 0) << r.err;
    return out;
  }

  // The sample package with a signature made by `openssl COMMAND -in PAYLOAD -out SIG`
  // over the signed range: the archives, then the 64-byte signed block, then the DER
  // signature and the 24-byte footer.
  fs::path openssl_signed(const std::string& name, const std::string& command, std::uint64_t version = 0) {
    fs::path out = dir.path() / ("openssl-" + name + ".fwd");
    if (fs::exists(out)) return out;
    const std::string archives = read_file(sample_package().file);
    const std::uint64_t block = archives.size();
    // The header's osOffset, osSize, appOffset and appSize (bytes 26-57) are the block's 16-47.
    constexpr std::size_t kHeaderSections = 26, kSectionFields = 32, kBlockSize = 64;
    std::string payload = archives + "KXFWSIGN" + le64(version) + archives.substr(kHeaderSections, kSectionFields) +
                          le64(block + kBlockSize) + std::string(8, '\0');
    std::ofstream(at(name + ".payload"), std::ios::binary) << payload;
    cli.Run(command + " -in '" + name + ".payload' -out '" + name + ".sig'");
    const std::string sig = read_file(at(name + ".sig"));
    std::ofstream(out, std::ios::binary) << payload << sig << "KXFWSEND" << le64(block) << le64(sig.size());
    return out;
  }
  static std::string le64(std::uint64_t v) {
    std::string b(8, '\0');
    for (int i = 0; i < 8; ++i) b[i] = static_cast<char>(v >> (8 * i));
    return b;
  }
};

constexpr const char* kVerified = "(verified)";

// Each case judged by fwdpack verify --keyring and by the device with that keyring: both
// take it, or both refuse it with the same one-line reason.
TEST(OpensslMadePki, FwdpackVerifyAndTheDeviceAgree) {
  CliPki& k = CliPki::get();
  const std::string cms = "cms -sign -binary -outform DER ";
  auto by = [&](const std::string& name) { return " -signer '" + name + ".pem' -inkey '" + name + ".key'"; };
  struct Case {
    const char* what;
    fs::path package;
    std::string keyring;  // a file of the PKI folder
    const char* verdict;  // kVerified, or a part of the reason
  };
  const Case cases[] = {
      // Keys, signed with fwdpack sign.
      {"RSA 2048", k.fwdpack_signed("rsa-2048"), "ring-root.pem", kVerified},
      {"RSA 3072", k.fwdpack_signed("rsa-3072"), "ring-root.pem", kVerified},
      {"RSA 4096", k.fwdpack_signed("rsa-4096"), "ring-root.pem", kVerified},
      {"RSA-PSS key (genpkey -algorithm RSA-PSS)", k.fwdpack_signed("rsa-pss-2048"), "ring-root.pem", kVerified},
      {"certificates signed with -sigopt rsa_padding_mode:pss", k.fwdpack_signed("pss-signed"), "ring-several.pem",
       kVerified},
      {"EC P-256", k.fwdpack_signed("ec-P-256"), "ring-root.pem", kVerified},
      {"EC P-384", k.fwdpack_signed("ec-P-384"), "ring-root.pem", kVerified},
      {"EC P-521", k.fwdpack_signed("ec-P-521"), "ring-root.pem", kVerified},
      {"Ed25519 certificate found for the signer",
       k.openssl_signed("ed25519", cms + "-md sha256 -nocerts -certfile ed25519-same-serial.pem" + by("ec-same-serial")),
       "ring-root.pem", "the signer's key type ED25519 is not supported"},
      // Certificates.
      {"self-signed signer in the keyring", k.fwdpack_signed("self"), "self.pem", kVerified},
      {"self-signed signer, keyring of another CA", k.fwdpack_signed("self"), "ring-root.pem",
       "does not verify against the keyring"},
      {"3 levels, chain in the signature", k.fwdpack_signed("via-int1", "chain3.pem"), "ring-root.pem", kVerified},
      {"3 levels, chain in the keyring", k.fwdpack_signed("via-int1"), "ring-chain3.pem", kVerified},
      {"3 levels, chain nowhere", k.fwdpack_signed("via-int1"), "ring-root.pem", "unable to get local issuer certificate"},
      {"4 levels, chain in the signature", k.fwdpack_signed("via-int2", "chain4.pem"), "ring-root.pem", kVerified},
      {"4 levels, chain in the keyring", k.fwdpack_signed("via-int2"), "ring-chain4.pem", kVerified},
      {"key usage absent", k.fwdpack_signed("ku-absent"), "ring-root.pem", kVerified},
      {"key usage digitalSignature", k.fwdpack_signed("ec-P-256"), "ring-crl.pem", kVerified},
      {"key usage keyCertSign only", k.fwdpack_signed("ku-certsign"), "ring-root.pem",
       "the key usage of \"CN=ku-certsign,O=Maker\" does not allow signing"},
      {"extended key usage codeSigning", k.fwdpack_signed("eku-code"), "ring-root.pem", kVerified},
      {"extended key usage anyExtendedKeyUsage", k.fwdpack_signed("eku-any"), "ring-root.pem", kVerified},
      {"extended key usage emailProtection", k.fwdpack_signed("eku-email"), "ring-root.pem",
       "the extended key usage of \"CN=eku-email,O=Maker\" does not allow code signing"},
      {"signer with CA:TRUE and digitalSignature", k.fwdpack_signed("ca-signer"), "ring-root.pem", kVerified},
      {"path length exceeded", k.fwdpack_signed("too-deep", "int-too-deep.pem"), "root-pathlen0.pem",
       "path length constraint exceeded"},
      {"keyring of several CAs and CRLs", k.fwdpack_signed("ec-P-256"), "ring-several.pem", kVerified},
      {"keyring of several CAs: another one's signer", k.fwdpack_signed("stranger"), "ring-several.pem", kVerified},
      {"keyring in DER", k.fwdpack_signed("ec-P-256"), "ring-root.der", "the keyring is DER, not PEM"},
      // A CA key that went into the keyring by mistake is not used (a corrected keyring must
      // still come with an update); fwdpack verify warns.
      {"keyring holding a private key", k.fwdpack_signed("ec-P-256"), "ring-with-key.pem", kVerified},
      // Revocation lists made with openssl ca -gencrl.
      {"revoked signer", k.fwdpack_signed("revoked"), "ring-crl.pem", "certificate revoked"},
      {"revoked intermediate", k.fwdpack_signed("via-revoked", "int-revoked.pem"), "ring-crl.pem", "certificate revoked"},
      {"revoked intermediate, no CRL in the keyring", k.fwdpack_signed("via-revoked", "int-revoked.pem"),
       "ring-root.pem", kVerified},
      {"CRL past its nextUpdate, good signer", k.fwdpack_signed("ec-P-256"), "ring-old-crl.pem", kVerified},
      {"CRL past its nextUpdate still revokes", k.fwdpack_signed("revoked"), "ring-old-crl.pem", "certificate revoked"},
      // Signatures made by openssl itself.
      {"cms -md sha256", k.openssl_signed("sha256", cms + "-md sha256" + by("ec-P-256")), "ring-root.pem", kVerified},
      {"cms -md sha384", k.openssl_signed("sha384", cms + "-md sha384" + by("ec-P-384")), "ring-root.pem", kVerified},
      {"cms -md sha512", k.openssl_signed("sha512", cms + "-md sha512" + by("rsa-3072")), "ring-root.pem", kVerified},
      {"cms -noattr", k.openssl_signed("noattr", cms + "-md sha256 -noattr" + by("ec-P-256")), "ring-root.pem", kVerified},
      {"cms -noattr RSA", k.openssl_signed("noattr-rsa", cms + "-md sha256 -noattr" + by("rsa-2048")), "ring-root.pem",
       kVerified},
      {"cms -nosmimecap", k.openssl_signed("nosmimecap", cms + "-md sha256 -nosmimecap" + by("ec-P-256")), "ring-root.pem",
       kVerified},
      {"cms -nocerts, signer in the keyring", k.openssl_signed("nocerts", cms + "-md sha256 -nocerts" + by("ec-P-256")),
       "ring-with-signer.pem", kVerified},
      {"cms -nocerts, signer nowhere", k.openssl_signed("nocerts", cms + "-md sha256 -nocerts" + by("ec-P-256")),
       "ring-root.pem", "neither the signature nor the keyring holds the signer's certificate"},
      {"cms with the chain, 4 levels",
       k.openssl_signed("chain4", cms + "-md sha256 -certfile chain4.pem" + by("via-int2")), "ring-root.pem", kVerified},
      {"cms -keyopt rsa_padding_mode:pss on an RSA key",
       k.openssl_signed("pss", cms + "-md sha256" + by("rsa-2048") + " -keyopt rsa_padding_mode:pss"), "ring-root.pem",
       kVerified},
      {"cms with an RSA-PSS key without PSS padding",
       k.openssl_signed("pss-key", cms + "-md sha256" + by("rsa-pss-2048")), "ring-root.pem", "it does not verify"},
      {"smime -sign", k.openssl_signed("smime", "smime -sign -binary -outform DER" + by("ec-P-256")), "ring-root.pem",
       kVerified},
      {"cms -md sha1", k.openssl_signed("sha1", cms + "-md sha1" + by("ec-P-256")), "ring-root.pem",
       "its digest is not SHA-256"},
      {"cms -md md5", k.openssl_signed("md5", cms + "-md md5" + by("rsa-2048")), "ring-root.pem",
       "its digest is not SHA-256"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path keyring = k.at(c.keyring);
    testing_support::ProgramRun tool =
        testing_support::RunProgram(FWDPACK " verify " + quoted(c.package) + " --keyring " + quoted(keyring));
    const bool taken = std::string(c.verdict) == kVerified;
    EXPECT_EQ(tool.status, taken ? 0 : 1) << tool.out << tool.err;
    std::string toolReason;
    if (taken) {
      EXPECT_NE(tool.out.find(kVerified), std::string::npos) << tool.out;
      EXPECT_EQ(tool.out.find("private key") != std::string::npos, c.keyring == "ring-with-key.pem") << tool.out;
    } else {
      const std::string prefix = ": signature: ";
      std::size_t at = tool.err.find(prefix);
      ASSERT_NE(at, std::string::npos) << tool.err;
      toolReason = tool.err.substr(at + prefix.size());
      ASSERT_EQ(toolReason.find('\n'), toolReason.size() - 1) << "one line: " << tool.err;
      toolReason.pop_back();
      EXPECT_NE(toolReason.find(c.verdict), std::string::npos) << toolReason;
    }
    Device device;
    Outcome r = run_signed(device, c.package, keyring, taken);
    if (taken) {
      EXPECT_TRUE(r.logged("verified")) << r.log;
    } else {
      EXPECT_EQ(signature_reason(r.log), toolReason) << r.log;
    }
  }
}

// fwdpack sign and create --sign-key refuse a key they do not sign with before they read or
// build a package, and leave nothing behind.
TEST(OpensslMadePki, FwdpackSignRefusesUnsupportedKeysUpFront) {
  CliPki& k = CliPki::get();
  struct Case {
    const char* spec;
    const char* reason;
  };
  const Case cases[] = {
      {"ed25519", "key type ED25519 is not supported"},
      {"ed448", "key type ED448 is not supported"},
      {"rsa:1024", "an RSA key of 1024 bits is too short"},
      {"ec:secp256k1", "key type EC secp256k1 is not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    const std::string name = "refused-" + CliPki::file_name(c.spec);
    k.cert(name, c.spec, "root", ts::kSignerExtensions);
    const fs::path out = k.dir.path() / (name + ".fwd");
    const std::string key = quoted(k.at(name + ".key")), cert = quoted(k.at(name + ".pem"));
    const std::pair<const char*, std::string> commands[] = {
        {"sign", FWDPACK " sign " + quoted(sample_package().file) + " " + quoted(out) + " --key " + key + " --cert " + cert},
        {"create", FWDPACK " create " + quoted(out) + " --os " + quoted(sample_package().os_dir) + " --sign-key " + key +
                       " --sign-cert " + cert},
    };
    for (const auto& [subcommand, command] : commands) {
      testing_support::ProgramRun r = testing_support::RunProgram(command);
      EXPECT_EQ(r.status, 1) << r.out;
      EXPECT_EQ(r.out, "") << "nothing is built";
      EXPECT_NE(r.err.find(std::string("fwdpack: ") + subcommand + ": " + k.at(name + ".key").string() + ": "),
                std::string::npos)
          << r.err;
      EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(out));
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
