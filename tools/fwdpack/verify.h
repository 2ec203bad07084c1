// The updater's judgement of a package file, run with the updater's own reader and checks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace fwdpack {

// A device's view: its keyring (absent: the signature is not checked) and the security
// version it has recorded.
struct DeviceTrust {
  std::optional<std::filesystem::path> keyring;
  std::uint64_t recordedVersion = 0;
};

// True when the updater would take the package: summary says what it carries. False with
// the first reason, in one line.
bool VerifyPackage(const std::filesystem::path& path, const DeviceTrust& trust, std::string* summary,
                   std::string* error);
inline bool VerifyPackage(const std::filesystem::path& path, std::string* summary, std::string* error) {
  return VerifyPackage(path, DeviceTrust{}, summary, error);
}

}  // namespace fwdpack
