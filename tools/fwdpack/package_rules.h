// What the updater accepts in each archive of a package.
#pragma once

#include <string>

#include "archive_reader.h"
#include "package_format.h"

namespace fwdpack {

// Empty when the updater handles the entry, else why it would fail on it. Application
// entries outside "Application Data/" are ignored by the updater and pass.
std::string EntryProblem(Archive which, const EntryInfo& entry);

// True for application entries the updater copies.
bool IsCopiedAppEntry(const EntryInfo& entry);

}  // namespace fwdpack
