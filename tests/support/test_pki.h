// Certificates and keys made at test time with OpenSSL: a root CA, signing certificates with
// RSA and ECDSA keys, another CA, and revocation lists, written as PEM files.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

enum class KeyKind { Rsa2048, P256, P384 };
const char* KeyKindName(KeyKind kind);

class TestIdentity;
using Identity = std::shared_ptr<TestIdentity>;

// A key and its certificate. `issuer` null: self-signed.
Identity MakeCa(const std::string& commonName, KeyKind kind, const Identity& issuer = nullptr);
// keyUsage as the openssl config writes it ("critical,digitalSignature").
Identity MakeSigner(const std::string& commonName, KeyKind kind, const Identity& issuer,
                    const std::string& keyUsage = "critical,digitalSignature");
// A signing certificate valid only from `fromDays` to `toDays` days from now (both may be
// negative: an expired one; both positive: one not valid yet).
Identity MakeSignerValid(const std::string& commonName, const Identity& issuer, long fromDays, long toDays);

// Writes key and certificate as PEM; returns the paths.
std::filesystem::path WriteKey(const Identity& id, const std::filesystem::path& path);
std::filesystem::path WriteCert(const Identity& id, const std::filesystem::path& path);
// A keyring: the CA certificates, then a CRL by each of `crlIssuers` revoking `revoked`.
std::filesystem::path WriteKeyring(const std::filesystem::path& path, const std::vector<Identity>& cas,
                                   const std::vector<Identity>& crlIssuers = {},
                                   const std::vector<Identity>& revoked = {});
std::string KeyringText(const std::vector<Identity>& cas, const std::vector<Identity>& crlIssuers = {},
                        const std::vector<Identity>& revoked = {});

}  // namespace testing_support
