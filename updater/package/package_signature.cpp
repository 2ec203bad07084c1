/*
 * Finds, checks and encodes the CMS signature that ends a package. JudgePackageSignature leads the
 * way: ReadSignatureTrailer locates the signed block and the CMS bytes and compares them with the
 * header, then VerifyPackageSignature lets OpenSSL hash everything before the CMS bytes through
 * SignedRange, which prefers the caller's memory to the file. The signer's certificate usage and
 * the security version are judged last. ReadSignatureTrailer must succeed before the other checks,
 * as they use its offsets and lengths unexamined. The encoders write the same layout that the
 * reader expects.
 */
#include "package_signature.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "package_checks.h"
#include "platform/text.h"
#include "shown_text.h"
#include "signing_key.h"

// Owns one reference to the store and one to each certificate in the stack; FreeKeyring gives them
// back, since deleting the struct alone would leak both.
struct PackageKeyring {
  X509_STORE* store = nullptr;
  STACK_OF(X509)* certs = nullptr;  // the keyring's certificates: a signer's may be among them
  bool hasCrls = false;
  bool hasPrivateKey = false;  // ignored: never used, never logged
};

namespace {

constexpr DWORD kGapChunk = 64 * 1024;
constexpr DWORD kOpenSslLineChars = 512;
// Digests a signer may use: SHA-256 and the longer ones of the same family.
constexpr int kAcceptedDigests[] = {NID_sha256, NID_sha384, NID_sha512};

void Utf8ToReason(const char* text, WCHAR* out, DWORD chars) {
  int n = MultiByteToWideChar(65001, 0, text, -1, out, static_cast<int>(chars));
  // A conversion that fails leaves an empty text. The last unit is zeroed in either case, so chars
  // must be at least 1.
  if (n <= 0) out[0] = 0;
  out[chars - 1] = 0;
}

struct BioFree {
  void operator()(BIO* b) const { BIO_free_all(b); }
};
struct CmsFree {
  void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, CmsFree>;

// What a failed CMS check means, by its reason code.
struct CmsFailure {
  // A reason code has its meaning only within the CMS library, so OpenSslReason looks here only
  // after it has checked the error's library.
  int code;
  const char* text;
};
constexpr CmsFailure kCmsFailures[] = {
    {CMS_R_CERTIFICATE_VERIFY_ERROR, "the signer's certificate does not verify against the keyring"},
    {CMS_R_CONTENT_VERIFY_ERROR, "the package's bytes are not the ones signed"},
    {CMS_R_VERIFICATION_FAILURE, "the package's bytes are not the ones signed"},
    {CMS_R_SIGNER_CERTIFICATE_NOT_FOUND, "neither the signature nor the keyring holds the signer's certificate"},
};

// The last OpenSSL error as one line (its detail text when it has one), and the queue cleared.
void OpenSslReason(const char* what, WCHAR* reason) {
  const char* data = nullptr;
  int flags = 0;
  unsigned long code = 0, last = 0;
  std::string detail;  // copied: the queue owns the text only while the entry is there
  // The queue hands out its oldest entry first, so each turn overwrites the one before and the
  // newest remains. An entry without text resets the detail, so an older entry's detail is never
  // paired with a newer code.
  while ((code = ERR_get_error_all(nullptr, nullptr, nullptr, &data, &flags)) != 0) {
    last = code;
    detail = (flags & ERR_TXT_STRING) && data ? data : "";
  }
  const char* lastData = detail.empty() ? nullptr : detail.c_str();
  char line[512];
  const char* text = last ? ERR_reason_error_string(last) : nullptr;
  // A match replaces the caller's phrase and drops OpenSSL's own text, while the detail still
  // follows. Without a match the line reads phrase, reason, detail, joined by colons, with missing
  // parts left out.
  if (last && ERR_GET_LIB(last) == ERR_LIB_CMS)
    for (const CmsFailure& f : kCmsFailures)
      if (ERR_GET_REASON(last) == f.code) {
        what = f.text;
        text = nullptr;
      }
  std::snprintf(line, sizeof line, "%s%s%s%s%s", what, text ? ": " : "", text ? text : "", lastData ? ": " : "",
                lastData ? lastData : "");
  WCHAR wide[kOpenSslLineChars];
  Utf8ToReason(line, wide, kOpenSslLineChars);
  wsprintfW(reason, u"signature: %s", ShownText(wide).text);
}

void SubjectText(X509* cert, WCHAR* signer) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  signer[0] = 0;
  // Clearing this flag leaves bytes above 127 unescaped, so that the UTF-8 conversion below can
  // decode them; otherwise an accented letter would show as a backslash and hex digits.
  if (!bio || X509_NAME_print_ex(bio.get(), X509_get_subject_name(cert), 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0)
    return;
  char text[kSignerChars] = {};
  int n = BIO_read(bio.get(), text, sizeof text - 1);
  text[n > 0 ? n : 0] = 0;
  // The subject is the package's text: shown with its control characters escaped.
  WCHAR decoded[kSignerChars];
  Utf8ToReason(text, decoded, kSignerChars);
  ShowText(decoded, signer, kSignerChars);
}

// The CMS structure of the trailer, read from the file into memory and parsed.
CmsPtr ParseCms(const PackageSource& source, const PackageSignature& signature, WCHAR* reason) {
  // The length comes from the package and sets the size of this allocation; ReadSignatureTrailer
  // has already held it to kMaxSignatureLength and refused zero.
  std::vector<BYTE> der(static_cast<size_t>(signature.cmsLength));
  if (!source.read(source.context, signature.cmsOffset, der.data(), static_cast<DWORD>(der.size()))) {
    wsprintfW(reason, u"signature: its %I64u bytes cannot be read", signature.cmsLength);
    return nullptr;
  }
  const unsigned char* p = der.data();
  CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())));
  // Parsing moves p past the structure, so p must land exactly on the end. A structure of 998
  // bytes in a 1000-byte field leaves two bytes over and is refused.
  if (!cms || p != der.data() + der.size()) {
    ERR_clear_error();
    wsprintfW(reason, u"signature: malformed: not a DER CMS structure of %I64u bytes", signature.cmsLength);
    return nullptr;
  }
  // Detached means that the structure carries no content of its own, so the bytes to be hashed can
  // only be the package's, supplied from outside.
  if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed ||
      OBJ_obj2nid(CMS_get0_eContentType(cms.get())) != NID_pkcs7_data || !CMS_is_detached(cms.get())) {
    wsprintfW(reason, u"signature: malformed: not a detached CMS SignedData");
    return nullptr;
  }
  STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms.get());
  if (!infos || sk_CMS_SignerInfo_num(infos) < 1) {
    wsprintfW(reason, u"signature: malformed: the CMS structure names no signer");
    return nullptr;
  }
  // Every signer's digest must be on the list, not just the first one's. A missing algorithm gives
  // NID_undef, which is not on it.
  for (int i = 0; i < sk_CMS_SignerInfo_num(infos); ++i) {
    X509_ALGOR* digest = nullptr;
    CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(infos, i), nullptr, nullptr, &digest, nullptr);
    const ASN1_OBJECT* object = nullptr;
    if (digest) X509_ALGOR_get0(&object, nullptr, nullptr, digest);
    int nid = object ? OBJ_obj2nid(object) : NID_undef;
    if (std::find(std::begin(kAcceptedDigests), std::end(kAcceptedDigests), nid) == std::end(kAcceptedDigests)) {
      wsprintfW(reason, u"signature: its digest is not SHA-256 (or SHA-384, SHA-512)");
      return nullptr;
    }
  }
  return cms;
}

