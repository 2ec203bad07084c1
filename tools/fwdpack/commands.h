// The sub-commands of fwdpack. Each returns the process exit status and writes its
// report to out and its complaints to err.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "package_signer.h"
#include "verify.h"

namespace fwdpack {

struct CreateOptions {
  std::filesystem::path output;
  std::optional<std::filesystem::path> osDir;
  std::optional<std::filesystem::path> appDir;
  // Ready-made archives, taken byte for byte instead of a folder.
  std::optional<std::filesystem::path> osZip;
  std::optional<std::filesystem::path> appZip;
  std::string version;
  // Signs the package when set (--sign-key, --sign-cert, --sign-chain, --security-version).
  std::optional<SignOptions> sign;
  std::string reportName;  // the name in the report line, when not `output`
};

int RunCreate(const CreateOptions& options, std::ostream& out, std::ostream& err);
int RunInfo(const std::filesystem::path& package, bool json, std::ostream& out, std::ostream& err);
int RunVerify(const std::filesystem::path& package, const DeviceTrust& trust, std::ostream& out, std::ostream& err);
int RunSign(const std::filesystem::path& in, const std::filesystem::path& out, const SignOptions& options,
            std::ostream& report, std::ostream& err);

}  // namespace fwdpack
