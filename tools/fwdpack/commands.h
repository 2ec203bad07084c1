// The three sub-commands of fwdpack. Each returns the process exit status and writes its
// report to out and its complaints to err.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace fwdpack {

struct CreateOptions {
  std::filesystem::path output;
  std::optional<std::filesystem::path> osDir;
  std::optional<std::filesystem::path> appDir;
  // Ready-made archives, taken byte for byte instead of a folder.
  std::optional<std::filesystem::path> osZip;
  std::optional<std::filesystem::path> appZip;
  std::string version;
};

int RunCreate(const CreateOptions& options, std::ostream& out, std::ostream& err);
int RunInfo(const std::filesystem::path& package, bool json, std::ostream& out, std::ostream& err);
int RunVerify(const std::filesystem::path& package, std::ostream& out, std::ostream& err);

}  // namespace fwdpack
