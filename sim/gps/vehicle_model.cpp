/*
 * Moves a point through a repeating one-minute drive. The speed depends on the time alone, but
 * course, position and distance add up from step to step, so advance has to be called with steps
 * that follow each other without gaps.
 */
#include "vehicle_model.h"

#include <algorithm>
#include <cmath>

namespace sim::gps {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLoopS = 60;
constexpr double kCruiseKnots = 27;     // about 50 km/h
constexpr double kMetresPerKnotSecond = 1852.0 / 3600.0;
// Takes one minute of latitude as one nautical mile, which makes a degree 111120 m.
constexpr double kMetresPerDegree = 1852.0 * 60.0;
constexpr double kTurnDegPerS = 6;

// One loop: 0-10 s speed up, 10-45 s cruise with a turn from 20 to 35 s, 45-55 s slow down,
// 55-60 s stand.
struct Phase {
  double until_s;
  double from_knots, to_knots;
  double turn_deg_per_s;
};
constexpr Phase kPhases[] = {
    {10, 0, kCruiseKnots, 0},
    {20, kCruiseKnots, kCruiseKnots, 0},
    {35, kCruiseKnots, kCruiseKnots, kTurnDegPerS},
    {45, kCruiseKnots, kCruiseKnots, 0},
    {55, kCruiseKnots, 0, 0},
    {60, 0, 0, 0},
};

// Finds the phase and the place within it: 70 s is 10 s into the second loop, so it gives the
// second phase with 0 of its 10 s gone.
const Phase& phase_at(double t_s, double* into_s, double* length_s) {
  double loop_t = std::fmod(t_s, kLoopS);
  double start = 0;
  for (const Phase& p : kPhases) {
    if (loop_t < p.until_s) {
      *into_s = loop_t - start;
      *length_s = p.until_s - start;
      return p;
    }
    start = p.until_s;
  }
  *into_s = 0;
  *length_s = 1;
  return kPhases[0];
}

}  // namespace

VehicleModel::VehicleModel(double latitude_deg, double longitude_deg)
    : state_{latitude_deg, longitude_deg, 0, 90, 0} {}

double VehicleModel::speed_at(double t_s) {
  double into, length;
  const Phase& p = phase_at(t_s, &into, &length);
  // At 50 s, 5 of the 10 s of slowing down are over, so 27 knots have become 13.5.
  return p.from_knots + (p.to_knots - p.from_knots) * (into / length);
}

const VehicleState& VehicleModel::advance(double t_s, double dt_s) {
  // The turn of the step is the one under way when the step began.
  double into, length;
  const Phase& p = phase_at(std::max(0.0, t_s - dt_s), &into, &length);
  state_.speed_knots = speed_at(t_s);
  // The 15 s turn adds 90 degrees per loop, so the heading repeats after four loops.
  state_.course_deg = std::fmod(state_.course_deg + p.turn_deg_per_s * dt_s + 360.0, 360.0);
  double metres = state_.speed_knots * kMetresPerKnotSecond * dt_s;
  double course = state_.course_deg * kPi / 180;
  state_.latitude_deg += metres * std::cos(course) / kMetresPerDegree;
  // A degree of longitude shrinks with the cosine of the latitude.
  state_.longitude_deg +=
      metres * std::sin(course) / (kMetresPerDegree * std::cos(state_.latitude_deg * kPi / 180));
  state_.distance_m += metres;
  return state_;
}

}  // namespace sim::gps
