// fwdpack sign: a detached CMS SignedData (SHA-256) over the package's signed range, put in
// the trailer after both archives. Keys and certificates come through OpenSSL's store
// loader: a PEM file, or any URI a configured provider serves (a PKCS#11 token).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace fwdpack {

struct SignOptions {
  std::string key;   // file or URI
  std::string cert;  // file or URI
  std::optional<std::string> chain;  // PEM file with intermediate certificates
  std::uint64_t securityVersion = 0;
};

// The key, its certificate and the chain, loaded once (a key's pass phrase is asked once).
// Null with the reason when one cannot be loaded, the key is not one a package may be signed
// with, or it is not the certificate's.
struct SigningIdentity;
struct SigningIdentityFree {
  void operator()(SigningIdentity* identity) const;
};
using SigningIdentityPtr = std::unique_ptr<SigningIdentity, SigningIdentityFree>;
SigningIdentityPtr LoadSigningIdentity(const SignOptions& options, std::string* error);

// Writes `out` as `in` signed (an existing signature is replaced). `in` must be a package
// the updater takes. Fails with the reason; `out` is then left as it was.
bool SignPackage(const std::filesystem::path& in, const std::filesystem::path& out, const SigningIdentity& identity,
                 std::uint64_t securityVersion, std::string* signer, std::string* error);
// The same, loading the identity first.
bool SignPackage(const std::filesystem::path& in, const std::filesystem::path& out, const SignOptions& options,
                 std::string* signer, std::string* error);

}  // namespace fwdpack
