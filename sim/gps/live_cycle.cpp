/*
 * Steps the vehicle, sky and sensor models together, one simulated second per call of next(), and
 * formats the result with cycle_bytes. It never waits, so write_live_log can run it at full speed
 * into a file.
 */
#include "live_cycle.h"

#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cycle_builder.h"
#include "platform/sys/whole_file.h"

namespace sim::gps {
namespace {

// Signed shortest turn, from -180 up to but not including 180 for courses within 0 to 360: 350 to
// 10 gives 200 - 180 = 20, and 10 to 350 gives -20.
double turn_between(double from_deg, double to_deg) { return std::fmod(to_deg - from_deg + 540.0, 360.0) - 180.0; }

}  // namespace

LiveCycle::LiveCycle(const BoardOptions& options, int64_t first_second)
    : options_(options),
      first_second_(first_second),
      vehicle_(options.latitude_deg, options.longitude_deg),
      sky_(options.seed),
      sensor_(options.seed + 1) {}

std::string LiveCycle::next() {
  double t_s = static_cast<double>(k_);
  // Copied before advance() changes the vehicle; the difference over one second is the turn rate.
  double course_before = vehicle_.state().course_deg;
  const VehicleState& v = vehicle_.advance(t_s, k_ == 0 ? 0 : 1);
  std::vector<Satellite> in_view = sky_.in_view(t_s);
  weaken(&in_view, options_.weak_prns, options_.weak_snr);
  last_report_ = sensor_.report(t_s, v.distance_m, turn_between(course_before, v.course_deg));
  bool fixed = t_s >= options_.fix_after_s;
  std::string bytes = cycle_bytes(utc_at(first_second_ + k_), v, in_view, last_report_, fixed);
  ++k_;
  return bytes;
}

bool write_live_log(const std::string& path, int seconds, const BoardOptions& options, int64_t first_second,
                    std::string* error) {
  auto fill = [&](const std::filesystem::path& temp, std::string* why) {
    std::FILE* out = std::fopen(temp.c_str(), "wb");
    if (!out) return *why = std::strerror(errno), false;
    LiveCycle live(options, first_second);
    bool ok = true;
    for (int k = 0; ok && k < seconds; ++k) {
      const std::string bytes = live.next();
      ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    }
    // Saved before fclose can overwrite it. fclose flushes buffered data, so a full disk may show
    // up only there.
    int err = errno;
    if (std::fclose(out) != 0 && ok) ok = false, err = errno;
    if (!ok) *why = std::strerror(err);
    return ok;
  };
  return plat::whole_file::write(path, fill, error);
}

}  // namespace sim::gps
