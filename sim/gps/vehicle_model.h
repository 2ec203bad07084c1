// The vehicle the board rides in: it drives off, cruises, turns and stops again in a loop of
// one minute, and its position follows from speed and course.
#pragma once

namespace sim::gps {

struct VehicleState {
  double latitude_deg;
  double longitude_deg;
  double speed_knots;
  double course_deg;   // 0..360, true north
  double distance_m;   // driven since the start
};

class VehicleModel {
 public:
  VehicleModel(double latitude_deg, double longitude_deg);

  // Moves on over the `dt_s` seconds that end at `t_s` (time since the start).
  const VehicleState& advance(double t_s, double dt_s);
  const VehicleState& state() const { return state_; }

  // The speed profile on its own (knots at `t_s`), for checks.
  static double speed_at(double t_s);

 private:
  VehicleState state_;
};

}  // namespace sim::gps