// The signed range as a stream: pieces from memory, gaps from the file.
class SignedRange {
 public:
  // The list of pieces is copied but not the bytes they point to, so the caller's buffers must
  // stay in place and unchanged until reading ends.
  SignedRange(const PackageSource& source, ULONGLONG end, const SignedPiece* pieces, int count)
      : source_(source), end_(end), pieces_(pieces, pieces + count), gap_(kGapChunk) {}

  // Up to `want` bytes from the current position; 0 at the end, -1 on a failure.
  int Read(BYTE* out, int want) {
    if (position_ >= end_ || want <= 0) return 0;
    // Traced for pieces at [0, 78) and [128, 1128) with 8192 bytes wanted: the first call gives 78
    // bytes from memory, the next 50 from the file up to offset 128, the third 1000 from the
    // second piece. Short reads are normal here; the caller just asks again.
    ULONGLONG run = std::min<ULONGLONG>(static_cast<ULONGLONG>(want), end_ - position_);
    const SignedPiece* first = nullptr;
    // The run stops at the next piece boundary so that it lies wholly inside or outside each.
    for (const SignedPiece& p : pieces_) {
      ULONGLONG pEnd = p.offset + p.size;
      if (position_ >= p.offset && position_ < pEnd) {
        run = std::min(run, pEnd - position_);
        if (!first) first = &p;
      } else if (p.offset > position_) {
        run = std::min(run, p.offset - position_);
      }
    }
    int n = static_cast<int>(run);
    if (!first) {
      if (!source_.read(source_.context, position_, out, static_cast<DWORD>(n))) {
        unreadable_ = true;
        return -1;
      }
    } else {
      Copy(*first, out, n);
      // Where pieces overlap, the first supplies the bytes and every other one must hold the same.
      // Only one copy is hashed, so without this comparison a differing second buffer would pass
      // unnoticed.
      for (const SignedPiece& p : pieces_) {
        if (&p == first || position_ < p.offset || position_ >= p.offset + p.size) continue;
        if (gap_.size() < static_cast<size_t>(n)) gap_.resize(n);
        Copy(p, gap_.data(), n);
        if (std::memcmp(gap_.data(), out, n) != 0) {
          // OpenSSL sees only a failed read; the flag keeps the cause, so that
          // VerifyPackageSignature can name it.
          differ_ = true;
          return -1;
        }
      }
    }
    position_ += run;
    return n;
  }
  bool unreadable() const { return unreadable_; }
  bool differ() const { return differ_; }
  bool complete() const { return position_ == end_; }

