// Building NMEA 0183 sentences as a receiver sends them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sim::gps {

// Exclusive or of the characters between "$" and "*".
uint8_t nmea_checksum(std::string_view body);
// "$" body "*" two upper-case hex digits CR LF.
std::string nmea_sentence(std::string_view body);

// printf into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace sim::gps
