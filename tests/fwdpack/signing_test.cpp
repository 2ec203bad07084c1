// Signed packages: fwdpack sign, the trailer in info --json, the updater's verdict through
// verify --keyring, and openssl cms -verify on the byte ranges info names.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <functional>

#include "package_fixture.h"
#include "test_pki.h"

namespace fwdpack_test {
namespace {

namespace ts = testing_support;

// Reads eight bytes, lowest first, straight from a package's header. The tests use it at 42 and
// 50, the offset and size of the application archive.
std::uint64_t Le64(const std::string& p, std::size_t at) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[at + i]);
  return v;
}

// Identities are made once and shared by the whole suite, so a test must not change them. The
// package and the keyring are made anew for each test in its own folder, where a test can sign,
// alter and overwrite files freely.
class FwdpackSigning : public FwdpackInputs {
 protected:
  static void SetUpTestSuite() {
    root_ = ts::MakeCa("Firmware Root CA", ts::KeyKind::P384);
    other_ = ts::MakeCa("Someone Else CA", ts::KeyKind::P256);
    // An issuer has to exist before what it signs: root_ comes before the intermediate, and the
    // intermediate before viaIntermediate_.
    intermediate_ = ts::MakeCa("Firmware Intermediate CA", ts::KeyKind::P256, root_);
    rsa_ = ts::MakeSigner("Signer RSA", ts::KeyKind::Rsa2048, root_);
    p256_ = ts::MakeSigner("Signer P-256", ts::KeyKind::P256, root_);
    p384_ = ts::MakeSigner("Signer P-384", ts::KeyKind::P384, root_);
    viaIntermediate_ = ts::MakeSigner("Signer via intermediate", ts::KeyKind::P256, intermediate_);
    revoked_ = ts::MakeSigner("Signer revoked", ts::KeyKind::P256, root_);
    stranger_ = ts::MakeSigner("Signer of another CA", ts::KeyKind::P256, other_);
    // The usage given here allows signing certificates but not data, which the "key usage without
    // signing" case needs.
    certSignOnly_ = ts::MakeSigner("Signer without signing usage", ts::KeyKind::P256, root_, "critical,keyCertSign");
    // Both limits lie on the same side of zero, here and in the next line, so neither range
    // includes the present.
    expired_ = ts::MakeSignerValid("Signer expired", root_, -800, -400);
    notYetValid_ = ts::MakeSignerValid("Signer not valid yet", root_, 400, 800);
  }
  static void TearDownTestSuite() {
    root_ = other_ = intermediate_ = rsa_ = p256_ = p384_ = viaIntermediate_ = revoked_ = stranger_ = certSignOnly_ =
        expired_ = notYetValid_ = nullptr;
  }

  void SetUp() override {
    // The base class writes the sample folders that create reads next, so it must run first.
    FwdpackInputs::SetUp();
    ASSERT_EQ(RunTool({"create", package().string(), "--os", os().string(), "--app", app().string()}).status, 0);
    // The intermediate is left out of this keyring on purpose of the chain cases: its certificate
    // has to arrive with the signature. The last two lists bring in the revocation that the
    // "revoked signer" case depends on.
    keyring_ = ts::WriteKeyring(dir("keyring.pem"), {root_}, {root_}, {revoked_});
  }

  // The package signed by `id` into `name`; the result of the run is checked.
  std::filesystem::path Sign(const ts::Identity& id, const std::string& name, std::uint64_t version = 0,
                             const std::filesystem::path& in = {}) {
    // Key and certificate files are named after the output, such as good.fwd.key and good.fwd.pem,
    // so several signings in one test do not overwrite each other's files.
    std::string tag = name + ".";
    auto key = ts::WriteKey(id, dir(tag + "key"));
    auto cert = ts::WriteCert(id, dir(tag + "pem"));
    // An empty `in` stands for the unsigned package made by SetUp.
    std::vector<std::string> args = {"sign", (in.empty() ? package() : in).string(), dir(name).string(),
                                     "--key", key.string(), "--cert", cert.string(),
                                     "--security-version", std::to_string(version)};
    // Only this signer is not issued directly by root_. Without the intermediate's certificate in
    // the signature, a verifier that knows just the root could not build the path to it.
    if (id == viaIntermediate_) {
      ts::WriteCert(intermediate_, dir("chain.pem"));
      args.push_back("--chain");
      args.push_back(dir("chain.pem").string());
    }
    ToolResult r = RunTool(args);
    // A failed run is recorded but does not stop the test, and the path is returned even if no
    // file was written.
    EXPECT_EQ(r.status, 0) << r.err;
    return dir(name);
  }

