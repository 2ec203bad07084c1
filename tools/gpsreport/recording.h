// A log read into receiver cycles: per cycle the fix, the satellites in view and in use,
// speed and heading, the sensor board's record; per satellite its signal over the cycles;
// and the counts of every sentence that was bad, unknown or not used.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gps_readings.h"
#include "log_scanner.h"
#include "spill_store.h"
#include "timeline.h"

namespace gpsreport {

constexpr float kNoValue = NAN;

// The satellite systems by their NMEA 4.1 system id; 0 for one the sentences do not tell.
enum GnssSystem : uint8_t { kOtherSystem, kGps, kGlonass, kGalileo, kBeidou, kQzss, kNavic, kSystems };
// "GPS", "GLONASS", ...
const char* SystemName(int system);
// The system of a satellite: the GSA or GSV system id where given (kNone when not), else the
// talker; a combined talker ("GN") by the satellite number's NMEA range.
int SystemOf(std::string_view talker, int system_id, int prn);

// What the cycle says of the fix, from the best of what it says.
enum class FixType : int8_t { kNotSaid = -1, kNone, kFix, k2D, k3D, kDgps, kRtk };
const char* FixTypeName(FixType type);

struct Cycle {
  double utc = NAN;           // the cycle's RMC, GGA or GNS time, else another time it carried
  double t = 0;               // seconds since the first cycle
  char rmc_status = 0;        // of the cycle's last RMC: 'A', 'V', or 0 without one
  char rmc_mode = 0;          // its mode indicator (NMEA 2.3), 0 without one
  int gga_quality = -1;       // of the cycle's last GGA, -1 without one
  int8_t gns_fix = -1;        // GNS's mode indicator: 1 a fix, 0 none, -1 without GNS
  int8_t gll_fix = -1;        // GLL's status and mode: 1, 0, -1 as for GNS
  int gsa_mode = -1;          // the best GSA mode of the cycle
  int in_view = -1;           // distinct satellites of the GSV sequences; -1 without GSV
  int in_use = -1;            // distinct satellites the GSAs list, else GGA's count
  std::array<int16_t, kSystems> in_view_by_system{};  // of in_view
  std::array<int16_t, kSystems> in_use_by_system{};   // of the GSAs' satellites
  float hdop = kNoValue;      // GGA's, else GNS's or GSA's
  float pdop = kNoValue;      // GSA's
  double latitude = NAN;      // degrees, of the cycle's fix
  double longitude = NAN;
  float speed = kNoValue;     // knots, as the GPS test program decodes RMC
  float heading = kNoValue;   // degrees
  int sensor_sentences = 0;
  SensorRecord sensor{};      // the cycle's last sensor record
  double voltage = NAN;       // as the GPS test program computes it

  // 1 fix, 0 none, -1 not said; a simulated or estimated fix is none.
  int RmcFix() const;
  int GgaFix() const;
  // The first of RMC, GGA, GNS and GLL that the cycle has.
  int Fix() const;
  FixType Type() const;
};

struct SnrPoint {
  uint32_t cycle;
  int16_t snr;        // dB-Hz; the strongest signal of the cycle
  int16_t elevation;  // degrees, -1 when not given
};

struct Track {
  std::string id;      // the first talker that named it and the PRN: "GP07"
  std::string talker;
  int prn = 0;
  int system = kOtherSystem;
  // Cycles in which the satellite was tracked; a long log's go to the scratch file.
  SpillStore<SnrPoint> points;
};

struct AddressCount {
  std::string address;
  uint64_t count;
};

struct Recording {
  ScanCounts scan;
  uint64_t receiver = 0;        // good sentences of a known talker
  uint64_t sensor = 0;          // sensor records
  uint64_t sensor_other = 0;    // sensor sentences too short for a record (requests)
  uint64_t proprietary = 0;
  uint64_t unknown_talker = 0;
  std::vector<AddressCount> addresses;  // good sentences by address, most frequent first
  SpillStore<Cycle> cycles;     // a long log's go to the scratch file
  std::vector<Track> tracks;    // by talker, then PRN; a satellite of two talkers once
  std::vector<std::string> identity;  // what the receiver says of itself (TXT, version sentences)
  TimeBase time;

  double Duration() const { return cycles.empty() ? 0 : cycles.back().t - cycles.front().t; }
};

// Reads a whole log; its cycles and tracks spill into `spill` (null: the shared one).
Recording ReadRecording(std::string_view data, std::shared_ptr<Spill> spill = nullptr);

// Reads a log piece by piece, in pieces of any size: it keeps the cycles, never the bytes.
class RecordingReader {
 public:
  explicit RecordingReader(std::shared_ptr<Spill> spill = nullptr);
  ~RecordingReader();
  void Feed(std::string_view bytes);
  Recording Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace gpsreport
