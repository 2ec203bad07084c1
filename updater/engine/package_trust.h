// The package's signature on the device. With a keyring (\Windows\fwkeyring.pem) the worker
// reads both archive sections into memory once, verifies the signature over exactly those
// bytes, and every later read of a section is served from them, never from the card again.
// Without a keyring nothing changes; a signed package's signer is logged as "not checked".
#pragma once

#include <memory>

#include "package_checks.h"
#include "package_signature.h"

class CCeUnzipDialog;

constexpr const WCHAR* kKeyringPath = u"\\Windows\\fwkeyring.pem";

// The sections as verified: owned by the worker for the whole update run.
struct VerifiedSections {
  std::unique_ptr<BYTE[]> os, app;
  BYTE osFirst[2] = {}, appFirst[2] = {};  // their first two bytes as the package holds them
  ULONGLONG osOffset = 0, osSize = 0, appOffset = 0, appSize = 0;
  ULONGLONG securityVersion = 0;
  int checked = 0;  // 1: verified against a keyring (the version is recorded on success)
};

// Before anything is extracted: 1 when the update may go on (no keyring, or the signature
// verifies and the version is not a rollback), with `sections` filled and served to
// ReadSection on this thread until the object goes. 0 after the one "package: signature:
// ..." line; the caller shows the UpgradeFail box.
int CheckPackageTrust(CCeUnzipDialog* screen, VerifiedSections* sections);

// Serves ReadSection from verified bytes while it lives (one per worker thread).
class VerifiedSectionsScope {
 public:
  explicit VerifiedSectionsScope(const VerifiedSections* sections);
  ~VerifiedSectionsScope();
};

// The verified copy of a section for ReadSection: 1 with a new buffer (first two bytes as
// the package holds them) when sections are served on this thread, 0 when not; -1 when the
// section asked for is not one that was verified.
int VerifiedSectionCopy(ULONGLONG offset, ULONGLONG size, BYTE** buffer);