  nlohmann::json SignatureOf(const std::filesystem::path& path) {
    ToolResult r = RunTool({"info", path.string(), "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    // operator[] gives null for a missing key too, so callers see null for an unsigned package
    // whether info writes the key as null or leaves it out.
    return nlohmann::json::parse(r.out)["package_signature"];
  }

  std::filesystem::path keyring_;
  static inline ts::Identity root_, other_, intermediate_, rsa_, p256_, p384_, viaIntermediate_, revoked_, stranger_,
      certSignOnly_, expired_, notYetValid_;
};

TEST_F(FwdpackSigning, OpensslVerifiesTheRangesInfoNames) {
  // The shell's status is not 0 if it finds no openssl, and the test is then skipped, not failed.
  if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl command";
  ts::WriteCert(root_, dir("ca.pem"));
  // One signer for each key type plus one under the intermediate. All lead up to root_, so ca.pem
  // is the only trust anchor openssl needs.
  const ts::Identity signers[] = {rsa_, p256_, p384_, viaIntermediate_};
  for (std::size_t i = 0; i < std::size(signers); ++i) {
    const ts::Identity& signer = signers[i];
    std::string name = "signed-" + std::to_string(i) + ".fwd";
    auto signedPath = Sign(signer, name, 7);
    nlohmann::json sig = SignatureOf(signedPath);
    ASSERT_TRUE(sig.is_object());
    EXPECT_EQ(sig["security_version"], 7);
    EXPECT_EQ(sig["signed_range"][0], 0);
    // The range starts at 0 and stops where the signature begins, so the signature covers
    // everything in front of it but neither itself nor the footer.
    EXPECT_EQ(sig["signed_range"][1], sig["offset"]);
    std::string bytes = ReadBytes(signedPath);
    std::uint64_t offset = sig["offset"], length = sig["length"];
    // The trailer ends the file: signature, then the 24-byte footer.
    EXPECT_EQ(offset + length + 24, bytes.size());
    WriteBytes(dir("payload"), bytes.substr(0, offset));
    WriteBytes(dir("sig.der"), bytes.substr(offset, length));
    // The signature is detached, so the signed bytes are passed with -content. -binary keeps
    // openssl from converting line ends, which would change the digest of the payload.
    std::string command = "openssl cms -verify -binary -inform DER -in '" + dir("sig.der").string() +
                          "' -content '" + dir("payload").string() + "' -CAfile '" + dir("ca.pem").string() +
                          "' -out /dev/null 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << "openssl rejects the signature of " << name;
  }
}

TEST_F(FwdpackSigning, UnsignedPackageHasNoSignatureInInfo) {
  EXPECT_TRUE(SignatureOf(package()).is_null());
}

// Every crafted case, judged as the updater judges it (verify runs the updater's checks).
TEST_F(FwdpackSigning, VerdictOfEachCraftedPackage) {
  // Version 5 is the reference for the minimum versions below: 4 and 5 accept this package, 6
  // refuses it as a rollback.
  auto good = Sign(p256_, "good.fwd", 5);
  const std::string goodBytes = ReadBytes(good);
  // Offset of the first signature byte. The cases count from it: the byte at cmsOffset breaks the
  // DER, while those shortly before it belong to the signed fields.
  const std::uint64_t cmsOffset = SignatureOf(good)["offset"];
  const std::uint64_t appOffset = Le64(goodBytes, 42), appSize = Le64(goodBytes, 50);
  // A second signed package with the same OS archive and other application data of the same size.
  std::filesystem::create_directories(dir("app2"));
  // Noise of equal length but another seed than app3 gets. It does not compress, so both
  // application archives should come out equally long, which the mix case checks.
  WriteBytes(dir("app2/a.bin"), Noise(30000, 9));
  std::filesystem::create_directories(dir("app3"));
  WriteBytes(dir("app3/a.bin"), Noise(30000, 10));
  ASSERT_EQ(RunTool({"create", dir("p2.fwd").string(), "--os", os().string(), "--app", dir("app2").string()}).status, 0);
  ASSERT_EQ(RunTool({"create", dir("p3.fwd").string(), "--os", os().string(), "--app", dir("app3").string()}).status, 0);
  // Same signer and same version as mixB, so the two packages differ only in application data and
  // what is computed from it.
  const std::string mixA = ReadBytes(Sign(p256_, "mixA.fwd", 5, dir("p2.fwd")));
  const std::string mixB = ReadBytes(Sign(p256_, "mixB.fwd", 5, dir("p3.fwd")));

  ts::WriteKeyring(dir("other.pem"), {other_});
  ts::WriteKeyring(dir("intermediate.pem"), {intermediate_});
  ts::WriteKeyring(dir("garbage.pem"), {});
  // Replaces the file just written, leaving a keyring that exists but holds no certificate.
  WriteBytes(dir("garbage.pem"), "not a certificate\n");

  struct Case {
    const char* what;
    // A function, so that a package is signed or altered only when its case runs, and a failure
    // there is reported under the name of that case.
    std::function<std::string()> bytes;
    std::string keyring;  // empty: a device without a keyring
    std::uint64_t minVersion;
    // A verdict that starts with "(" means accepted, with that text in the output. Plain "ok"
    // means accepted without a look at the text. Anything else means refused, with that text in
    // the error output.
    std::string verdict;  // "ok" or a part of the reason
  };
  auto signedBy = [&](const ts::Identity& id, const char* name, std::uint64_t v = 5) {
    // The parameters are copied because they are gone when the returned function runs. The rest is
    // captured by reference and lives until the end of the test.
    return [&, id, name, v] { return ReadBytes(Sign(id, name, v)); };
  };
  auto changed = [&](std::function<void(std::string&)> change) {
    return [&, change] {
      // Each change works on a fresh copy, so changes do not add up from case to case.
      std::string b = goodBytes;
      change(b);
      return b;
    };
  };
  const std::string ring = keyring_.string();
  // Byte 100 lies in the zero part of the header (78 to 127), byte 4000 in the OS archive, which
  // starts at 128 and holds over 300 KiB of noise, and appOffset + appSize / 2 in the middle of
  // the application archive. XOR with a value other than 0 always changes the byte. Cutting 100
  // bytes off the end removes the whole 24-byte footer, so that package counts as unsigned and not
  // as malformed.
  const Case cases[] = {
      // What must still be taken.
      {"unsigned, no keyring", [&] { return ReadBytes(package()); }, "", 0, "ok"},
      {"signed, no keyring: not checked", [&] { return goodBytes; }, "", 0, "(not checked)"},
      {"malformed trailer, no keyring", changed([&](std::string& b) { b[cmsOffset + 3] ^= 0xFF; }), "", 0, "ok"},
      {"RSA signer", signedBy(rsa_, "rsa.fwd"), ring, 0, "(verified)"},
      {"P-256 signer", [&] { return goodBytes; }, ring, 0, "(verified)"},
      {"P-384 signer", signedBy(p384_, "p384.fwd"), ring, 0, "(verified)"},
      {"signer under an intermediate, chain included", signedBy(viaIntermediate_, "inter.fwd"), ring, 0, "(verified)"},
      {"intermediate CA alone in the keyring", signedBy(viaIntermediate_, "inter2.fwd"), dir("intermediate.pem").string(), 0, "(verified)"},
      {"equal security version", [&] { return goodBytes; }, ring, 5, "(verified)"},
      {"higher security version", [&] { return goodBytes; }, ring, 4, "(verified)"},
      // No trusted clock: validity times are not looked at (a reset clock, a car parked for years).
      {"expired signing certificate", signedBy(expired_, "expired.fwd"), ring, 0, "(verified)"},
      {"signing certificate not valid yet (clock behind)", signedBy(notYetValid_, "future.fwd"), ring, 0, "(verified)"},
      // What must be refused.
      {"unsigned", [&] { return ReadBytes(package()); }, ring, 0, "not signed"},
      {"signed by another CA", signedBy(stranger_, "stranger.fwd"), ring, 0, "does not verify against the keyring"},
      {"keyring of another CA", [&] { return goodBytes; }, dir("other.pem").string(), 0, "does not verify against the keyring"},
      {"revoked signer", signedBy(revoked_, "revoked.fwd"), ring, 0, "revoked"},
      {"key usage without signing", signedBy(certSignOnly_, "usage.fwd"), ring, 0, "key usage"},
      {"rollback", [&] { return goodBytes; }, ring, 6, "rollback"},
      {"truncated in the signature", [&] { return goodBytes.substr(0, goodBytes.size() - 100); }, ring, 0, "not signed"},
      {"footer length beyond the file",
       changed([&](std::string& b) { b[b.size() - 8 + 5] = 0x7F; }), ring, 0, "truncated or malformed trailer"},
      {"malformed DER", changed([&](std::string& b) { b[cmsOffset] = 0x05; }), ring, 0, "malformed"},
      {"tampered OS archive byte", changed([](std::string& b) { b[4000] ^= 0x01; }), ring, 0, "not the ones signed"},
      {"tampered application byte",
       changed([&](std::string& b) { b[appOffset + appSize / 2] ^= 0x01; }), ring, 0, "not the ones signed"},
      {"tampered unused header byte", changed([](std::string& b) { b[100] = 1; }), ring, 0, "not the ones signed"},
      {"tampered security version",
       changed([&](std::string& b) { b[cmsOffset - 64 + 8] ^= 0x40; }), ring, 0, "not the ones signed"},
      {"tampered header size and signed fields",
       changed([&](std::string& b) { b[50] ^= 0x01; }), ring, 0, "offsets and sizes are not the header's"},
      {"mix: application archive of another signed package",
       [&] {
         std::string b = mixA;
         std::uint64_t off = Le64(mixA, 42), size = Le64(mixA, 50);
         // Equal sizes keep the header of the first package true after the swap and leave its
         // trailer in place. The offset and size check then passes, and only the digest of the
         // application archive can give the mix away.
         EXPECT_EQ(size, Le64(mixB, 50));
         b.replace(off, size, mixB.substr(Le64(mixB, 42), size));
         return b;
       },
       ring, 0, "not the ones signed"},
      {"garbage keyring", [&] { return goodBytes; }, dir("garbage.pem").string(), 0, "keyring"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(dir("case.fwd"), c.bytes());
    std::vector<std::string> args = {"verify", dir("case.fwd").string()};
    // Without a keyring the minimum version is not passed either, so minVersion has no effect in
    // those cases.
    if (!c.keyring.empty()) {
      args.insert(args.end(), {"--keyring", c.keyring, "--min-version", std::to_string(c.minVersion)});
    }
    ToolResult r = RunTool(args);
    bool taken = c.verdict == "ok" || c.verdict.front() == '(';
    EXPECT_EQ(r.status, taken ? 0 : 1) << r.out << r.err;
    const std::string& text = taken ? r.out : r.err;
    if (c.verdict != "ok") {
      EXPECT_NE(text.find(c.verdict), std::string::npos) << text;
    }
    if (!taken) {
      // The first line break must be the last character. Empty text would pass too, since npos
      // equals size() - 1 for size 0, but the check above already requires the reason in it.
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
  }
}

TEST_F(FwdpackSigning, CreateSignsAndSignReplacesASignature) {
  ts::WriteKey(p384_, dir("k.pem"));
  ts::WriteCert(p384_, dir("c.pem"));
  ToolResult r = RunTool({"create", dir("c.fwd").string(), "--os", os().string(), "--sign-key", dir("k.pem").string(),
                          "--sign-cert", dir("c.pem").string(), "--security-version", "3"});
  ASSERT_EQ(r.status, 0) << r.err;
  // No unsigned intermediate file may stay beside the finished package.
  EXPECT_FALSE(std::filesystem::exists(dir("c.fwd.unsigned")));
  EXPECT_EQ(SignatureOf(dir("c.fwd"))["security_version"], 3);
  // Signer and version both differ from the first signature, so the checks below can tell which of
  // the two is left.
  auto again = Sign(rsa_, "again.fwd", 4, dir("c.fwd"));
  nlohmann::json sig = SignatureOf(again);
  EXPECT_EQ(sig["security_version"], 4);
  EXPECT_NE(sig["signer"].get<std::string>().find("Signer RSA"), std::string::npos);
  // One trailer, the old one gone.
  EXPECT_EQ(ReadBytes(again).size(), static_cast<std::size_t>(sig["offset"]) + static_cast<std::size_t>(sig["length"]) + 24);
  // Accepted only if the new signature covers the right bytes after the old trailer was taken off.
  r = RunTool({"verify", again.string(), "--keyring", keyring_.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  // A key that is not the certificate's.
  ts::WriteKey(rsa_, dir("wrong.pem"));
  // An RSA key with the certificate of the P-384 signer: sign must notice the mismatch and write
  // no output.
  r = RunTool({"sign", package().string(), dir("x.fwd").string(), "--key", dir("wrong.pem").string(), "--cert",
               dir("c.pem").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is not the key of the certificate"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir("x.fwd")));
}

}  // namespace
}  // namespace fwdpack_test
