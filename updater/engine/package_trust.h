// The package's signature on the device. With a keyring (\Windows\fwkeyring.pem) the worker
// reads both archive sections into memory once, before anything is extracted, and verifies
// the signature over exactly those bytes; the checks, the extraction and the copy then use
// them, and the card is not read for them again. Without a keyring nothing changes; a signed
// package's signer is logged as "not checked".
#pragma once

#include "package_sections.h"
#include "package_signature.h"

class CCeUnzipDialog;

constexpr const WCHAR* kKeyringPath = u"\\Windows\\fwkeyring.pem";

// What the check found, for the record written after a completed update.
struct PackageTrust {
  int checked = 0;  // 1: verified against a keyring
  ULONGLONG securityVersion = 0;
};

// 1 when the update may go on: no keyring, or the signature verifies over the sections now in
// `sections` and the security version is not below the device's record. 0 after the one
// "package: signature: ..." line; the caller shows the UpgradeFail box.
int CheckPackageTrust(CCeUnzipDialog* screen, PackageSections* sections, PackageTrust* trust);
