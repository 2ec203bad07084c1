/*
 * Signs a package by writing a new file: the old content up to the end of its archives, a signed
 * block, a detached CMS signature in DER, and a footer that locates them. The signature covers
 * everything before itself, so the signed block has to be written first and the footer can only
 * come last. Key and certificates are loaded and matched before any output exists. The result is
 * checked twice, by verifying the signature and by reading the trailer back, before the file gets
 * its name.
 */
#include "package_signer.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/store.h>
#include <openssl/ui.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "package_file.h"
#include "package_source.h"
#include "platform/sys/utf.h"
#include "platform/sys/whole_file.h"
#include "signing_key.h"
#include "verify.h"

namespace fwdpack {

namespace {

constexpr std::size_t kCopyChunk = 64 * 1024;

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
// Frees the certificates along with the stack, so the stack must own one reference to each.
struct CertsFree {
  void operator()(STACK_OF(X509)* s) const { sk_X509_pop_free(s, X509_free); }
};
struct CmsFree {
  void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free_all(b); }
};
using CertStack = std::unique_ptr<STACK_OF(X509), CertsFree>;

// Takes the oldest error in OpenSSL's queue, usually the cause of the later ones, and drops the
// rest so that they do not turn up in a later message.
std::string OpenSslError() {
  unsigned long code = ERR_get_error();
  std::string text = code ? ERR_reason_error_string(code) ? ERR_reason_error_string(code) : "error" : "unknown error";
  ERR_clear_error();
  return text;
}

// Every object of one kind that OpenSSL's store loader finds at `uri` (a file name or a URI
// such as "pkcs11:token=...;object=..."). A key prompts for its pass phrase on the terminal.
bool LoadObjects(const std::string& uri, int kind, std::vector<OSSL_STORE_INFO*>* found, std::string* error) {
  OSSL_STORE_CTX* ctx = OSSL_STORE_open(uri.c_str(), UI_get_default_method(), nullptr, nullptr, nullptr);
  if (!ctx) {
    *error = "cannot open " + uri + ": " + OpenSslError();
    return false;
  }
  // Only a hint that lets the store skip other objects; the type is still checked for each one
  // loaded.
  OSSL_STORE_expect(ctx, kind);
  while (!OSSL_STORE_eof(ctx)) {
    OSSL_STORE_INFO* info = OSSL_STORE_load(ctx);
    if (!info) {
      // A null object without an error is something the store passed over, or its end, which the
      // loop condition tests. After an error loading stops, but objects found before it still
      // count.
      if (OSSL_STORE_error(ctx)) break;
      continue;
    }
    if (OSSL_STORE_INFO_get_type(info) == kind)
      found->push_back(info);
    else
      OSSL_STORE_INFO_free(info);
  }
  OSSL_STORE_close(ctx);
  // Errors left over from a load that found something would otherwise be reported by the next
  // OpenSslError call.
  ERR_clear_error();
  // On failure `found` is empty and there is nothing to free. On success the caller owns the
  // objects.
  if (found->empty()) {
    *error = uri + " holds no " + (kind == OSSL_STORE_INFO_PKEY ? "private key" : "certificate");
    return false;
  }
  return true;
}

std::unique_ptr<EVP_PKEY, PkeyFree> LoadKey(const std::string& uri, std::string* error) {
  std::vector<OSSL_STORE_INFO*> found;
  if (!LoadObjects(uri, OSSL_STORE_INFO_PKEY, &found, error)) return nullptr;
  // The first key found is used. get1 takes a reference of its own, so all the store objects can
  // be freed right after.
  std::unique_ptr<EVP_PKEY, PkeyFree> key(OSSL_STORE_INFO_get1_PKEY(found.front()));
  for (OSSL_STORE_INFO* info : found) OSSL_STORE_INFO_free(info);
  return key;
}

CertStack LoadCerts(const std::string& uri, std::string* error) {
  std::vector<OSSL_STORE_INFO*> found;
  if (!LoadObjects(uri, OSSL_STORE_INFO_CERT, &found, error)) return nullptr;
  CertStack certs(sk_X509_new_null());
  for (OSSL_STORE_INFO* info : found) {
    // The reference from get1 passes to the stack. The order of the source is kept, which matters
    // because the first certificate is taken as the key's.
    sk_X509_push(certs.get(), OSSL_STORE_INFO_get1_CERT(info));
    OSSL_STORE_INFO_free(info);
  }
  return certs;
}

// The end of what the updater reads: the signed range of an unsigned package ends here.
std::uint64_t UsedEnd(const PackageFile& package) {
  // Takes the larger end, as the header may place the archives in either order. Archives at 128
  // with 1000 bytes and at 1128 with 500 give 1628; a package with neither gives the 78 header
  // bytes.
  std::uint64_t end = kHeaderSize;
  for (Archive which : {Archive::Os, Archive::App})
    if (package.Present(which)) end = std::max(end, package.SectionOf(which).offset + package.SectionOf(which).size);
  return end;
}

bool CopyPrefix(std::FILE* in, std::FILE* out, std::uint64_t length, std::string* error) {
  std::vector<unsigned char> chunk(kCopyChunk);
  if (std::fseek(in, 0, SEEK_SET) != 0) return false;
  while (length > 0) {
    // The last piece is cut to what is left: 70000 bytes go as 65536 and 4464. A short read is
    // therefore an error even at the end of the file.
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, chunk.size()));
    if (std::fread(chunk.data(), 1, want, in) != want) {
      *error = "the package cannot be read";
      return false;
    }
    if (std::fwrite(chunk.data(), 1, want, out) != want) {
      *error = std::string("cannot write the output: ") + std::strerror(errno);
      return false;
    }
    length -= want;
  }
  return true;
}