 private:
  void Copy(const SignedPiece& p, BYTE* out, int n) const {
    ULONGLONG at = position_ - p.offset;
    std::memcpy(out, p.bytes + at, n);
    // Where firstTwo is set, it stands in for the piece's bytes 0 and 1. The loop starts at the
    // read's own position: a read from 0 replaces both, one from 1 replaces only out[0], and one
    // from 2 on replaces none.
    if (p.firstTwo)
      for (ULONGLONG i = at; i < 2 && i < at + n; ++i) out[i - at] = p.firstTwo[i];
  }

  PackageSource source_;
  ULONGLONG end_;
  std::vector<SignedPiece> pieces_;
  std::vector<BYTE> gap_;
  ULONGLONG position_ = 0;
  bool unreadable_ = false;
  bool differ_ = false;
};

// The BIO's data pointer must be set to a live SignedRange before the first read;
// VerifyPackageSignature does so just before CMS_verify.
int RangeRead(BIO* bio, char* out, int want) {
  auto* range = static_cast<SignedRange*>(BIO_get_data(bio));
  return range->Read(reinterpret_cast<BYTE*>(out), want);
}

long RangeCtrl(BIO*, int cmd, long, void*) { return cmd == BIO_CTRL_FLUSH ? 1 : 0; }

int RangeCreate(BIO* bio) {
  // OpenSSL refuses to read from a BIO that is not marked as initialised.
  BIO_set_init(bio, 1);
  return 1;
}

