// Keys, certificates, CRLs and CMS signatures made with the openssl command line in a folder,
// the way a maker makes them by hand. Every file is named after what it holds: NAME.key,
// NAME.pem (subject CN=NAME), NAME.crl. A command that fails throws with its output.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

class OpensslCli {
 public:
  explicit OpensslCli(std::filesystem::path dir);
  std::filesystem::path file(const std::string& name) const { return dir_ / name; }

  // Runs "openssl ARGS" in the folder (input from /dev/null); its standard output.
  std::string Run(const std::string& args) const;
  // A new private key NAME.key: "rsa:BITS", "rsa-pss:BITS", "ec:CURVE", "ed25519", "ed448".
  std::filesystem::path Key(const std::string& name, const std::string& spec) const;
  // NAME.pem for NAME.key, issued by ISSUER.pem/ISSUER.key (empty: self-signed) with the
  // extension lines `extensions` ("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature");
  // `x509Args` go to openssl x509 -req (e.g. "-sigopt rsa_padding_mode:pss").
  std::filesystem::path Cert(const std::string& name, const std::string& issuer, const std::string& extensions,
                             const std::string& x509Args = "") const;
  // OUT.crl: the CRL of CA as openssl ca -gencrl makes it, after openssl ca -revoke of each of
  // `revoked` (certificates NAME.pem the CA issued); `gencrlArgs` go to the -gencrl run.
  std::filesystem::path Crl(const std::string& out, const std::string& ca, const std::vector<std::string>& revoked,
                            const std::string& gencrlArgs = "") const;
  // OUT made of the files `parts` (names in the folder) one after another.
  std::filesystem::path Cat(const std::string& out, const std::vector<std::string>& parts) const;

 private:
  std::filesystem::path dir_;
};

// Extension lines of the usual certificates.
extern const char* const kCaExtensions;      // CA:TRUE, keyCertSign and cRLSign
extern const char* const kSignerExtensions;  // CA:FALSE, digitalSignature

}  // namespace testing_support
