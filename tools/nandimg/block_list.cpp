/*
 * Splits the text at commas and expands each number or range into a set, which replaces `out` only
 * after every item has been accepted.
 */
#include "block_list.h"

#include <charconv>
#include <sstream>

namespace nandimg {
namespace {

// The whole text must be digits: "12x", "-5", an empty string and 4294967296, which overflows, are
// all refused.
bool Number(const std::string& text, uint32_t& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool parse_block_list(const std::string& text, uint32_t blocks, std::set<uint32_t>& out,
                      std::string* error) {
  std::istringstream items(text);
  std::string item;
  std::set<uint32_t> parsed;
  // Empty text gives an empty set and succeeds; "5,,7" fails on its empty item.
  while (std::getline(items, item, ',')) {
    const size_t dash = item.find('-');
    uint32_t first = 0, last = 0;
    bool ok = Number(item.substr(0, dash), first);
    last = first;
    if (ok && dash != std::string::npos) ok = Number(item.substr(dash + 1), last);
    if (!ok || last < first || last >= blocks) {
      if (error) *error = "bad block list item '" + item + "' (blocks are 0-" + std::to_string(blocks - 1) + ")";
      return false;
    }
    // `last` is below `blocks` here, so `b` cannot wrap round and loop forever.
    for (uint32_t b = first; b <= last; ++b) parsed.insert(b);
  }
  out = std::move(parsed);
  return true;
}

}  // namespace nandimg
