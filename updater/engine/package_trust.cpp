#include "package_trust.h"

#include <cstring>
#include <new>

#include "ce_file.h"
#include "package_sections.h"
#include "security_record.h"
#include "unzip_dialog.h"

namespace {

constexpr LONG kMaxKeyringBytes = 1 << 20;

thread_local const VerifiedSections* servedSections = nullptr;

int ReadPackage(void* context, ULONGLONG offset, BYTE* buffer, DWORD count) {
  auto* file = static_cast<CCeFile*>(context);
  if (offset > 0x7FFFFFFF) return 0;
  return file->Seek(static_cast<LONG>(offset), SEEK_SET) && file->Read(buffer, 1, count) == count;
}

struct KeyringCloser {
  void operator()(PackageKeyring* keyring) const { FreeKeyring(keyring); }
};

// 1 with no keyring file (*keyring null) or a loaded one; 0 when the file is there but unusable.
int LoadDeviceKeyring(std::unique_ptr<PackageKeyring, KeyringCloser>* keyring, WCHAR* reason) {
  CCeFile file;
  if (!file.Open(kKeyringPath, u"rb")) return 1;
  LONG length = file.GetLength();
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

// One section into memory, its first two bytes kept as read.
int ReadVerifiedSection(CCeFile& package, PackageArchive which, ULONGLONG offset, ULONGLONG size,
                        std::unique_ptr<BYTE[]>* buffer, BYTE first[2], WCHAR* reason) {
  if (size <= kEmptyArchiveSize) return 1;
  buffer->reset(ReadSection(package, which, offset, size, reason, first));
  return *buffer ? 1 : 0;
}

}  // namespace

int CheckPackageTrust(CCeUnzipDialog* screen, VerifiedSections* sections) {
  WCHAR reason[PACKAGE_REASON_CHARS];
  std::unique_ptr<PackageKeyring, KeyringCloser> keyring;
  CCeFile package;
  if (!package.Open(kPackagePath, u"rb")) return 1;  // the steps that follow name a missing package
  LONG length = package.GetLength();
  PackageSource source{&package, ReadPackage, length < 0 ? 0 : static_cast<ULONGLONG>(length)};
  const PackageHeader& header = screen->packageHeader;
  SignatureVerdict verdict;
  if (!LoadDeviceKeyring(&keyring, reason)) {
    LogPackageProblem(reason);
    return 0;
  }
  if (!keyring) {
    JudgePackageSignature(nullptr, 0, source, header, nullptr, 0, &verdict, reason);
    if (verdict.isSigned)
      NKDbgPrintfW(u"package: signed by \"%s\": not checked (no keyring)\r\n",
                   verdict.signer[0] ? verdict.signer : u"?");
    return 1;
  }
  // Read once: these bytes are hashed now and are the ones extracted and programmed later.
  sections->osOffset = header.osOffset;
  sections->osSize = header.osSize;
  sections->appOffset = header.appOffset;
  sections->appSize = header.appSize;
  if (!ReadVerifiedSection(package, PackageArchive::Os, header.osOffset, header.osSize, &sections->os,
                           sections->osFirst, reason) ||
      !ReadVerifiedSection(package, PackageArchive::App, header.appOffset, header.appSize, &sections->app,
                           sections->appFirst, reason)) {
    LogPackageProblem(reason);
    return 0;
  }
  SignedPiece pieces[kMaxSignedPieces];
  int count = 0;
  pieces[count++] = SignedPiece{0, sizeof header, reinterpret_cast<const BYTE*>(&header), nullptr};
  if (sections->os) pieces[count++] = SignedPiece{header.osOffset, header.osSize, sections->os.get(), sections->osFirst};
  if (sections->app)
    pieces[count++] = SignedPiece{header.appOffset, header.appSize, sections->app.get(), sections->appFirst};
  if (!JudgePackageSignature(keyring.get(), 0, source, header, pieces, count, &verdict, reason)) {
    LogPackageProblem(reason);
    return 0;
  }
  // The flash is read only for a package whose signature holds.
  ULONGLONG recorded = ReadSecurityRecord();
  if (!CheckSecurityVersion(verdict.signature, recorded, reason)) {
    LogPackageProblem(reason);
    return 0;
  }
  sections->securityVersion = verdict.signature.securityVersion;
  sections->checked = 1;
  NKDbgPrintfW(u"package: signed by \"%s\", security version %I64u (device %I64u): verified\r\n", verdict.signer,
               verdict.signature.securityVersion, recorded);
  return 1;
}

VerifiedSectionsScope::VerifiedSectionsScope(const VerifiedSections* sections) { servedSections = sections; }

VerifiedSectionsScope::~VerifiedSectionsScope() { servedSections = nullptr; }

int VerifiedSectionCopy(ULONGLONG offset, ULONGLONG size, BYTE** buffer) {
  const VerifiedSections* s = servedSections;
  if (!s || !s->checked) return 0;
  const BYTE* from = nullptr;
  const BYTE* first = nullptr;
  if (s->os && offset == s->osOffset && size == s->osSize) {
    from = s->os.get();
    first = s->osFirst;
  } else if (s->app && offset == s->appOffset && size == s->appSize) {
    from = s->app.get();
    first = s->appFirst;
  }
  if (!from) return -1;
  DWORD count = static_cast<DWORD>(size);
  *buffer = new (std::nothrow) BYTE[count];
  if (!*buffer) return -1;
  std::memcpy(*buffer, from, count);
  (*buffer)[0] = first[0];
  (*buffer)[1] = first[1];
  return 1;
}
