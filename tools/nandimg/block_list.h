// Block lists on the command line: "5,17,300-302".
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace nandimg {

// False with `error` filled for a malformed list or a block >= `blocks`.
bool parse_block_list(const std::string& text, uint32_t blocks, std::set<uint32_t>& out,
                      std::string* error);

}  // namespace nandimg