// One method table for the process, made on first use.
const BIO_METHOD* RangeMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "package signed range");
    BIO_meth_set_read(m, RangeRead);
    BIO_meth_set_ctrl(m, RangeCtrl);
    BIO_meth_set_create(m, RangeCreate);
    return m;
  }();
  return method;
}

// A keyring CA without a CRL has nothing revoked; every other fault of the chain stands.
int AllowMissingCrl(int ok, X509_STORE_CTX* ctx) {
  // One CRL in the keyring turns on CRL checking for the whole chain, so a chain through two CAs
  // of which one has a CRL arrives here with this error. Returning 1 lets the verification go on.
  if (!ok && X509_STORE_CTX_get_error(ctx) == X509_V_ERR_UNABLE_TO_GET_CRL) return 1;
  return ok;
}

// Each signer's key is one a package may be signed with (checked before the signature, so
// that a key OpenSSL cannot verify with is named as such).
bool SignerKeysSupported(CMS_ContentInfo* cms, STACK_OF(X509)* keyringCerts, WCHAR* reason) {
  // Finds each signer's certificate in the signature or the keyring; one not found is named
  // by the check that follows.
  CMS_set1_signers_certs(cms, keyringCerts, 0);
  // A signer without a certificate is not an error at this stage, so whatever the lookup queued is
  // dropped and cannot turn up in a later reason line.
  ERR_clear_error();
  STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms);
  for (int i = 0; i < sk_CMS_SignerInfo_num(infos); ++i) {
    X509* cert = nullptr;
    CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(infos, i), nullptr, &cert, nullptr, nullptr);
    char text[kOpenSslLineChars];
    if (!cert || SigningKeySupported(X509_get0_pubkey(cert), text, sizeof text)) continue;
    WCHAR wide[kOpenSslLineChars];
    Utf8ToReason(text, wide, kOpenSslLineChars);
    wsprintfW(reason, u"signature: the signer's %s", wide);
    return false;
  }
  return true;
}

// No key usage extension allows every use; one that is there must allow signing. No
// extended key usage allows every purpose; one that is there must name code signing (or any
// purpose): a certificate meant for e-mail or TLS does not sign firmware.
struct UsageRule {
  bool (*allows)(X509* cert);
  const WCHAR* extension;
  const WCHAR* use;
};
// For an absent extension both OpenSSL calls return a value with all bits set, so the mask tests
// pass without a separate case.
constexpr UsageRule kUsageRules[] = {
    {[](X509* c) { return (X509_get_key_usage(c) & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION)) != 0; }, u"key usage",
     u"signing"},
    {[](X509* c) { return (X509_get_extended_key_usage(c) & (XKU_CODE_SIGN | XKU_ANYEKU)) != 0; },
     u"extended key usage", u"code signing"},
};

// Needs the signer certificates that CMS_verify has attached. Every signer must pass every rule,
// but only the first one's subject is handed back, and it is filled in even when a rule then
// refuses the certificate.
bool SignerMaySign(CMS_ContentInfo* cms, WCHAR* signer, WCHAR* reason) {
  STACK_OF(X509)* signers = CMS_get0_signers(cms);
  bool ok = signers && sk_X509_num(signers) > 0;
  for (int i = 0; ok && i < sk_X509_num(signers); ++i) {
    X509* cert = sk_X509_value(signers, i);
    if (i == 0) SubjectText(cert, signer);
    for (const UsageRule& rule : kUsageRules) {
      if (rule.allows(cert)) continue;
      WCHAR subject[kSignerChars];
      SubjectText(cert, subject);
      wsprintfW(reason, u"signature: the %s of \"%s\" does not allow %s", rule.extension, subject, rule.use);
      ok = false;
      break;
    }
  }
  // Frees only the list; the certificates in it still belong to the CMS structure.
  sk_X509_free(signers);
  return ok;
}

