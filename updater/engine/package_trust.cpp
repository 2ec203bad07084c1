/*
 * Decides whether an update may go on, from the device's keyring, the package's signature and its
 * security version. CheckPackageTrust loads the keyring first, since that settles the path:
 * without one the signer is only logged; with one the archive sections are read into the caller's
 * PackageSections, listed with the header as signed pieces, and judged. The security version is
 * compared only after the signature holds, and PackageTrust is filled only when both pass.
 */
#include "package_trust.h"

#include <cstring>
#include <memory>
#include <new>

#include "ce_file.h"
#include "security_record.h"
#include "unzip_dialog.h"

namespace {

constexpr LONG kMaxKeyringBytes = 1 << 20;

// CCeFile leaves closing to its owner: this closes it on every way out of a scope.
struct ClosedOnReturn {
  // A reference, so the guard must be declared after the file it closes: destruction runs in
  // reverse order, and the file is still alive when Close runs.
  CCeFile& file;
  ~ClosedOnReturn() { file.Close(); }
};

int ReadPackage(void* context, ULONGLONG offset, BYTE* buffer, DWORD count) {
  auto* file = static_cast<CCeFile*>(context);
  // Seek takes a signed 32-bit position; a larger offset would not survive the cast, so it counts
  // as a failed read.
  if (offset > 0x7FFFFFFF) return 0;
  return file->Seek(static_cast<LONG>(offset), SEEK_SET) && file->Read(buffer, 1, count) == count;
}

// 1 with no keyring file (*keyring null) or a loaded one; 0 when the file is there but unusable.
int LoadDeviceKeyring(std::unique_ptr<PackageKeyring, KeyringCloser>* keyring, WCHAR* reason) {
  CCeFile file;
  if (!file.Open(kKeyringPath, u"rb")) return 1;
  ClosedOnReturn closed{file};
  LONG length = file.GetLength();
  // An empty keyring file is an error, unlike an absent one; the upper bound of 1 MiB also limits
  // the allocation that follows.
  if (length <= 0 || length > kMaxKeyringBytes) {
    wsprintfW(reason, u"signature: the keyring %s cannot be used (%d bytes)", kKeyringPath, length);
    return 0;
  }
  std::unique_ptr<BYTE[]> text(new (std::nothrow) BYTE[length]);
  if (!text || file.Read(text.get(), 1, static_cast<DWORD>(length)) != static_cast<DWORD>(length)) {
    wsprintfW(reason, u"signature: the keyring %s cannot be read", kKeyringPath);
    return 0;
  }
  keyring->reset(LoadKeyring(text.get(), static_cast<DWORD>(length), reason));
  return *keyring ? 1 : 0;
}

}  // namespace

int CheckPackageTrust(CCeUnzipDialog* screen, PackageSections* sections, PackageTrust* trust) {
  WCHAR reason[PACKAGE_REASON_CHARS];
  std::unique_ptr<PackageKeyring, KeyringCloser> keyring;
  if (!LoadDeviceKeyring(&keyring, reason)) {
    LogPackageProblem(reason);
    return 0;
  }
  CCeFile package;
  if (!package.Open(kPackagePath, u"rb")) {
    if (!keyring) return 1;  // the steps that follow name the missing package
    wsprintfW(reason, u"signature: the package cannot be opened to be checked");
    LogPackageProblem(reason);
    return 0;
  }
  ClosedOnReturn closed{package};
  LONG length = package.GetLength();
  PackageSource source{&package, ReadPackage, length < 0 ? 0 : static_cast<ULONGLONG>(length)};
  const PackageHeader& header = screen->packageHeader;
  SignatureVerdict verdict;
  if (!keyring) {
    JudgePackageSignature(nullptr, 0, source, header, nullptr, 0, &verdict, reason);
    if (verdict.isSigned)
      NKDbgPrintfW(u"package: signed by \"%s\": not checked (no keyring)\r\n",
                   verdict.signer[0] ? verdict.signer : u"?");
    return 1;
  }
  // Read once: these bytes are hashed now and are the ones extracted and programmed later.
  const PackageArchive kinds[2] = {PackageArchive::Os, PackageArchive::App};
  PackageSection* targets[2] = {&sections->os, &sections->app};
  const ULONGLONG spans[2][2] = {{header.osOffset, header.osSize}, {header.appOffset, header.appSize}};
  for (int i = 0; i < 2; ++i) {
    // A section no larger than an empty archive stays without bytes and so adds no piece further
    // down.
    if (spans[i][1] <= kEmptyArchiveSize) continue;
    if (!ReadSection(package, kinds[i], spans[i][0], spans[i][1], targets[i], reason)) {
      LogPackageProblem(reason);
      return 0;
    }
  }
  SignedPiece pieces[kMaxSignedPieces];
  int count = 0;
  // The header comes first, at offset 0, with null because none of its bytes were replaced; each
  // section passes along the two original bytes that ReadSection overwrote, since the signature
  // covers those.
  pieces[count++] = SignedPiece{0, sizeof header, reinterpret_cast<const BYTE*>(&header), nullptr};
  for (const PackageSection* section : targets)
    if (section->bytes)
      pieces[count++] = SignedPiece{section->offset, section->size, section->bytes.get(), section->first};
  if (!JudgePackageSignature(keyring.get(), 0, source, header, pieces, count, &verdict, reason)) {
    LogPackageProblem(reason);
    return 0;
  }
  // The flash is read only for a package whose signature holds.
  ULONGLONG recorded = ReadSecurityRecord();
  // With 5 recorded on the device, a package at 4 is refused and one at 5 passes.
  if (!CheckSecurityVersion(verdict.signature, recorded, reason)) {
    LogPackageProblem(reason);
    return 0;
  }
  trust->securityVersion = verdict.signature.securityVersion;
  trust->checked = 1;
  NKDbgPrintfW(u"package: signed by \"%s\", security version %I64u (device %I64u): verified\r\n", verdict.signer,
               verdict.signature.securityVersion, recorded);
  return 1;
}
