// Helpers for the package tool tests: sample OS images and application files on the host,
// hand-made archives, and byte-level access to a package.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "temp_profile.h"

namespace fwdpack_test {

std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
void SetModified(const std::filesystem::path& path, std::time_t when);
std::uint32_t Crc32(const std::string& bytes);
// Pseudo-random bytes that do not compress, the same for the same seed.
std::string Noise(std::size_t size, unsigned seed);
// An image that can stand as NK.NB0: `image` with its table-of-contents pointer (byte 0x48)
// naming a table inside it.
std::string NkImage(std::string image);

struct RawEntry {
  std::string name;
  std::string data;
  int method = 8;
};
// A ZIP archive made with minizip, for packages that fwdpack itself would never write.
std::string MakeZip(const std::vector<RawEntry>& entries);
// A package with a new header around the given archive bytes (either may be empty).
std::string AssemblePackage(const std::string& osArchive, const std::string& appArchive);
// The same with a version text, as create writes it (no application archive: offset 0).
std::string AssemblePackageWithVersion(const std::string& osArchive, const std::string& appArchive,
                                       const std::string& version);

struct ToolResult {
  int status = -1;
  std::string out;
  std::string err;
};
// Runs the built fwdpack binary with the arguments (each quoted for the shell).
ToolResult RunTool(const std::vector<std::string>& args);

// Sample input folders: os/ with three images (one named in small letters) and app/ with
// nested Hangul names and fixed modification times.
class FwdpackInputs : public ::testing::Test {
 protected:
  void SetUp() override;

  std::filesystem::path dir(const std::string& name) const { return temp_.path() / name; }
  std::filesystem::path os() const { return dir("os"); }
  std::filesystem::path app() const { return dir("app"); }
  std::filesystem::path package() const { return dir("out.fwd"); }

  testing_support::TempDir temp_;
  std::string nk_, mboot_, bootlogo_;
  static constexpr std::time_t kAppTime = 1620284889;  // 2021-05-06 07:08:09 UTC
};

}  // namespace fwdpack_test
