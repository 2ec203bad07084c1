// What the report reads from the sentences that the GPS test program does not decode: the
// fix status and mode of RMC, GNS and GLL, GGA's fix quality and satellites used, GSA's mode,
// satellites and dilutions, GSV's satellites in view, elevations and signal, positions, TXT's
// text, and the UTC time of the sentences that carry one. One table says which field of which
// sentence type holds what.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace gpsreport {

// Who sent a good sentence, by its address.
enum class Source : uint8_t {
  kReceiver,      // a known GNSS talker ("GP", "GL", "GN", ...) and a three-letter type
  kSensor,        // the sensor board's identifier
  kProprietary,   // "P" and a maker's code
  kUnknownTalker, // anything else ("$GYOACC", "$SNRSTAT", ...)
};

enum class Kind : uint8_t { kOther, kRmc, kGga, kGsa, kGsv, kTime, kSensor };

constexpr int kGroupsPerGsv = 4;
constexpr int kGsaPrns = 12;
constexpr int kNone = -1;
constexpr double kNoTime = std::numeric_limits<double>::quiet_NaN();

struct Parsed {
  Source source = Source::kUnknownTalker;
  Kind kind = Kind::kOther;
  std::string_view address;  // without "$": "GPRMC", "KXMTS"
  std::string_view talker;   // "GP" for a receiver's sentence, else empty
  std::string_view type;     // "RMC"; for the sensor board and proprietary ones, the address
  std::string_view field1;   // the sensor board's sentence kind ("C", "A0")
  int fields = 0;            // number of fields after the address
  double utc = kNoTime;      // seconds of the UTC day
  char status = 0;           // RMC, GLL: 'A' valid, 'V' void
  std::string_view mode_indicator;  // RMC and GLL (NMEA 2.3), GNS: one letter per system
  int quality = kNone;       // GGA
  int used = kNone;          // GGA
  int mode = kNone;          // GSA: 1 no fix, 2 2D, 3 3D
  int system = kNone;        // GSA: NMEA 4.1 system id
  float hdop = NAN;          // GGA, GNS, GSA
  float pdop = NAN;          // GSA
  double latitude = NAN;     // degrees, north positive: GGA, RMC, GNS, GLL
  double longitude = NAN;    // degrees, east positive
  int signal = kNone;        // GSV: NMEA 4.1 signal id, the lone field after the last group
  std::string_view text;     // TXT: the text
  int gsa_count = 0;         // GSA: satellites used, listed
  std::array<int, kGsaPrns> gsa_prn{};
  int messages = kNone, message = kNone, in_view = kNone;  // GSV
  std::array<int, kGroupsPerGsv> elevation{kNone, kNone, kNone, kNone};  // GSV groups
};

// Parses a good sentence ("$" ... "*hh").
Parsed ParseSentence(std::string_view sentence);

// "hhmmss[.sss]" as seconds of the day; NaN when empty or not a time.
double ParseUtc(std::string_view field);
// A decimal integer field; kNone when empty, not a number or out of range.
int ParseInt(std::string_view field);
// A decimal number field; NaN when empty or not a number.
double ParseNumber(std::string_view field);
// "ddmm.mmmm" or "dddmm.mmmm" and its hemisphere as signed degrees; NaN when either is not
// readable.
double ParseCoordinate(std::string_view value, std::string_view hemisphere);

}  // namespace gpsreport
