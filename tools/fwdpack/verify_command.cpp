// fwdpack verify: the package through the updater's own checks (header, both archives, every
// name and size, overlapping entries) and a test read of every entry the updater extracts.
// Only the room on the device's flash store is not known here.
#include <cstring>
#include <memory>
#include <vector>

#include "commands.h"
#include "package_checks.h"
#include "package_signature.h"
#include "package_source.h"
#include "package_view.h"
#include "platform/sys/utf.h"
#include "verify.h"

namespace fwdpack {

namespace {

struct ArchiveCount {
  LONG entries = 0;
  LONG copied = 0;  // application entries the updater copies
};

struct ReaderCloser {
  void operator()(ZipReader* reader) const { Close(reader); }
};

bool Refused(const WCHAR* reason, std::string* error) {
  *error = plat::to_utf8(reason);
  return false;
}

bool VerifyArchive(const PackageView& view, PackageArchive which, ULONGLONG offset, ULONGLONG size,
                   ArchiveCount* count, std::string* error) {
  WCHAR reason[PACKAGE_REASON_CHARS];
  if (!CheckSection(which, offset, size, view.size(), reason)) return Refused(reason, error);
  const SectionSpan span = UsedSection(which, offset, size);
  offset = span.offset;
  size = span.size;
  // The updater reads each section into a buffer of its own and sets its first two bytes
  // there: here they are set for this archive's checks only (sections may share bytes).
  BYTE* section = view.bytes() + offset;
  const BYTE original[2] = {section[0], section[1]};
  struct Restore {
    BYTE* at;
    const BYTE* bytes;
    ~Restore() {
      at[0] = bytes[0];
      at[1] = bytes[1];
    }
  } restore{section, original};
  section[0] = 0x50;
  section[1] = 0x4B;
  std::unique_ptr<ZipReader, ReaderCloser> reader(OpenFromMemory(section, static_cast<LONG>(size)));
  if (!CheckArchive(which, reader.get(), reason)) return Refused(reason, error);
  ZipEntry entry;
  GetEntry(reader.get(), -1, &entry);
  count->entries = entry.entryIndex;
  std::vector<BYTE> chunk(ZIP_TRANSFER_CHUNK);
  for (LONG i = 0; i < count->entries; ++i) {
    GetEntry(reader.get(), i, &entry);
    if (which == PackageArchive::App) {
      if (!AppEntryTarget(entry.path)) continue;
      ++count->copied;
    }
    if (!TestEntryData(which, reader.get(), entry, chunk.data(), reason)) return Refused(reason, error);
  }
  return true;
}

// The keyring file, loaded as the updater loads its \Windows\fwkeyring.pem.
using KeyringPtr = std::unique_ptr<PackageKeyring, KeyringCloser>;

// A private key in it is not used, and named in `warning`.
bool LoadKeyringFile(const std::filesystem::path& path, KeyringPtr* keyring, std::string* warning,
                     std::string* error) {
  PackageView file;
  if (!file.Open(path, error)) return false;
  WCHAR reason[PACKAGE_REASON_CHARS];
  keyring->reset(LoadKeyring(file.bytes(), static_cast<DWORD>(file.size()), reason));
  if (!*keyring) return Refused(reason, error);
  if (KeyringHoldsPrivateKey(keyring->get()))
    *warning = "; warning: " + path.string() +
               " holds a private key (not used): a device's keyring must hold only certificates and CRLs";
  return true;
}

// The signature check on the file's own bytes, before any archive byte is changed.
bool VerifySignature(const PackageView& view, const ::PackageHeader& header, const DeviceTrust& trust,
                     std::string* note, std::string* error) {
  KeyringPtr keyring;
  std::string warning;
  if (trust.keyring && !LoadKeyringFile(*trust.keyring, &keyring, &warning, error)) return false;
  MemoryBytes memory{view.bytes(), view.size()};
  PackageSource source = MemorySource(&memory);
  SignedPiece pieces[kMaxSignedPieces];
  int count = FilePieces(header, view.bytes(), view.size(), pieces);
  SignatureVerdict verdict;
  WCHAR reason[PACKAGE_REASON_CHARS];
  if (!JudgePackageSignature(keyring.get(), trust.recordedVersion, source, header, pieces, count, &verdict, reason))
    return Refused(reason, error);
  if (!verdict.isSigned) return true;
  *note = ", signed by \"" + plat::to_utf8(verdict.signer) + "\" (" + (verdict.checked ? "verified" : "not checked") +
          "), security version " + std::to_string(verdict.signature.securityVersion) + warning;
  return true;
}

}  // namespace

bool VerifyPackage(const std::filesystem::path& path, const DeviceTrust& trust, std::string* summary,
                   std::string* error) {
  PackageView view;
  if (!view.Open(path, error)) return false;
  ::PackageHeader header;
  std::memset(&header, 0, sizeof header);
  DWORD got = view.size() < sizeof header ? static_cast<DWORD>(view.size()) : static_cast<DWORD>(sizeof header);
  if (got) std::memcpy(&header, view.bytes(), got);
  WCHAR reason[PACKAGE_REASON_CHARS];
  if (!CheckPackageHeader(header, got, reason)) return Refused(reason, error);

  // Sections inside the file first: the signature check reads them from memory.
  const ULONGLONG sections[2][2] = {{header.osOffset, header.osSize}, {header.appOffset, header.appSize}};
  const PackageArchive kinds[2] = {PackageArchive::Os, PackageArchive::App};
  for (int i = 0; i < 2; ++i)
    if (sections[i][1] > ::kEmptyArchiveSize && !CheckSection(kinds[i], sections[i][0], sections[i][1], view.size(), reason))
      return Refused(reason, error);
  std::string note;
  if (!VerifySignature(view, header, trust, &note, error)) return false;

  ArchiveCount os, app;
  if (header.osSize > ::kEmptyArchiveSize &&
      !VerifyArchive(view, PackageArchive::Os, header.osOffset, header.osSize, &os, error))
    return false;
  if (header.appSize > ::kEmptyArchiveSize &&
      !VerifyArchive(view, PackageArchive::App, header.appOffset, header.appSize, &app, error))
    return false;
  *summary = std::to_string(os.entries) + " OS image(s), " + std::to_string(app.copied) + " application file(s)";
  if (app.entries != app.copied)
    *summary += ", " + std::to_string(app.entries - app.copied) + " entries outside \"Application Data/\" ignored";
  *summary += note;
  return true;
}

int RunVerify(const std::filesystem::path& path, const DeviceTrust& trust, std::ostream& out, std::ostream& err) {
  std::string summary, error;
  if (!VerifyPackage(path, trust, &summary, &error)) {
    err << "fwdpack: verify: " << path.string() << ": " << error << "\n";
    return 1;
  }
  out << path.string() << ": ok, " << summary << "\n";
  return 0;
}

}  // namespace fwdpack
