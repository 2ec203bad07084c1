/*
 * Makes keys, X.509 certificates and revocation lists with OpenSSL while the test runs. MakeCert()
 * builds the certificates for the public Make functions, signed by the issuer's key or, when there
 * is no issuer, by their own. The Write functions and KeyringText() turn the results into PEM.
 * Serial numbers come from one counter, so a CRL can tell certificates of the same issuer apart.
 */
#include "test_pki.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <stdexcept>

namespace testing_support {

// Owns the key and the certificate and frees both; it is held through a shared pointer, so an
// issuer lives as long as somebody holds it.
class TestIdentity {
 public:
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  ~TestIdentity() {
    EVP_PKEY_free(key);
    X509_free(cert);
  }
};

namespace {

long nextSerial = 1000;

EVP_PKEY* NewKey(KeyKind kind) {
  switch (kind) {
    case KeyKind::Rsa2048: return EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048));
    case KeyKind::P256: return EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    case KeyKind::P384: return EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-384");
  }
  return nullptr;
}

// cert is the subject and issuer the signer, the same object when self-signed. X509_add_ext stores
// a copy, so ext is freed here.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) throw std::runtime_error("bad extension " + value);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

constexpr long kDay = 24 * 3600;

Identity MakeCert(const std::string& cn, KeyKind kind, const Identity& issuer, bool ca, const std::string& usage,
                  long fromSeconds = -3600, long toSeconds = 10L * 365 * kDay) {
  auto id = std::make_shared<TestIdentity>();
  id->key = NewKey(kind);
  id->cert = X509_new();
  // The field counts from 0: 2 means version 3, which extensions need.
  X509_set_version(id->cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(id->cert), nextSerial++);
  // Validity from an hour ago for ten years.
  X509_gmtime_adj(X509_getm_notBefore(id->cert), fromSeconds);
  X509_gmtime_adj(X509_getm_notAfter(id->cert), toSeconds);
  X509_NAME* name = X509_get_subject_name(id->cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Test Maker"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  // Without an issuer the certificate names itself, and its own key signs it below.
  X509* issuerCert = issuer ? issuer->cert : id->cert;
  X509_set_issuer_name(id->cert, X509_get_subject_name(issuerCert));
  X509_set_pubkey(id->cert, id->key);
  AddExtension(id->cert, issuerCert, NID_basic_constraints, ca ? "critical,CA:TRUE" : "CA:FALSE");
  AddExtension(id->cert, issuerCert, NID_key_usage, usage);
  // The public key must be in place by now, as the "hash" key identifier is computed from it.
  // Signing comes after all the fields, since the signature covers them.
  AddExtension(id->cert, issuerCert, NID_subject_key_identifier, "hash");
  EVP_PKEY* signingKey = issuer ? issuer->key : id->key;
  if (!X509_sign(id->cert, signingKey, EVP_sha256())) throw std::runtime_error("cannot sign " + cn);
  return id;
}

std::string Pem(int (*write)(BIO*, void*), void* object) {
  BIO* bio = BIO_new(BIO_s_mem());
  write(bio, object);
  char* data = nullptr;
  // data points into the BIO's own memory, so the text is copied before the BIO is freed.
  long n = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<size_t>(n));
  BIO_free(bio);
  return text;
}

std::string CertPem(X509* cert) {
  return Pem([](BIO* b, void* o) { return PEM_write_bio_X509(b, static_cast<X509*>(o)); }, cert);
}

std::string CrlPem(const Identity& issuer, const std::vector<Identity>& revoked) {
  X509_CRL* crl = X509_CRL_new();
  X509_CRL_set_version(crl, 1);
  X509_CRL_set_issuer_name(crl, X509_get_subject_name(issuer->cert));
  // With nullptr a new time is allocated. The CRL and its entries keep copies, so both times are
  // freed at the end.
  ASN1_TIME* now = X509_gmtime_adj(nullptr, -60);
  ASN1_TIME* next = X509_gmtime_adj(nullptr, 30L * 24 * 3600);
  X509_CRL_set1_lastUpdate(crl, now);
  X509_CRL_set1_nextUpdate(crl, next);
  for (const Identity& r : revoked) {
    // A CRL here speaks for its own issuer's certificates, so others in the list are passed over;
    // a caller can give one list to several issuers.
    if (X509_NAME_cmp(X509_get_issuer_name(r->cert), X509_get_subject_name(issuer->cert)) != 0) continue;
    X509_REVOKED* entry = X509_REVOKED_new();
    X509_REVOKED_set_serialNumber(entry, X509_get_serialNumber(r->cert));
    X509_REVOKED_set_revocationDate(entry, now);
    // The CRL takes over entry, which must not be freed here.
    X509_CRL_add0_revoked(crl, entry);
  }
  X509_CRL_sort(crl);
  X509_CRL_sign(crl, issuer->key, EVP_sha256());
  std::string text = Pem([](BIO* b, void* o) { return PEM_write_bio_X509_CRL(b, static_cast<X509_CRL*>(o)); }, crl);
  ASN1_TIME_free(now);
  ASN1_TIME_free(next);
  X509_CRL_free(crl);
  return text;
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

const char* KeyKindName(KeyKind kind) {
  switch (kind) {
    case KeyKind::Rsa2048: return "Rsa2048";
    case KeyKind::P256: return "P256";
    case KeyKind::P384: return "P384";
  }
  return "?";
}

Identity MakeCa(const std::string& commonName, KeyKind kind, const Identity& issuer) {
  return MakeCert(commonName, kind, issuer, true, "critical,keyCertSign,cRLSign");
}

Identity MakeSigner(const std::string& commonName, KeyKind kind, const Identity& issuer, const std::string& keyUsage) {
  return MakeCert(commonName, kind, issuer, false, keyUsage);
}

// Days are counted from now and may be negative: -10 and -1 give -864000 and -86400 seconds, a
// certificate that ended yesterday.
Identity MakeSignerValid(const std::string& commonName, const Identity& issuer, long fromDays, long toDays) {
  return MakeCert(commonName, KeyKind::P256, issuer, false, "critical,digitalSignature", fromDays * kDay, toDays * kDay);
}

std::filesystem::path WriteKey(const Identity& id, const std::filesystem::path& path) {
  // No cipher is given, so the key is written unencrypted.
  WriteText(path, Pem([](BIO* b, void* o) {
              return PEM_write_bio_PrivateKey(b, static_cast<EVP_PKEY*>(o), nullptr, nullptr, 0, nullptr, nullptr);
            }, id->key));
  return path;
}

std::filesystem::path WriteCert(const Identity& id, const std::filesystem::path& path) {
  WriteText(path, CertPem(id->cert));
  return path;
}

std::string KeyringText(const std::vector<Identity>& cas, const std::vector<Identity>& crlIssuers,
                        const std::vector<Identity>& revoked) {
  std::string text;
  for (const Identity& ca : cas) text += CertPem(ca->cert);
  // Each issuer listed gets a CRL, even an empty one when none of its certificates is in revoked.
  for (const Identity& issuer : crlIssuers) text += CrlPem(issuer, revoked);
  return text;
}

std::filesystem::path WriteKeyring(const std::filesystem::path& path, const std::vector<Identity>& cas,
                                   const std::vector<Identity>& crlIssuers, const std::vector<Identity>& revoked) {
  WriteText(path, KeyringText(cas, crlIssuers, revoked));
  return path;
}

}  // namespace testing_support
