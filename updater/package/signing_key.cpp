/*
 * Decides whether a key may sign a package by matching it against a table of type and curve pairs.
 * CurveOf turns an EC key into a curve number and other types count as NID_undef, so one loop
 * compares both. The first matching row settles the answer, and the refusal text is worked out
 * only when none matches.
 */
#include "signing_key.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include <cstdio>

namespace {

constexpr int kMinRsaBits = 2048;
constexpr const char* kSupportedText = "RSA or RSA-PSS of 2048 bits or more, EC P-256, P-384 or P-521";

struct SupportedKey {
  const char* type;  // OpenSSL's key type name
  int curve;         // EC: the named curve, else NID_undef
};
constexpr SupportedKey kSupportedKeys[] = {
    {"RSA", NID_undef},
    {"RSA-PSS", NID_undef},
    {"EC", NID_X9_62_prime256v1},
    {"EC", NID_secp384r1},
    {"EC", NID_secp521r1},
};

int CurveOf(const EVP_PKEY* key) {
  char name[80] = {};
  size_t length = 0;
  // A group without a name, such as one given by explicit parameters, ends as NID_undef and so
  // matches no EC row.
  if (!EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, name, sizeof name, &length)) return NID_undef;
  int nid = OBJ_txt2nid(name);
  // The name may be OpenSSL's own (prime256v1) or NIST's (P-256), so both lookups are tried.
  return nid != NID_undef ? nid : EC_curve_nist2nid(name);
}

}  // namespace

int SigningKeySupported(const EVP_PKEY* key, char* reason, DWORD chars) {
  const char* type = key ? EVP_PKEY_get0_type_name(key) : nullptr;
  if (!type) type = "unknown";
  const bool ec = EVP_PKEY_is_a(key, "EC");
  const int curve = ec ? CurveOf(key) : NID_undef;
  for (const SupportedKey& k : kSupportedKeys) {
    if (!EVP_PKEY_is_a(key, k.type) || curve != k.curve) continue;
    // Rows without a curve are the RSA ones: 2047 bits is refused here, 2048 passes.
    if (k.curve == NID_undef && EVP_PKEY_get_bits(key) < kMinRsaBits) {
      std::snprintf(reason, chars, "an %s key of %d bits is too short (%s)", type, EVP_PKEY_get_bits(key),
                    kSupportedText);
      return 0;
    }
    return 1;
  }
  if (ec) {
    const char* nist = EC_curve_nid2nist(curve);
    const char* name = nist ? nist : curve != NID_undef ? OBJ_nid2sn(curve) : "with explicit parameters";
    std::snprintf(reason, chars, "key type EC %s is not supported (%s)", name, kSupportedText);
  } else {
    std::snprintf(reason, chars, "key type %s is not supported (%s)", type, kSupportedText);
  }
  return 0;
}

int SigningKeyNeedsPss(const EVP_PKEY* key) { return EVP_PKEY_is_a(key, "RSA-PSS") ? 1 : 0; }
