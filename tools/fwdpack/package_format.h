// The firmware package as the updater reads it: a 78-byte header, then the OS-image archive
// and the application archive at the offsets the header gives.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "package_checks.h"

namespace fwdpack {

constexpr std::size_t kHeaderSize = 78;
constexpr std::size_t kSignatureSize = 24;
constexpr std::size_t kVersionSize = 20;
constexpr std::string_view kSignature = "KX MT50 FWDATA";
// A new header places the OS-image archive here; bytes 78..127 stay zero.
constexpr std::uint64_t kNewOsOffset = 128;
// The updater's own limits: an archive is present above the size of an empty ZIP, and is
// read whole into memory from an offset of 32 bits.
constexpr std::uint64_t kEmptyArchiveSize = ::kEmptyArchiveSize;
constexpr std::uint64_t kMaxArchiveSize = PACKAGE_MAX_ARCHIVE_SIZE;
constexpr std::uint64_t kMaxOffset = PACKAGE_MAX_OFFSET;
// The updater's entry name buffer holds 260 bytes with the terminator.
constexpr std::size_t kMaxEntryNameBytes = 259;

constexpr std::string_view kOsEntryPrefix = "FLASH DATA/";
constexpr std::string_view kAppEntryPrefix = "Application Data/";
// The OS images the updater knows, in its table order.
constexpr std::array<std::string_view, 5> kImageNames = {
    "NAND.NB0", "MBOOT.NB0", "NK.NB0", "BOOTLOGO.BIN", "EMERGENCY.BIN"};

struct PackageHeader {
  std::array<std::uint8_t, kSignatureSize> signature{};
  std::array<std::uint8_t, 2> reserved{};
  std::uint64_t osOffset = 0;
  std::uint64_t osSize = 0;
  std::uint64_t appOffset = 0;
  std::uint64_t appSize = 0;
  std::array<std::uint8_t, kVersionSize> osVersion{};

  // The signature padded with zeros, 0 and 9 in bytes 24 and 25, the OS archive at 128.
  static PackageHeader New();
  static PackageHeader Decode(const std::uint8_t* bytes);  // kHeaderSize bytes
  std::array<std::uint8_t, kHeaderSize> Encode() const;

  // The signature as a zero-terminated string (at most 24 bytes), as the updater compares it.
  std::string SignatureText() const;
  bool SignatureMatches() const;
  std::string VersionText() const;
  // The updater logs the field byte by byte as characters: printable ASCII only, and short
  // enough to keep its terminator. Fails otherwise.
  bool SetVersion(std::string_view text);
};

enum class Archive { Os, App };

constexpr std::string_view ArchiveTitle(Archive which) {
  return which == Archive::Os ? "OS archive" : "application archive";
}

// Letters a-z as A-Z, everything else as it is: how the updater compares image names.
inline std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

inline bool ArchivePresent(std::uint64_t size) { return size > kEmptyArchiveSize; }

}  // namespace fwdpack