bool Write(std::FILE* out, const void* bytes, std::size_t count, std::string* error) {
  if (std::fwrite(bytes, 1, count, out) == count) return true;
  *error = std::string("cannot write the output: ") + std::strerror(errno);
  return false;
}

// The stream was last written to, and C requires a flush or a seek before it is read. Both are
// done, so OpenSSL reads all the bytes from the first one on.
bool Rewind(std::FILE* partial, std::string* error) {
  if (std::fflush(partial) == 0 && fseeko(partial, 0, SEEK_SET) == 0) return true;
  *error = std::string("cannot write the output: ") + std::strerror(errno);
  return false;
}

// A signer for `key`: RSA-PSS keys sign with PSS padding (OpenSSL's default for them names
// PKCS#1 v1.5 in the signature, which then does not verify).
bool AddSigner(CMS_ContentInfo* cms, X509* cert, EVP_PKEY* key, unsigned flags) {
  if (!SigningKeyNeedsPss(key)) return CMS_add1_signer(cms, cert, key, EVP_sha256(), flags) != nullptr;
  // CMS_KEY_PARAM keeps the signer's key context open so that the padding can still be set. That
  // has to happen before CMS_final computes the signature.
  CMS_SignerInfo* info = CMS_add1_signer(cms, cert, key, EVP_sha256(), flags | CMS_KEY_PARAM);
  return info && EVP_PKEY_CTX_set_rsa_padding(CMS_SignerInfo_get0_pkey_ctx(info), RSA_PKCS1_PSS_PADDING) > 0;
}

// The signature just made, parsed back from DER and checked over the content: what OpenSSL
// wrote must be what a device verifies.
bool SignatureHolds(std::FILE* partial, const std::vector<unsigned char>& der, std::string* error) {
  if (!Rewind(partial, error)) return false;
  // d2i moves the pointer it is given, so it gets a copy and not the vector's own.
  const unsigned char* p = der.data();
  std::unique_ptr<CMS_ContentInfo, CmsFree> cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())));
  // BIO_NOCLOSE leaves the file open when the BIO goes, because SignPackage still writes to it.
  std::unique_ptr<BIO, BioFree> content(BIO_new_fp(partial, BIO_NOCLOSE));
  if (cms && content &&
      CMS_verify(cms.get(), nullptr, nullptr, content.get(), nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) == 1)
    return true;
  *error = "the signature made does not verify: " + OpenSslError();
  return false;
}

