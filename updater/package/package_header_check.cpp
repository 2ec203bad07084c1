/*
 * Judges a package from its header: the signature, the header's length, the presence of an archive
 * and, per archive, whether its section can be read and lies within the file. A refusal writes one
 * reason line and returns 0. Sections are judged by the span the updater uses, not by the raw
 * header fields.
 */
#include <cstring>

#include "package_checks.h"
#include "platform/text.h"

namespace {

constexpr DWORD kSignatureChars = sizeof(PackageHeader{}.signature);

// The signature bytes as characters, up to its terminator, for the reason line.
void SignatureText(const PackageHeader& header, WCHAR text[kSignatureChars + 1]) {
  size_t i = 0;
  for (; i < kSignatureChars && header.signature[i]; ++i) {
    auto c = static_cast<unsigned char>(header.signature[i]);
    // Bytes outside printable ASCII become '?', so a foreign file cannot put control characters
    // into the reason line.
    text[i] = c >= 0x20 && c < 0x7F ? c : u'?';
  }
  text[i] = 0;
}

}  // namespace

const WCHAR* ArchiveTitle(PackageArchive which) {
  return which == PackageArchive::Os ? u"OS archive" : u"application archive";
}

int CheckPackageHeader(const PackageHeader& header, DWORD got, WCHAR* reason, int* empty) {
  if (empty) *empty = 0;
  // The signature is read as a zero-terminated text within its 24 bytes.
  char signature[kSignatureChars + 1] = {};
  std::memcpy(signature, header.signature, kSignatureChars);
  // This test comes before the length test, so a file that ends within the 14 signature characters
  // is reported as a wrong signature, and only a matching one as truncated.
  if (std::strcmp(signature, kPackageSignature) != 0) {
    WCHAR text[kSignatureChars + 1];
    SignatureText(header, text);
    wsprintfW(reason, u"wrong signature: \"%s\", expected \"KX MT50 FWDATA\": not a firmware package", text);
    return 0;
  }
  if (got < sizeof header) {
    wsprintfW(reason, u"truncated package: the header is %u bytes, shorter than %u", got,
              static_cast<DWORD>(sizeof header));
    return 0;
  }
  if (header.osSize <= kEmptyArchiveSize && header.appSize <= kEmptyArchiveSize) {
    wsprintfW(reason, u"empty package: it carries neither an OS archive nor an application archive");
    if (empty) *empty = 1;
    return 0;
  }
  return 1;
}

SectionSpan UsedSection(PackageArchive which, ULONGLONG offset, ULONGLONG size) {
  constexpr ULONGLONG kLow32 = 0xFFFFFFFF;
  // An OS size of 0x100000010 is read as 16; the same application size stays whole and is refused
  // by CheckSection's size limit.
  return {offset & kLow32, which == PackageArchive::Os ? size & kLow32 : size};
}

int CheckSection(PackageArchive which, ULONGLONG offset, ULONGLONG size, ULONGLONG fileLength, WCHAR* reason) {
  SectionSpan span = UsedSection(which, offset, size);
  if (span.offset > PACKAGE_MAX_OFFSET || span.size > PACKAGE_MAX_ARCHIVE_SIZE) {
    wsprintfW(reason, u"%s at offset %I64u with %I64u bytes is beyond what the updater can read (offset and size "
                      u"at most 2147483647)",
              ArchiveTitle(which), span.offset, span.size);
    return 0;
  }
  // Both values are at most 2147483647 here, so their sum cannot overflow. A section that ends
  // exactly at the file's length passes.
  if (fileLength != PACKAGE_LENGTH_UNKNOWN && span.offset + span.size > fileLength) {
    wsprintfW(reason, u"truncated package: the %s ends at byte %I64u, the file has %I64u", ArchiveTitle(which),
              span.offset + span.size, fileLength);
    return 0;
  }
  return 1;
}
