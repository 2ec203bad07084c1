// The sentences of one second as the receiver and the sensor board send them: GGA, RMC, GSA,
// the satellites-in-view messages (three for 9 to 12 satellites), and the board's
// proprietary sensor sentence; and the board's answer to a status request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sensor_model.h"
#include "sky_model.h"
#include "vehicle_model.h"

namespace sim::gps {

// The sensor board's sentence identifier.
constexpr char kSensorSentence[] = "KXMTS";

struct UtcTime {
  int year, month, day, hour, minute, second;
};
UtcTime utc_at(int64_t unix_seconds);

std::string gga_sentence(const UtcTime& t, const VehicleState& v, int satellites_used);
std::string rmc_sentence(const UtcTime& t, const VehicleState& v);
std::string gsa_sentence(const std::vector<Satellite>& sky);
std::vector<std::string> gsv_sentences(const std::vector<Satellite>& sky);
// `kind` is field 1: "C" in the cycle, "A<n>" in the answer to the request with digit n.
std::string sensor_sentence(const std::string& kind, const SensorReport& r);

// The sentences of a receiver that has no fix yet: its clock's time, no position, fix
// quality 0 and status V, GSA mode 1, satellites in view but none tracked.
std::string gga_no_fix_sentence(const UtcTime& t);
std::string rmc_no_fix_sentence(const UtcTime& t);
std::string gsa_no_fix_sentence();

// The whole second's cycle, in the order sent; `fixed` false: a receiver still searching.
std::string cycle_bytes(const UtcTime& t, const VehicleState& v, const std::vector<Satellite>& sky,
                        const SensorReport& r, bool fixed = true);

}  // namespace sim::gps
