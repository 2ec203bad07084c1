// The updater's judgement of a package file, run with the updater's own reader and checks.
#pragma once

#include <filesystem>
#include <string>

namespace fwdpack {

// True when the updater would take the package: summary says what it carries. False with
// the first reason, in one line.
bool VerifyPackage(const std::filesystem::path& path, std::string* summary, std::string* error);

}  // namespace fwdpack