// A certificate or CRL in DER (one object, no PEM armour).
bool IsDer(const BYTE* bytes, DWORD size) {
  const unsigned char* p = bytes;
  if (X509* cert = d2i_X509(nullptr, &p, static_cast<long>(size))) {
    X509_free(cert);
    return true;
  }
  // The first attempt may have moved p, so the second starts again from the beginning.
  p = bytes;
  if (X509_CRL* crl = d2i_X509_CRL(nullptr, &p, static_cast<long>(size))) {
    X509_CRL_free(crl);
    return true;
  }
  ERR_clear_error();
  return false;
}

}  // namespace

// The result and *present are read together: 1 with 0 means an unsigned package, 0 with 1 a
// signature whose trailer is refused, and 1 with 1 a trailer that fits the file and the header.
// Only the last fills the signature completely.
int ReadSignatureTrailer(const PackageSource& source, const PackageHeader& header, PackageSignature* signature,
                         int* present, WCHAR* reason) {
  *present = 0;
  BYTE footer[kSignatureFooterSize];
  if (source.length < sizeof(PackageHeader) + kSignedBlockSize + kSignatureFooterSize ||
      !source.read(source.context, source.length - kSignatureFooterSize, footer, kSignatureFooterSize) ||
      std::memcmp(footer, kSignatureFooterMagic, kSignatureMagicLength) != 0)
    return 1;
  *present = 1;
  ULONGLONG block = ReadLe64(footer + kFooterBlockAt);
  ULONGLONG length = ReadLe64(footer + kFooterLengthAt);
  ULONGLONG room = source.length - kSignatureFooterSize;  // bytes before the footer
  // The order matters, since the values are unsigned: each subtraction follows the test that keeps
  // it from wrapping. The block, the CMS bytes and the footer must adjoin without a gap: with
  // 10000 bytes before the footer and a length of 2000, the block has to end at exactly 8000.
  if (length == 0 || length > kMaxSignatureLength || length > room || block > room - length ||
      room - length - block != kSignedBlockSize || block < sizeof(PackageHeader)) {
    wsprintfW(reason, u"signature: truncated or malformed trailer: a %I64u-byte signature after a block at %I64u "
                      u"does not end %u bytes before the end of a %I64u-byte file",
              length, block, kSignatureFooterSize, source.length);
    return 0;
  }
  signature->blockOffset = block;
  signature->cmsOffset = block + kSignedBlockSize;
  signature->cmsLength = length;
  if (!source.read(source.context, block, signature->block, kSignedBlockSize) ||
      std::memcmp(signature->block, kSignedBlockMagic, kSignatureMagicLength) != 0) {
    wsprintfW(reason, u"signature: malformed trailer: no signed block at %I64u", block);
    return 0;
  }
  const BYTE* b = signature->block;
  signature->securityVersion = ReadLe64(b + kSignedVersionAt);
  // The raw 64-bit fields are compared, before UsedSection cuts them, so a difference in the upper
  // halves is refused too. The signed end ties the block to its own place in the file.
  if (ReadLe64(b + kSignedOsOffsetAt) != header.osOffset || ReadLe64(b + kSignedOsSizeAt) != header.osSize ||
      ReadLe64(b + kSignedAppOffsetAt) != header.appOffset || ReadLe64(b + kSignedAppSizeAt) != header.appSize ||
      ReadLe64(b + kSignedEndAt) != signature->cmsOffset) {
    wsprintfW(reason, u"signature: the signed sections' offsets and sizes are not the header's");
    return 0;
  }
  // Every archive the updater reads lies inside the signed range.
  const ULONGLONG sizes[2] = {header.osSize, header.appSize};
  const SectionSpan spans[2] = {UsedSection(PackageArchive::Os, header.osOffset, header.osSize),
                                UsedSection(PackageArchive::App, header.appOffset, header.appSize)};
  for (int i = 0; i < 2; ++i) {
    // Presence goes by the header's full size, as in CheckPackageHeader; the fields of an absent
    // archive are not judged.
    if (sizes[i] <= kEmptyArchiveSize) continue;
    // An archive must end at or before the signed block: with the block at 5000, an offset of 4000
    // leaves room for 1000 bytes. Subtracting instead of adding keeps a huge application size from
    // wrapping round.
    if (spans[i].offset > block || spans[i].size > block - spans[i].offset) {
      wsprintfW(reason, u"signature: an archive lies outside the signed range [0, %I64u)", signature->cmsOffset);
      return 0;
    }
  }
  return 1;
}

