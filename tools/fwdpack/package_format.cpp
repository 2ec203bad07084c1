/*
 * Translates the package header between its struct and the 78 bytes in the file. Fields are copied
 * one by one at fixed offsets, because the 64-bit numbers start at byte 26 without padding. Decode
 * accepts any bytes, and SignatureMatches is the separate test for a package.
 */
#include "package_format.h"

#include <algorithm>
#include <cstring>

namespace fwdpack {

namespace {

// Field offsets inside the header.
constexpr std::size_t kReservedAt = 24;
// Four 8-byte numbers follow one another from 26 to 57; the version then takes 58 to 77, which
// ends the 78 bytes.
constexpr std::size_t kOsOffsetAt = 26;
constexpr std::size_t kOsSizeAt = 34;
constexpr std::size_t kAppOffsetAt = 42;
constexpr std::size_t kAppSizeAt = 50;
constexpr std::size_t kVersionAt = 58;

// Starts at the highest byte, so the bytes 80 01 followed by six zeros give 0x0180 = 384 on any
// host.
std::uint64_t ReadLe64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void WriteLe64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A field without a zero byte gives its full length, so nothing beyond the array is read.
template <std::size_t N>
std::string ZeroTerminated(const std::array<std::uint8_t, N>& field) {
  auto end = std::find(field.begin(), field.end(), 0);
  return std::string(field.begin(), end);
}

}  // namespace

PackageHeader PackageHeader::New() {
  PackageHeader h;
  std::copy(kSignature.begin(), kSignature.end(), h.signature.begin());
  h.reserved = {0, 9};
  h.osOffset = kNewOsOffset;
  return h;
}

PackageHeader PackageHeader::Decode(const std::uint8_t* bytes) {
  PackageHeader h;
  std::memcpy(h.signature.data(), bytes, kSignatureSize);
  std::memcpy(h.reserved.data(), bytes + kReservedAt, 2);
  h.osOffset = ReadLe64(bytes + kOsOffsetAt);
  h.osSize = ReadLe64(bytes + kOsSizeAt);
  h.appOffset = ReadLe64(bytes + kAppOffsetAt);
  h.appSize = ReadLe64(bytes + kAppSizeAt);
  std::memcpy(h.osVersion.data(), bytes + kVersionAt, kVersionSize);
  return h;
}

std::array<std::uint8_t, kHeaderSize> PackageHeader::Encode() const {
  std::array<std::uint8_t, kHeaderSize> out{};
  std::memcpy(out.data(), signature.data(), kSignatureSize);
  std::memcpy(out.data() + kReservedAt, reserved.data(), 2);
  WriteLe64(out.data() + kOsOffsetAt, osOffset);
  WriteLe64(out.data() + kOsSizeAt, osSize);
  WriteLe64(out.data() + kAppOffsetAt, appOffset);
  WriteLe64(out.data() + kAppSizeAt, appSize);
  std::memcpy(out.data() + kVersionAt, osVersion.data(), kVersionSize);
  return out;
}

std::string PackageHeader::SignatureText() const { return ZeroTerminated(signature); }

// Bytes after the first zero do not count, so leftovers in the padding do not matter.
bool PackageHeader::SignatureMatches() const { return SignatureText() == kSignature; }

std::string PackageHeader::VersionText() const { return ZeroTerminated(osVersion); }

bool PackageHeader::SetVersion(std::string_view text) {
  if (text.size() >= kVersionSize) return false;
  for (char c : text)
    if (c < ' ' || c > '~') return false;
  // Reached only after all checks, so a refused text leaves the old version in place. Clearing
  // first removes the tail of a longer earlier text.
  osVersion.fill(0);
  std::copy(text.begin(), text.end(), osVersion.begin());
  return true;
}

}  // namespace fwdpack
