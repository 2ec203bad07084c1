// The keys a package may be signed with: fwdpack sign refuses the others up front, and the
// signature check refuses a signer holding one of them with the same reason.
#pragma once

#include "platform/types.h"

typedef struct evp_pkey_st EVP_PKEY;

// RSA and RSA-PSS keys of at least 2048 bits and EC keys on P-256, P-384 or P-521. 1 when
// `key` is one of them; else 0 with the reason in UTF-8 ("key type ED25519 is not
// supported (...)"). Ed25519 and Ed448 are refused: OpenSSL's CMS signs no detached content
// with them.
int SigningKeySupported(const EVP_PKEY* key, char* reason, DWORD chars);

// The RSA-PSS keys: their signatures must be made with PSS padding (OpenSSL's CMS would
// otherwise name PKCS#1 v1.5 for them, and the signature would not verify).
int SigningKeyNeedsPss(const EVP_PKEY* key);