// The caller owns the result and releases it with FreeKeyring; null comes with a reason. At least
// one certificate has to be accepted, while CRLs are optional.
PackageKeyring* LoadKeyring(const BYTE* pem, DWORD size, WCHAR* reason) {
  BioPtr bio(BIO_new_mem_buf(pem, static_cast<int>(size)));
  STACK_OF(X509_INFO)* infos = bio ? PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr) : nullptr;
  if (!infos) {
    OpenSslReason("the keyring does not parse", reason);
    return nullptr;
  }
  auto keyring = std::make_unique<PackageKeyring>();
  keyring->store = X509_STORE_new();
  keyring->certs = sk_X509_new_null();
  int certs = 0;
  for (int i = 0; keyring->store && keyring->certs && i < sk_X509_INFO_num(infos); ++i) {
    X509_INFO* info = sk_X509_INFO_value(infos, i);
    // The store and the stack each take a reference of their own, so the parsed list can be freed
    // after the loop. A certificate counts only when both have accepted it.
    if (info->x509 && X509_STORE_add_cert(keyring->store, info->x509) &&
        X509_add_cert(keyring->certs, info->x509, X509_ADD_FLAG_UP_REF))
      ++certs;
    if (info->crl && X509_STORE_add_crl(keyring->store, info->crl)) keyring->hasCrls = true;
    if (info->x_pkey) keyring->hasPrivateKey = true;
  }
  sk_X509_INFO_pop_free(infos, X509_INFO_free);
  ERR_clear_error();
  // Input without PEM blocks gives an empty list rather than a parse error, so a DER file ends up
  // here with no certificate counted, and IsDer only chooses the message.
  if (!keyring->store || !keyring->certs || certs == 0) {
    if (IsDer(pem, size))
      wsprintfW(reason, u"signature: the keyring is DER, not PEM (convert it: openssl x509 -inform DER -outform PEM)");
    else
      wsprintfW(reason, u"signature: the keyring holds no CA certificate");
    // Released to FreeKeyring because the smart pointer would delete the struct without freeing
    // its OpenSSL objects.
    FreeKeyring(keyring.release());
    return nullptr;
  }
  // No trusted clock: validity times are not checked (see the README); a keyring certificate
  // is a trust anchor even when it is an intermediate CA.
  unsigned long flags = X509_V_FLAG_NO_CHECK_TIME | X509_V_FLAG_PARTIAL_CHAIN;
  if (keyring->hasCrls) flags |= X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL;
  X509_STORE_set_flags(keyring->store, flags);
  // OpenSSL otherwise checks CMS signers for the e-mail purpose, which a certificate made only for
  // code signing fails. SignerMaySign applies the package's own usage rules afterwards.
  X509_STORE_set_purpose(keyring->store, X509_PURPOSE_ANY);
  X509_STORE_set_verify_cb(keyring->store, AllowMissingCrl);
  return keyring.release();
}

int KeyringHoldsPrivateKey(const PackageKeyring* keyring) { return keyring && keyring->hasPrivateKey ? 1 : 0; }

void FreeKeyring(PackageKeyring* keyring) {
  if (!keyring) return;
  X509_STORE_free(keyring->store);
  sk_X509_pop_free(keyring->certs, X509_free);
  delete keyring;
}

