// NMEA log files as a replay plays them: the receiver's lines in order, without the lines
// that start with "#" (the comment headers of recorded logs), each with the fix time its
// sentence carries, if any.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim::gps {

struct LogLine {
  std::string bytes;                 // as recorded, with its line end
  std::optional<double> fix_time_s;  // UTC seconds of the day (GGA, RMC, GLL, GNS, ZDA, GST, GBS)
};

std::vector<LogLine> split_nmea_log(std::string_view data);
// Reads and splits a log file; false with `error` filled when it cannot be read or holds no
// sentence (a picture, an archive: see holds_a_sentence).
bool read_nmea_log(const std::string& path, std::vector<LogLine>* lines, std::string* error);
// The bytes a replay of `lines` sends.
std::string replay_bytes(const std::vector<LogLine>& lines);

// Some line is a sentence as a receiver sends it: "$", printable text with a "*" in it, the
// line end. Checksums are not judged: a replay may carry wrong ones on purpose.
bool holds_a_sentence(const std::vector<LogLine>& lines);

// The fix time of one sentence ("hhmmss[.ss]" in the field its type keeps it in).
std::optional<double> sentence_fix_time(std::string_view line);

}  // namespace sim::gps
