// The nand.faults format: one fault a line, '#' starts a comment.
#include "nand_faults.h"

#include <charconv>
#include <fstream>
#include <functional>
#include <sstream>

#include "nand_geometry.h"

namespace sim::nand {
namespace {

// Accepts decimal or 0x-prefixed hex and requires from_chars to consume the whole word, so "0x1F"
// gives 31, while "12k", "-5", a bare "0x" and a value beyond 64 bits all fail.
bool parse_number(std::string_view word, uint64_t& value) {
  int base = 10;
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    word.remove_prefix(2);
    base = 16;
  }
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value, base);
  return ec == std::errc() && end == word.data() + word.size() && !word.empty();
}

// Parses one argument that is a number below `limit`.
bool parse_below(const std::string& word, uint64_t limit, uint64_t& value, std::string& why) {
  if (!parse_number(word, value)) {
    why = "'" + word + "' is not a number";
    return false;
  }
  if (value >= limit) {
    why = word + " is out of range (below " + std::to_string(limit) + ")";
    return false;
  }
  return true;
}

// Block lists: "5 17 300-302".
bool parse_blocks(const std::vector<std::string>& args, std::set<uint32_t>& out,
                  std::string& why) {
  if (args.empty()) {
    why = "no block given";
    return false;
  }
  // Blocks go into the set as soon as their argument parses, so a bad argument further on leaves
  // `out` partly filled. parse_faults can discard that because it parses into a local object.
  for (const std::string& arg : args) {
    size_t dash = arg.find('-');
    uint64_t first = 0, last = 0;
    // Without a dash, `dash` is npos and substr returns the whole word. A leading dash leaves an
    // empty first number, which is rejected.
    if (!parse_below(arg.substr(0, dash), kBlocks, first, why)) return false;
    last = first;
    if (dash != std::string::npos && !parse_below(arg.substr(dash + 1), kBlocks, last, why))
      return false;
    if (last < first) {
      why = "range " + arg + " runs backwards";
      return false;
    }
    // Both ends are included: "300-302" adds 300, 301 and 302. Repeated blocks collapse in the
    // set.
    for (uint64_t b = first; b <= last; ++b) out.insert(static_cast<uint32_t>(b));
  }
  return true;
}

bool want_count(const std::vector<std::string>& args, size_t count, std::string& why) {
  if (args.size() == count) return true;
  why = "takes " + std::to_string(count) + " argument" + (count == 1 ? "" : "s");
  return false;
}

using Parser = std::function<bool(const std::vector<std::string>&, NandFaults&, std::string&)>;

struct Keyword {
  const char* name;
  Parser parse;
};

// Repeated lines add up for the block sets and the flips, while the last power_cut or busy line
// wins. The two flag entries return the value of their assignment, which is true, and leave the
// flag alone when arguments are given.
const Keyword kKeywords[] = {
    {"bad", [](auto& a, NandFaults& f, std::string& why) { return parse_blocks(a, f.factory_bad, why); }},
    {"erase_fail", [](auto& a, NandFaults& f, std::string& why) { return parse_blocks(a, f.erase_fail, why); }},
    {"program_fail", [](auto& a, NandFaults& f, std::string& why) { return parse_blocks(a, f.program_fail, why); }},
    {"flip",
     [](auto& a, NandFaults& f, std::string& why) {
       uint64_t page = 0, byte = 0, bit = 0;
       // The count is checked first because reading a[0] to a[2] relies on it.
       if (!want_count(a, 3, why) || !parse_below(a[0], kPages, page, why) ||
           !parse_below(a[1], kPageBytes, byte, why) || !parse_below(a[2], 8, bit, why))
         return false;
       f.read_flips.push_back({static_cast<uint32_t>(page), static_cast<uint32_t>(byte),
                               static_cast<uint8_t>(bit)});
       return true;
     }},
    {"power_cut",
     [](auto& a, NandFaults& f, std::string& why) {
       uint64_t n = 0;
       // 0 is accepted and means the very first erase or program is cut.
       if (!want_count(a, 1, why) || !parse_below(a[0], UINT64_MAX, n, why)) return false;
       f.power_cut_after = n;
       return true;
     }},
    {"busy",
     [](auto& a, NandFaults& f, std::string& why) {
       uint64_t n = 0;
       // The limit keeps n at 999,999 or less, so the narrowing cast below loses nothing.
       if (!want_count(a, 1, why) || !parse_below(a[0], 1'000'000, n, why)) return false;
       f.busy_polls = static_cast<uint32_t>(n);
       return true;
     }},
    {"never_ready",
     [](auto& a, NandFaults& f, std::string& why) { return want_count(a, 0, why) && (f.never_ready = true); }},
    {"write_protect",
     [](auto& a, NandFaults& f, std::string& why) { return want_count(a, 0, why) && (f.write_protect = true); }},
};

}  // namespace

// Parses into a local object, so `out` keeps its old contents unless the whole text is valid.
bool parse_faults(std::string_view text, NandFaults& out, std::string* error) {
  NandFaults faults;
  std::istringstream lines{std::string(text)};
  std::string line;
  // Blank and comment lines are counted too, so the number in an error is the line's real position
  // in the text.
  for (int number = 1; std::getline(lines, line); ++number) {
    if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string keyword, word;
    if (!(words >> keyword)) continue;
    std::vector<std::string> args;
    while (words >> word) args.push_back(word);
    const Keyword* found = nullptr;
    for (const Keyword& k : kKeywords)
      if (keyword == k.name) found = &k;
    // This text survives only when no keyword matched, since each parser that fails writes its own
    // reason.
    std::string why = "unknown fault";
    if (!found || !found->parse(args, faults, why)) {
      if (error) *error = "nand.faults line " + std::to_string(number) + ": " + keyword + ": " + why;
      return false;
    }
  }
  out = std::move(faults);
  return true;
}

bool load_faults(const std::filesystem::path& path, NandFaults& out, std::string* error) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    out = NandFaults{};
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read " + path.string();
    return false;
  }
  std::ostringstream text;
  // An empty file inserts nothing and sets failbit on `text`, but str() still returns an empty
  // string, which parses as no faults.
  text << in.rdbuf();
  return parse_faults(text.str(), out, error);
}

}  // namespace sim::nand
