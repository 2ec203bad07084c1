// The satellites over the board: a fixed set whose elevations rise and set slowly, 10 or 11
// in view at any time, each with a signal-to-noise value that grows with its elevation.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace sim::gps {

struct Satellite {
  int prn;
  int elevation_deg;
  int azimuth_deg;
  int snr;  // dB-Hz, 0 when not tracked
};

class SkyModel {
 public:
  static constexpr int kMaxInView = 12;

  explicit SkyModel(uint32_t seed);
  // The satellites in view at `t_s` seconds since the start, highest first, at most 12.
  std::vector<Satellite> in_view(double t_s);

 private:
  std::mt19937 random_;
};

// A receiver that hears the satellites `prns` only weakly: their SNR becomes `snr` (when
// they are tracked at all).
void weaken(std::vector<Satellite>* sky, const std::vector<int>& prns, int snr);

}  // namespace sim::gps
