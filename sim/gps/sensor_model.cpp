/*
 * Makes up one second of sensor readings from the time, distance and turn rate, with noise from a
 * single seeded generator. ADC and gyro noise share that generator, so changing the number or
 * order of draws alters later values for the same seed.
 */
#include "sensor_model.h"

#include <cmath>

namespace sim::gps {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSupplyVolts = 3.3;
constexpr double kAdcFullScaleVolts = 5.0;
constexpr int32_t kAdcSteps = 4095;
constexpr double kGyroCountsPerDegS = 12;
constexpr int32_t kGyroReference = 2048;

}  // namespace

SensorModel::SensorModel(uint32_t seed) : random_(seed) {}

SensorReport SensorModel::report(double t_s, double distance_m, double turn_deg_per_s) {
  std::normal_distribution<double> adc_noise(0, 3);
  std::normal_distribution<double> gyro_noise(0, 2);
  // The supply sags a little and recovers over a minute.
  double volts = kSupplyVolts - 0.05 * (1 + std::sin(2 * kPi * t_s / 60));
  // The supply moves between 3.2 and 3.3 V. At t_s = 0 it is 3.25 V, a reading of 2661.75, so 100
  // samples sum to about 266175.
  double reading = volts / kAdcFullScaleVolts * kAdcSteps;
  int64_t counts = 0;
  for (int i = 0; i < kSamplesPerSecond; ++i) counts += static_cast<int64_t>(std::lround(reading + adc_noise(random_)));
  SensorReport r;
  r.gyro_rate = static_cast<int32_t>(std::lround(turn_deg_per_s * kGyroCountsPerDegS + gyro_noise(random_)));
  r.gyro_ref = kGyroReference + static_cast<int32_t>(std::lround(gyro_noise(random_)));
  r.temperature = static_cast<int32_t>(std::lround(312 + 15 * std::sin(2 * kPi * t_s / 600)));
  r.counts = static_cast<int32_t>(counts);
  // Truncates to whole pulses: 10.3 m gives 41.
  r.odometer = static_cast<int32_t>(distance_m * kPulsesPerMetre);
  r.samples = kSamplesPerSecond;
  return r;
}

}  // namespace sim::gps
