/*
 * Builds the sky for a given time: elevation and azimuth follow from the time alone, while the SNR
 * also takes noise from the seeded generator. Each in_view call draws new noise, so equal seeds
 * give equal results only for the same sequence of calls. weaken then edits a finished list in
 * place.
 */
#include "sky_model.h"

#include <algorithm>
#include <cmath>

namespace sim::gps {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMaskDeg = 5;
// Every satellite's elevation is kMeanDeg + kSwingDeg * sin(2 pi (t / kPeriodS + i / 14)):
// with the phases spread evenly, 10 or 11 of the 14 are above the mask at any time.
constexpr double kMeanDeg = 40;
constexpr double kSwingDeg = 45;
constexpr double kPeriodS = 1800;
constexpr double kAzimuthDriftDeg = 90;  // per period
constexpr int kPrns[] = {2, 5, 6, 7, 9, 12, 13, 15, 17, 19, 24, 29, 30, 31};
constexpr int kSatellites = static_cast<int>(sizeof kPrns / sizeof kPrns[0]);

}  // namespace

SkyModel::SkyModel(uint32_t seed) : random_(seed) {}

std::vector<Satellite> SkyModel::in_view(double t_s) {
  std::uniform_int_distribution<int> noise(-2, 2);
  std::vector<Satellite> sky;
  for (int i = 0; i < kSatellites; ++i) {
    double turn = t_s / kPeriodS + static_cast<double>(i) / kSatellites;
    double elevation = kMeanDeg + kSwingDeg * std::sin(2 * kPi * turn);
    if (elevation < kMaskDeg) continue;
    // Satellite 7 of the 14 at 900 s has turn 0.5 + 0.5 = 1, so its azimuth is 180 + 90 = 270.
    int azimuth = static_cast<int>(360.0 * i / kSatellites + kAzimuthDriftDeg * turn) % 360;
    int snr = std::clamp(static_cast<int>(24 + elevation * 0.3) + noise(random_), 0, 55);
    sky.push_back({kPrns[i], static_cast<int>(elevation), azimuth, snr});
  }
  // Sorting comes before the cut, so the cut drops the lowest satellites.
  std::sort(sky.begin(), sky.end(), [](const Satellite& a, const Satellite& b) {
    return a.elevation_deg > b.elevation_deg;
  });
  if (sky.size() > kMaxInView) sky.resize(kMaxInView);
  return sky;
}

void weaken(std::vector<Satellite>* sky, const std::vector<int>& prns, int snr) {
  for (Satellite& s : *sky)
    if (s.snr > 0 && std::find(prns.begin(), prns.end(), s.prn) != prns.end()) s.snr = snr;
}

}  // namespace sim::gps