// Needs a keyring and a signature that ReadSignatureTrailer has accepted. The pieces should be the
// buffers that will be used later, because what they hold is hashed in place of the file's bytes.
int VerifyPackageSignature(const PackageKeyring* keyring, const PackageSource& source,
                           const PackageSignature& signature, const SignedPiece* pieces, int count,
                           WCHAR* signer, WCHAR* reason) {
  signer[0] = 0;
  CmsPtr cms = ParseCms(source, signature, reason);
  if (!cms) return 0;
  // Declared before the BIO that points to it, so it is destroyed after it.
  SignedRange range(source, signature.cmsOffset, pieces, count);
  BioPtr content(BIO_new(RangeMethod()));
  if (!content) {
    OpenSslReason("cannot be checked", reason);
    return 0;
  }
  if (!SignerKeysSupported(cms.get(), keyring->certs, reason)) return 0;
  BIO_set_data(content.get(), &range);
  int ok = CMS_verify(cms.get(), keyring->certs, keyring->store, content.get(), nullptr, CMS_BINARY);
  // The range's own faults are asked for before OpenSSL's result: either one also makes the
  // verification fail, and the general message would hide the cause.
  if (range.differ()) {
    ERR_clear_error();
    wsprintfW(reason, u"signature: the archives' shared bytes differ between the two sections");
    return 0;
  }
  if (range.unreadable()) {
    ERR_clear_error();
    wsprintfW(reason, u"signature: the package cannot be read to the end of its signed range");
    return 0;
  }
  // A good result counts only when the range was read to its end, so that no byte before the CMS
  // structure is left unhashed.
  if (ok != 1 || !range.complete()) {
    OpenSslReason("it does not verify", reason);
    return 0;
  }
  return SignerMaySign(cms.get(), signer, reason) ? 1 : 0;
}

// Names the signer without hashing or verifying, so the name is only what the signature claims.
// With no keyring at hand, the certificate has to be in the signature itself. Index 0 exists
// because ParseCms refuses a structure without signers.
int SignatureSigner(const PackageSource& source, const PackageSignature& signature, WCHAR* signer, WCHAR* reason) {
  signer[0] = 0;
  CmsPtr cms = ParseCms(source, signature, reason);
  if (!cms) return 0;
  STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms.get());
  CMS_set1_signers_certs(cms.get(), nullptr, 0);
  X509* cert = nullptr;
  CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(infos, 0), nullptr, &cert, nullptr, nullptr);
  ERR_clear_error();
  if (!cert) {
    wsprintfW(reason, u"signature: malformed: it carries no certificate of its signer");
    return 0;
  }
  SubjectText(cert, signer);
  return 1;
}

int CheckSecurityVersion(const PackageSignature& signature, ULONGLONG recorded, WCHAR* reason) {
  // An equal version passes, so the same package can be installed again: with 5 recorded, 5 and 6
  // are accepted and 4 is refused.
  if (signature.securityVersion >= recorded) return 1;
  wsprintfW(reason, u"signature: security version %I64u is older than the device's %I64u (rollback)",
            signature.securityVersion, recorded);
  return 0;
}

