// The sensor board: a gyro, its temperature, a 12-bit ADC on the supply line sampled 100
// times a second, and the odometer pulses of the vehicle.
#pragma once

#include <cstdint>
#include <random>

namespace sim::gps {

// Fields 2 to 7 of the board's proprietary sentence.
struct SensorReport {
  int32_t gyro_rate;     // raw, centred on 0, grows with the turn rate
  int32_t gyro_ref;      // raw reference channel
  int32_t temperature;   // tenths of a degree Celsius
  int32_t counts;        // sum of the ADC readings in the last second
  int32_t odometer;      // pulses since power-on
  int32_t samples;       // number of ADC readings summed
};

class SensorModel {
 public:
  static constexpr int32_t kSamplesPerSecond = 100;
  static constexpr double kPulsesPerMetre = 4;

  explicit SensorModel(uint32_t seed);
  // The report for the second that ends at `t_s`, given the distance driven and the turn rate.
  SensorReport report(double t_s, double distance_m, double turn_deg_per_s);

 private:
  std::mt19937 random_;
};

}  // namespace sim::gps
