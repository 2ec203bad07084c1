/*
 * Turns the text of a faults file into a PmcFaults, one fault to a line. The text is cut into
 * lines, comments are dropped, and each line's words go to apply_line(), which matches the key
 * together with the word count. The first line that makes no fault ends the parse, and the
 * caller's faults then stay as they were.
 */
#include "pmc_faults_file.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

namespace sim::pmc {
namespace {

constexpr std::string_view kAll = "all";

// The words are views into `line`, so the text behind it must outlive them.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    size_t start = line.find_first_not_of(" \t\r", at);
    if (start == std::string_view::npos) break;
    size_t end = line.find_first_of(" \t\r", start);
    if (end == std::string_view::npos) end = line.size();
    words.push_back(line.substr(start, end - start));
    at = end;
  }
  return words;
}

// The whole word must be digits: "12x" stops early and is refused, as are a sign and a value too
// large for unsigned.
bool number(std::string_view word, unsigned& out) {
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
  return ec == std::errc() && end == word.data() + word.size();
}

// A block number, or "all" when `all_allowed`.
bool block(std::string_view word, bool all_allowed, unsigned& out) {
  if (all_allowed && word == kAll) {
    out = kEvery;
    return true;
  }
  return number(word, out) && out > 0;
}

// One line's words into `f`; false when they do not make a fault.
bool apply_line(const std::vector<std::string_view>& w, PmcFaults& f) {
  const std::string_view key = w[0];
  const size_t n = w.size();
  unsigned v = 0;
  if (key == "no_sync" && n == 1) {
    f.unanswered_syncs = kEvery;
    return true;
  }
  if (key == "silent_syncs" && n == 2) return number(w[1], f.unanswered_syncs);
  if (key == "silent_block" && n == 2) return block(w[1], false, f.silent_block);
  // "wrong_ack 3 X" answers block 3 with X; without the third word the character already in `f`
  // stays. A refused line may leave `f` half changed, which does no harm because
  // parse_pmc_faults() then drops that copy.
  if (key == "wrong_ack" && (n == 2 || n == 3)) {
    if (n == 3 && w[2].size() != 1) return false;
    if (n == 3) f.wrong_ack = w[2][0];
    return block(w[1], false, f.wrong_ack_block);
  }
  if (key == "slow_ack" && n == 3) {
    if (!number(w[2], v)) return false;
    f.slow_ack_ms = v;
    return block(w[1], true, f.slow_ack_block);
  }
  if (key == "version_length" && n == 2) {
    if (!number(w[1], v) || v > 8) return false;
    f.version_length = v;
    return true;
  }
  return false;
}

}  // namespace

bool parse_pmc_faults(std::string_view text, PmcFaults& out, std::string* error) {
  PmcFaults faults;
  int line_number = 0;
  while (!text.empty()) {
    ++line_number;
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack its newline; the empty view then ends the loop. Blank lines are
    // counted too, so the number in an error matches the file.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::vector<std::string_view> words = words_of(line);
    if (words.empty()) continue;
    if (!apply_line(words, faults)) {
      if (error) *error = "pmc.faults line " + std::to_string(line_number) + ": not a fault: " + std::string(line);
      return false;
    }
  }
  out = faults;
  return true;
}

bool read_pmc_faults(const std::filesystem::path& path, PmcFaults& out, std::string* error) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    out = PmcFaults{};
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // A failed open leaves failbit without eofbit and is reported here. An empty file sets failbit
  // on `text`, not on `in`, and parses as no faults.
  if (!in && !in.eof()) {
    if (error) *error = "cannot read " + path.string();
    return false;
  }
  return parse_pmc_faults(text.str(), out, error);
}

}  // namespace sim::pmc