ULONGLONG ReadLe64(const BYTE* p) {
  ULONGLONG v = 0;
  // Starts at the highest byte and shifts it up as the lower ones follow: 01 02 and six zero bytes
  // give 0x0201, or 513.
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void WriteLe64(BYTE* p, ULONGLONG v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

// The header piece points to the caller's struct and the others into file, which must hold length
// bytes; nothing is copied. A section that does not fit gets no piece, so SignedRange reads that
// stretch from the source instead.
int FilePieces(const PackageHeader& header, const BYTE* file, ULONGLONG length, SignedPiece pieces[kMaxSignedPieces]) {
  int count = 0;
  pieces[count++] = SignedPiece{0, sizeof header, reinterpret_cast<const BYTE*>(&header), nullptr};
  const ULONGLONG sizes[2] = {header.osSize, header.appSize};
  const SectionSpan spans[2] = {UsedSection(PackageArchive::Os, header.osOffset, header.osSize),
                                UsedSection(PackageArchive::App, header.appOffset, header.appSize)};
  for (int i = 0; i < 2; ++i)
    if (sizes[i] > kEmptyArchiveSize && spans[i].offset <= length && spans[i].size <= length - spans[i].offset)
      pieces[count++] = SignedPiece{spans[i].offset, spans[i].size, file + spans[i].offset, nullptr};
  return count;
}

void EncodeSignedBlock(const PackageHeader& header, ULONGLONG blockOffset, ULONGLONG securityVersion,
                       BYTE block[kSignedBlockSize]) {
  // The whole block is signed, so bytes that no field covers are set to zero rather than left to
  // chance.
  std::memset(block, 0, kSignedBlockSize);
  std::memcpy(block, kSignedBlockMagic, kSignatureMagicLength);
  WriteLe64(block + kSignedVersionAt, securityVersion);
  WriteLe64(block + kSignedOsOffsetAt, header.osOffset);
  WriteLe64(block + kSignedOsSizeAt, header.osSize);
  WriteLe64(block + kSignedAppOffsetAt, header.appOffset);
  WriteLe64(block + kSignedAppSizeAt, header.appSize);
  // This is where the CMS bytes begin, the value ReadSignatureTrailer compares with the position
  // it works out from the footer.
  WriteLe64(block + kSignedEndAt, blockOffset + kSignedBlockSize);
}

// The footer lies behind the CMS bytes and outside the signed range, so it can be written once the
// signature's length is known.
void EncodeSignatureFooter(ULONGLONG blockOffset, ULONGLONG cmsLength, BYTE footer[kSignatureFooterSize]) {
  std::memset(footer, 0, kSignatureFooterSize);
  std::memcpy(footer, kSignatureFooterMagic, kSignatureMagicLength);
  WriteLe64(footer + kFooterBlockAt, blockOffset);
  WriteLe64(footer + kFooterLengthAt, cmsLength);
}

int JudgePackageSignature(const PackageKeyring* keyring, ULONGLONG recorded, const PackageSource& source,
                          const PackageHeader& header, const SignedPiece* pieces, int count,
                          SignatureVerdict* verdict, WCHAR* reason) {
  int present = 0;
  int whole = ReadSignatureTrailer(source, header, &verdict->signature, &present, reason);
  verdict->isSigned = present;
  verdict->checked = 0;
  verdict->signer[0] = 0;
  // Without a keyring every package passes, signed or not, and checked stays 0. The signer's name
  // is filled in where it can be read, and reason may hold text although the result is 1.
  if (!keyring) {
    if (present && whole) SignatureSigner(source, verdict->signature, verdict->signer, reason);
    return 1;
  }
  if (!present) {
    wsprintfW(reason, u"signature: the package is not signed, and this device takes only signed packages");
    return 0;
  }
  if (!whole) return 0;
  // The signed block is hashed from the copy its security version is taken from.
  SignedPiece all[kMaxSignedPieces + 1];
  int n = 0;
  // The limit keeps the array's last slot for the signed block, whatever count the caller passes.
  for (int i = 0; i < count && n < kMaxSignedPieces; ++i) all[n++] = pieces[i];
  all[n++] = SignedPiece{verdict->signature.blockOffset, kSignedBlockSize, verdict->signature.block, nullptr};
  if (!VerifyPackageSignature(keyring, source, verdict->signature, all, n, verdict->signer, reason)) return 0;
  // Compared only after the signature holds, because until then the version is just a number in
  // the file.
  if (!CheckSecurityVersion(verdict->signature, recorded, reason)) return 0;
  verdict->checked = 1;
  return 1;
}
