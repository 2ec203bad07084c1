/*
 * Splits a log into lines and tags each with the fix time its sentence holds, which the replay
 * uses for pacing. read_nmea_log loads the file, splits it and then refuses data in which no line
 * looks like a sentence. Line bytes are kept exactly as read, line ends included.
 */
#include "nmea_log.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace sim::gps {
namespace {

// Sentence types that carry the fix time, and the field that holds it.
struct TimeField {
  std::string_view type;
  int field;
};
constexpr TimeField kTimeFields[] = {{"GGA", 1}, {"RMC", 1}, {"GNS", 1}, {"ZDA", 1},
                                     {"GST", 1}, {"GBS", 1}, {"GLL", 5}};

// Field 0 is the address. The result is a view into `line`, cut at the next comma, "*" or line
// end, and is empty when the line has too few fields.
std::string_view field_of(std::string_view line, int k) {
  for (int i = 0; i < k; ++i) {
    size_t comma = line.find(',');
    if (comma == std::string_view::npos) return {};
    line.remove_prefix(comma + 1);
  }
  return line.substr(0, line.find_first_of(",*\r\n"));
}

// Needs six leading digits; "123519.25" gives 43200 + 2100 + 19 + 0.25 = 45319.25. An empty or
// malformed field gives no time, so its line is sent without pacing.
std::optional<double> parse_hhmmss(std::string_view f) {
  if (f.size() < 6) return std::nullopt;
  for (int i = 0; i < 6; ++i)
    if (!std::isdigit(static_cast<unsigned char>(f[i]))) return std::nullopt;
  auto two = [&](int at) { return (f[at] - '0') * 10 + (f[at + 1] - '0'); };
  int h = two(0), m = two(2), s = two(4);
  // Second 60 is let through for a leap second.
  if (h > 23 || m > 59 || s > 60) return std::nullopt;
  double fraction = 0;
  if (f.size() > 7 && f[6] == '.') {
    double scale = 0.1;
    for (size_t i = 7; i < f.size() && std::isdigit(static_cast<unsigned char>(f[i])); ++i, scale /= 10)
      fraction += (f[i] - '0') * scale;
  }
  return h * 3600.0 + m * 60.0 + s + fraction;
}

}  // namespace

std::optional<double> sentence_fix_time(std::string_view line) {
  size_t start = line.find_first_not_of('$');
  // Position 0 means there is no leading "$"; npos means the line is empty or nothing but "$".
  if (start == 0 || start == std::string_view::npos) return std::nullopt;
  std::string_view address = line.substr(start, line.find(',', start) - start);
  if (address.size() != 5) return std::nullopt;
  // Skips the two-character talker, so "GPGGA" and "GNGGA" both match "GGA".
  std::string_view type = address.substr(2);
  for (const TimeField& t : kTimeFields)
    if (t.type == type) return parse_hhmmss(field_of(line.substr(start), t.field));
  return std::nullopt;
}

std::vector<LogLine> split_nmea_log(std::string_view data) {
  std::vector<LogLine> lines;
  while (!data.empty()) {
    size_t end = data.find('\n');
    // A last line without a newline is kept too. The length is at least 1, so front() below has a
    // character to read.
    size_t length = end == std::string_view::npos ? data.size() : end + 1;
    std::string_view line = data.substr(0, length);
    data.remove_prefix(length);
    if (line.front() == '#') continue;
    lines.push_back({std::string(line), sentence_fix_time(line)});
  }
  return lines;
}

bool holds_a_sentence(const std::vector<LogLine>& lines) {
  for (const LogLine& line : lines) {
    std::string_view text = line.bytes;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    // Line ends were stripped above because the printable test would reject them.
    if (text.size() < 2 || text.front() != '$' || text.find('*') == std::string_view::npos) continue;
    bool printable = true;
    for (char c : text) printable = printable && c >= ' ' && c <= '~';
    if (printable) return true;
  }
  return false;
}

// `*lines` is replaced even when the data is then refused, so callers should use it only after a
// true result. Binary mode keeps CR LF intact.
bool read_nmea_log(const std::string& path, std::vector<LogLine>* lines, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  std::ostringstream data;
  data << in.rdbuf();
  *lines = split_nmea_log(data.str());
  if (!holds_a_sentence(*lines)) {
    if (error) *error = path + " is not an NMEA log: no line holds a sentence ($...*hh)";
    return false;
  }
  return true;
}

std::string replay_bytes(const std::vector<LogLine>& lines) {
  std::string out;
  for (const LogLine& l : lines) out += l.bytes;
  return out;
}

}  // namespace sim::gps