// The DER CMS SignedData over the signed range, read back from the partial output.
bool SignRange(std::FILE* partial, EVP_PKEY* key, X509* cert, STACK_OF(X509)* chain,
               std::vector<unsigned char>* der, std::string* error) {
  if (!Rewind(partial, error)) return false;
  std::unique_ptr<BIO, BioFree> content(BIO_new_fp(partial, BIO_NOCLOSE));
  // The content stays outside the signature (CMS_DETACHED) and is hashed without line-end
  // conversion (CMS_BINARY). CMS_PARTIAL keeps the structure open, so the signer can be added
  // before CMS_final hashes the content.
  const unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_NOSMIMECAP | CMS_PARTIAL;
  std::unique_ptr<CMS_ContentInfo, CmsFree> cms(CMS_sign(nullptr, nullptr, chain, nullptr, flags));
  if (!cms || !AddSigner(cms.get(), cert, key, flags) || !CMS_final(cms.get(), content.get(), nullptr, flags)) {
    *error = "cannot sign: " + OpenSslError();
    return false;
  }
  // The first call only measures the encoding; the second writes it into a buffer of that size and
  // moves `p`, not the vector's pointer.
  int length = i2d_CMS_ContentInfo(cms.get(), nullptr);
  if (length <= 0) {
    *error = "cannot sign: " + OpenSslError();
    return false;
  }
  der->resize(static_cast<std::size_t>(length));
  unsigned char* p = der->data();
  i2d_CMS_ContentInfo(cms.get(), &p);
  // Checking leaves the stream in the middle of reading. The seek to the end lets the caller go on
  // writing, with the DER directly after the signed block.
  return SignatureHolds(partial, *der, error) && fseeko(partial, 0, SEEK_END) == 0;
}

}  // namespace

// Keeps what is needed to sign, loaded once. `cert()` lends a pointer that is valid as long as the
// identity, and the other certificates in `certs` are not used for signing.
struct SigningIdentity {
  std::unique_ptr<EVP_PKEY, PkeyFree> key;
  CertStack certs;  // the first is the key's
  CertStack chain;
  X509* cert() const { return sk_X509_value(certs.get(), 0); }
};

// Deleting needs the complete type, which is defined just above.
void SigningIdentityFree::operator()(SigningIdentity* identity) const { delete identity; }

SigningIdentityPtr LoadSigningIdentity(const SignOptions& options, std::string* error) {
  SigningIdentityPtr id(new SigningIdentity);
  id->key = LoadKey(options.key, error);
  if (!id->key) return nullptr;
  char unsupported[256];
  // Tested before the certificate is loaded, so an unsuitable key is named as the problem first.
  if (!SigningKeySupported(id->key.get(), unsupported, sizeof unsupported)) {
    *error = options.key + ": " + unsupported;
    return nullptr;
  }
  id->certs = LoadCerts(options.cert, error);
  if (!id->certs) return nullptr;
  // Compares the public halves. Without this a wrong certificate would be found only after the
  // package had been copied.
  if (X509_check_private_key(id->cert(), id->key.get()) != 1) {
    ERR_clear_error();
    *error = options.key + " is not the key of the certificate in " + options.cert;
    return nullptr;
  }
  // Without the option the chain is an empty stack and not a null pointer.
  id->chain.reset(sk_X509_new_null());
  if (options.chain) {
    id->chain = LoadCerts(*options.chain, error);
    if (!id->chain) return nullptr;
  }
  return id;
}

