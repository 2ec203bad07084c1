// UTF-8 checks for entry names: the updater refuses names that are not well-formed UTF-8.
#pragma once

#include <string>

namespace fwdpack {

bool IsValidUtf8(const std::string& text);

}  // namespace fwdpack
