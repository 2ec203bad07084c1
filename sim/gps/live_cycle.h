// The board's live cycle second by second, apart from the line: the vehicle, the sky and the
// sensor board advanced one second at a time, and the bytes of that second. The board sends
// them at line pace; a log file can be written from them at once.
#pragma once

#include <cstdint>
#include <string>

#include "gps_board.h"
#include "sensor_model.h"
#include "sky_model.h"
#include "vehicle_model.h"

namespace sim::gps {

class LiveCycle {
 public:
  // `first_second`: UTC (Unix seconds) of the first second.
  LiveCycle(const BoardOptions& options, int64_t first_second);

  // The bytes of the next second.
  std::string next();
  // The sensor record of the second last made (the answer to a status request repeats it).
  const SensorReport& last_report() const { return last_report_; }

 private:
  BoardOptions options_;
  int64_t first_second_;
  int64_t k_ = 0;
  VehicleModel vehicle_;
  SkyModel sky_;
  SensorModel sensor_;
  SensorReport last_report_{};
};

// Writes `seconds` seconds of the live cycle to `path`, as a log of the received stream;
// false with `error` when the file cannot be written.
bool write_live_log(const std::string& path, int seconds, const BoardOptions& options, int64_t first_second,
                    std::string* error);

}  // namespace sim::gps
