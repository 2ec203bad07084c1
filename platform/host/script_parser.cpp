// The scripted input language: one command a line, '#' starts a comment line, a text with
// blanks in double quotes.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <sstream>

#include "platform/sys/script.h"
#include "platform/sys/utf.h"

namespace plat::script {
namespace {

// Turns the text of a script into a list of commands without running any of them. parse() takes
// the source line by line, split() cuts a line into words, and parse_line() finds the first word
// in the syntax table, checks the number of arguments and converts them into the fields of a
// Command. The first bad line stops the parse, and its number is put in front of the reason.
constexpr double kDefaultTimeoutMs = 10000;

// Splits a line into words; a double-quoted word may hold blanks.
bool split(const std::string& line, std::vector<std::string>& words, std::string& error) {
  size_t i = 0;
  while (i < line.size()) {
    // Carriage return counts as a blank, so scripts with CRLF line ends parse the same.
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    std::string word;
    // A quote counts only at the start of a word: a"b c" gives the two words a"b and c". There is
    // no escape for a quote inside quotes, and "" gives an empty word.
    if (line[i] == '"') {
      size_t end = line.find('"', i + 1);
      if (end == std::string::npos) {
        error = "unterminated quote";
        return false;
      }
      word = line.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      size_t end = line.find_first_of(" \t\r", i);
      if (end == std::string::npos) end = line.size();
      word = line.substr(i, end - i);
      i = end;
    }
    words.push_back(word);
  }
  return true;
}

// A finite number (no "inf" or "nan": a wait must end).
bool number(const std::string& word, double& out) {
  char* end = nullptr;
  out = std::strtod(word.c_str(), &end);
  // The end check refuses trailing text such as 50ms. The empty word needs its own test, because
  // strtod stops at its terminator too.
  return !word.empty() && end && *end == 0 && std::isfinite(out);
}

// A whole number within the range of int (checked before the conversion).
bool integer(const std::string& word, int& out) {
  double d;
  // The test is on the value, not the spelling: 3.0 and 1e2 pass as 3 and 100, while 2.5 is
  // refused. On failure out is left alone.
  if (!number(word, d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max() ||
      d != std::trunc(d))
    return false;
  out = static_cast<int>(d);
  return true;
}

struct Syntax {
  Command::Kind kind;
  const char* usage;
  size_t min_args, max_args;
};

const std::map<std::string, Syntax>& syntax() {
  static const std::map<std::string, Syntax> table = {
      {"tap", {Command::Kind::kTap, "tap X Y", 2, 2}},
      {"down", {Command::Kind::kDown, "down X Y", 2, 2}},
      {"move", {Command::Kind::kMove, "move X Y", 2, 2}},
      {"up", {Command::Kind::kUp, "up X Y", 2, 2}},
      {"press", {Command::Kind::kPress, "press ID", 1, 1}},
      {"key", {Command::Kind::kKey, "key enter|esc", 1, 1}},
      {"wait", {Command::Kind::kWait, "wait MS", 1, 1}},
      {"until", {Command::Kind::kUntil, "until TEXT [MS]", 1, 2}},
      {"expect", {Command::Kind::kExpect, "expect ID TEXT [MS]", 2, 3}},
      {"shot", {Command::Kind::kShot, "shot FILE.png", 1, 1}},
      {"sdcard", {Command::Kind::kSdcard, "sdcard remove|insert", 1, 1}},
      {"quit", {Command::Kind::kQuit, "quit", 0, 0}},
  };
  return table;
}

// A word of the script as an error line shows it: UTF-8 text as it is, anything else (a
// picture given for a script) escaped byte by byte, and cut short.
std::string shown(const std::string& word) {
  constexpr size_t kMaxShown = 40;
  std::u16string decoded;
  bool text = decode_utf8(word, decoded);
  for (char16_t ch : decoded) text = text && ch >= u' ' && ch != 0x7f;
  std::string out;
  for (unsigned char byte : word) {
    // Tested before each byte is added, so an escape begun at 39 characters can bring the text to
    // 43 before the dots.
    if (out.size() >= kMaxShown) return out + "...";
    if (text || (byte >= ' ' && byte <= '~')) {
      out += static_cast<char>(byte);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  return out;
}

// Needs at least one word in w, which parse() ensures by skipping blank lines.
bool parse_line(const std::vector<std::string>& w, Command& c, std::string& error) {
  auto it = syntax().find(w[0]);
  if (it == syntax().end()) {
    error = "unknown command '" + shown(w[0]) + "'";
    return false;
  }
  const Syntax& s = it->second;
  size_t args = w.size() - 1;
  // This check makes the indexing below valid: w[1] and w[2] are read only for kinds whose minimum
  // covers them, and optional words only after a test of args.
  if (args < s.min_args || args > s.max_args) {
    error = std::string("usage: ") + s.usage;
    return false;
  }
  c.kind = s.kind;
  // Set first so that an omitted time keeps it: until Ready waits up to 10000 ms, until Ready 500
  // up to 500.
  c.ms = kDefaultTimeoutMs;
  bool ok = true;
  switch (c.kind) {
    case Command::Kind::kTap: case Command::Kind::kDown: case Command::Kind::kMove: case Command::Kind::kUp:
      ok = integer(w[1], c.x) && integer(w[2], c.y);
      break;
    case Command::Kind::kPress:
      ok = integer(w[1], c.id);
      break;
    case Command::Kind::kKey:
      c.text = w[1];
      ok = c.text == "enter" || c.text == "esc";
      break;
    case Command::Kind::kWait:
      ok = number(w[1], c.ms) && c.ms >= 0;
      break;
    case Command::Kind::kUntil:
      c.text = w[1];
      ok = args < 2 || (number(w[2], c.ms) && c.ms >= 0);
      break;
    case Command::Kind::kExpect:
      c.text = w[2];
      ok = integer(w[1], c.id) && (args < 3 || (number(w[3], c.ms) && c.ms >= 0));
      break;
    case Command::Kind::kShot:
      c.text = w[1];
      // The name needs something before the ending: a.png passes, .png alone does not.
      ok = c.text.size() > 4 && c.text.substr(c.text.size() - 4) == ".png";
      break;
    case Command::Kind::kSdcard:
      c.text = w[1];
      ok = c.text == "remove" || c.text == "insert";
      break;
    case Command::Kind::kQuit:
      break;
  }
  if (!ok) error = std::string("usage: ") + s.usage;
  return ok;
}

}  // namespace

bool parse(const std::string& source, std::vector<Command>& out, std::string& error) {
  out.clear();
  std::istringstream in(source);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    std::vector<std::string> words;
    std::string reason;
    Command c{};
    if (!split(line, words, reason) || !parse_line(words, c, reason)) {
      // Commands read before the bad line stay in out, so its content counts only when the result
      // is true.
      error = "line " + std::to_string(number) + ": " + reason;
      return false;
    }
    c.line = number;
    out.push_back(c);
  }
  return true;
}

}  // namespace plat::script
