/*
 * Drives the openssl program to make test keys, certificates and revocation lists in one folder.
 * Key, Cert and Crl build command lines for Run, which changes into that folder first, so the
 * commands name their files relative to it. The files left there link the calls: a key must exist
 * before its certificate, and a CA's key and certificate before anything it signs or revokes.
 */
#include "test_pki_cli.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "program_run.h"

namespace testing_support {

namespace fs = std::filesystem;

// The header's extern declarations give these const pointers external linkage; without that
// include they would be local to this file.
const char* const kCaExtensions = "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n";
const char* const kSignerExtensions = "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n";

namespace {

constexpr const char* kDays = " -days 3650";

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // A failed open also leaves the stream in a failed state, so this one test covers it too.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The genpkey options of each key spec.
std::string GenpkeyArgs(const std::string& spec) {
  // "rsa:2048" splits into "rsa" and "2048"; "ed25519" has no colon, so the whole spec is the kind
  // and the value stays empty.
  const auto colon = spec.find(':');
  const std::string kind = spec.substr(0, colon), value = colon == std::string::npos ? "" : spec.substr(colon + 1);
  if (kind == "rsa") return "-algorithm RSA -pkeyopt rsa_keygen_bits:" + value;
  if (kind == "rsa-pss") return "-algorithm RSA-PSS -pkeyopt rsa_keygen_bits:" + value;
  if (kind == "ec") return "-algorithm EC -pkeyopt ec_paramgen_curve:" + value;
  if (kind == "ed25519") return "-algorithm ED25519";
  if (kind == "ed448") return "-algorithm ED448";
  throw std::runtime_error("unknown key spec " + spec);
}

}  // namespace

OpensslCli::OpensslCli(fs::path dir) : dir_(std::move(dir)) { fs::create_directories(dir_); }

std::string OpensslCli::Run(const std::string& args) const {
  // With input from /dev/null, a prompt from openssl meets end of input instead of hanging the
  // test.
  ProgramRun r = RunProgram("cd " + Quoted(dir_) + " && openssl " + args + " </dev/null");
  if (r.status != 0) throw std::runtime_error("openssl " + args + " failed: " + r.err);
  return r.out;
}

fs::path OpensslCli::Key(const std::string& name, const std::string& spec) const {
  Run("genpkey " + GenpkeyArgs(spec) + " -out '" + name + ".key'");
  return file(name + ".key");
}

fs::path OpensslCli::Cert(const std::string& name, const std::string& issuer, const std::string& extensions,
                          const std::string& x509Args) const {
  WriteText(file(name + ".ext"), extensions);
  Run("req -new -key '" + name + ".key' -subj '/O=Maker/CN=" + name + "' -out '" + name + ".csr'");
  // Without an issuer the request is signed by its own key. Otherwise -CAcreateserial makes the
  // issuer's serial file if there is none yet.
  const std::string signedBy =
      issuer.empty() ? "-signkey '" + name + ".key'" : "-CA '" + issuer + ".pem' -CAkey '" + issuer + ".key' -CAcreateserial";
  Run("x509 -req -in '" + name + ".csr' " + signedBy + kDays + " -extfile '" + name + ".ext' " + x509Args + " -out '" +
      name + ".pem'");
  return file(name + ".pem");
}

fs::path OpensslCli::Crl(const std::string& out, const std::string& ca, const std::vector<std::string>& revoked,
                         const std::string& gencrlArgs) const {
  // A database of its own for each CRL, in the layout the package tool's README gives.
  const std::string db = out + ".db";
  // Removing the old database keeps revocations from an earlier call with the same `out` from
  // leaking into this list.
  fs::remove_all(file(db));
  fs::create_directories(file(db));
  WriteText(file(db + "/index.txt"), "");
  WriteText(file(db + "/crlnumber"), "1000\n");
  WriteText(file(db + "/ca.cnf"), "[ca]\ndefault_ca=c\n[c]\ndatabase=" + db + "/index.txt\ncrlnumber=" + db +
                                      "/crlnumber\ndefault_md=sha256\ndefault_crl_days=3650\n");
  const std::string base = "ca -config '" + db + "/ca.cnf' -keyfile '" + ca + ".key' -cert '" + ca + ".pem' ";
  // Each -revoke run records its certificate in index.txt, and -gencrl lists what it finds there,
  // so the revocations have to come first.
  for (const std::string& r : revoked) Run(base + "-revoke '" + r + ".pem'");
  Run(base + "-gencrl " + gencrlArgs + " -out '" + out + ".crl'");
  return file(out + ".crl");
}

fs::path OpensslCli::Cat(const std::string& out, const std::vector<std::string>& parts) const {
  // All parts are read before the write, so a missing part throws with `out` untouched, and `out`
  // may itself be one of the parts.
  std::string text;
  for (const std::string& p : parts) {
    std::ifstream in(file(p), std::ios::binary);
    if (!in) throw std::runtime_error("no file " + p);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text += bytes.str();
  }
  WriteText(file(out), text);
  return file(out);
}

}  // namespace testing_support