bool SignPackage(const std::filesystem::path& in, const std::filesystem::path& out, const SignOptions& options,
                 std::string* signer, std::string* error) {
  // For callers without a loaded identity. `create` uses the other overload, because it loads the
  // key before it builds.
  SigningIdentityPtr identity = LoadSigningIdentity(options, error);
  return identity && SignPackage(in, out, *identity, options.securityVersion, signer, error);
}

bool SignPackage(const std::filesystem::path& in, const std::filesystem::path& out, const SigningIdentity& identity,
                 std::uint64_t securityVersion, std::string* signer, std::string* error) {
  std::string summary;
  // A package that fails verification is not signed. The summary is not needed here.
  if (!VerifyPackage(in, &summary, error)) return false;
  PackageFile package;
  if (!package.Open(in, error)) return false;
  PackageSource source = StreamSource(package.file(), package.fileSize());
  ::PackageHeader header;
  auto bytes = package.header().Encode();
  std::memcpy(&header, bytes.data(), sizeof header);
  PackageSignature existing;
  int present = 0;
  WCHAR reason[PACKAGE_REASON_CHARS];
  // A damaged trailer ends the run; it is not taken for an unsigned package and signed over.
  if (!ReadSignatureTrailer(source, header, &existing, &present, reason)) {
    *error = plat::to_utf8(reason);
    return false;
  }
  // A signed package is signed again over what came before its old signature.
  std::uint64_t block = present ? existing.blockOffset : UsedEnd(package);

  // Written under a temporary name and renamed when whole, so a failed run leaves nothing.
  plat::whole_file::Pending output(out, plat::whole_file::Durability::kToDisk);
  if (!output.ok(error)) return false;
  // Opened for reading as well, because the signature is computed from the bytes written so far.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(output.temp().c_str(), "wb+"), std::fclose);
  if (!file) return output.commit(false, std::strerror(errno), error);
  // From here on a plain return leaves the output uncommitted. The copy ends at `block`, so an old
  // signed block, signature and footer are left behind, as is anything after the archives of an
  // unsigned package.
  if (!CopyPrefix(package.file(), file.get(), block, error)) return false;
  BYTE signedBlock[kSignedBlockSize];
  // Written before signing, so the signature covers the security version too.
  EncodeSignedBlock(header, block, securityVersion, signedBlock);
  if (!Write(file.get(), signedBlock, sizeof signedBlock, error)) return false;
  std::vector<unsigned char> der;
  if (!SignRange(file.get(), identity.key.get(), identity.cert(), identity.chain.get(), &der, error)) return false;
  BYTE footer[kSignatureFooterSize];
  // Made only now, as it stores the length of the DER, which was not known before.
  EncodeSignatureFooter(block, der.size(), footer);
  if (!Write(file.get(), der.data(), der.size(), error) || !Write(file.get(), footer, sizeof footer, error))
    return false;
  // Read back as the updater finds it before the package gets its name.
  PackageSignature written;
  WCHAR subject[kSignerChars];
  // Flushed first so that the data is in the file before it is read back. The size passed on is
  // the sum of the four parts written, so the reader looks for the footer exactly at the end.
  if (std::fflush(file.get()) != 0 ||
      !ReadSignatureTrailer(StreamSource(file.get(), block + kSignedBlockSize + der.size() + kSignatureFooterSize),
                            header, &written, &present, reason) ||
      !present || !SignatureSigner(StreamSource(file.get(), 0), written, subject, reason)) {
    *error = "the signed package does not read back: " + plat::to_utf8(reason);
    return false;
  }
  *signer = plat::to_utf8(subject);
  // release gives up ownership, so the file is not closed a second time. The result counts,
  // because the last buffered bytes may fail to reach the disk only here, and commit must not name
  // a package that was cut short.
  bool closed = std::fclose(file.release()) == 0;
  return output.commit(closed, std::strerror(errno), error);
}

}  // namespace fwdpack
