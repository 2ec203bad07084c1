// Any bytes as a package's end: the signature trailer found and judged as the updater judges
// it with a keyring (footer, signed block, the CMS structure, the signed range hashed from
// pieces and gaps), and without one (the signer named, unchecked). The keyring's CA is made
// once at start-up; its key is thrown away.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "package_checks.h"
#include "package_signature.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
};

int ReadInput(void* context, ULONGLONG offset, BYTE* buffer, DWORD count) {
  auto* in = static_cast<Input*>(context);
  if (offset > in->size || count > in->size - offset) return 0;
  std::memcpy(buffer, in->data + offset, count);
  return 1;
}

std::string MakeCaPem() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Fuzz CA"), -1, -1, 0);
  X509_set_issuer_name(cert, X509_get_subject_name(cert));
  X509_set_pubkey(cert, key);
  X509_sign(cert, key, EVP_sha256());
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* text = nullptr;
  long n = BIO_get_mem_data(bio, &text);
  std::string pem(text, static_cast<size_t>(n));
  BIO_free(bio);
  X509_free(cert);
  EVP_PKEY_free(key);
  return pem;
}

const PackageKeyring* Keyring() {
  static PackageKeyring* keyring = [] {
    std::string pem = MakeCaPem();
    WCHAR reason[PACKAGE_REASON_CHARS];
    return LoadKeyring(reinterpret_cast<const BYTE*>(pem.data()), static_cast<DWORD>(pem.size()), reason);
  }();
  return keyring;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  PackageSource source{&in, ReadInput, size};
  PackageHeader header;
  std::memset(&header, 0, sizeof header);
  std::memcpy(&header, data, std::min(size, sizeof header));
  // The pieces an updater would hold: the header and the sections that lie in the input.
  SignedPiece pieces[kMaxSignedPieces];
  int count = FilePieces(header, data, size, pieces);
  // The OS section as the updater holds it: its first two bytes stand in for "PK".
  static const BYTE kPk[2] = {0x50, 0x4B};
  if (count > 1) pieces[1].firstTwo = kPk;
  WCHAR reason[PACKAGE_REASON_CHARS];
  SignatureVerdict verdict;
  JudgePackageSignature(nullptr, 0, source, header, pieces, count, &verdict, reason);
  JudgePackageSignature(Keyring(), 3, source, header, pieces, count, &verdict, reason);
  // A keyring given as the input.
  if (PackageKeyring* k = LoadKeyring(data, static_cast<DWORD>(std::min<size_t>(size, 1 << 20)), reason)) FreeKeyring(k);
  return 0;
}
