/*
 * Turns the state of one simulated second into NMEA text. The sentence functions format a
 * comma-separated body and hand it to nmea_sentence, which adds the framing and checksum.
 * cycle_bytes joins them in sending order and picks the fix or no-fix variants. Nothing is kept
 * between calls, so the same inputs give the same bytes.
 */
#include "cycle_builder.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "nmea_sentence.h"

namespace sim::gps {
namespace {

constexpr int kSatellitesPerGsv = 4;
constexpr int kGsaSlots = 12;
constexpr double kAltitudeM = 38.5;
constexpr double kGeoidM = 23.1;

// "ddmm.mmmm,N" or "dddmm.mmmm,E".
std::string angle(double deg, int degree_digits, char positive, char negative) {
  // The sign is read before fabs drops it. 37.5665 gives whole 37 and 0.5665 * 60 = 33.99 minutes,
  // written "3733.9900,N"; the zero padding keeps the degree and minute digits at fixed places.
  char hemisphere = deg < 0 ? negative : positive;
  deg = std::fabs(deg);
  int whole = static_cast<int>(deg);
  double minutes = (deg - whole) * 60;
  return format("%0*d%07.4f,%c", degree_digits, whole, minutes, hemisphere);
}

std::string position(const VehicleState& v) {
  return angle(v.latitude_deg, 2, 'N', 'S') + "," + angle(v.longitude_deg, 3, 'E', 'W');
}

double hdop_for(size_t satellites) { return satellites >= 10 ? 0.8 : satellites >= 7 ? 1.1 : 1.9; }

}  // namespace

UtcTime utc_at(int64_t unix_seconds) {
  time_t t = static_cast<time_t>(unix_seconds);
  tm u;
  gmtime_r(&t, &u);
  // tm counts years from 1900 and months from 0, hence the two offsets.
  return {u.tm_year + 1900, u.tm_mon + 1, u.tm_mday, u.tm_hour, u.tm_min, u.tm_sec};
}

std::string gga_sentence(const UtcTime& t, const VehicleState& v, int used) {
  return nmea_sentence(format("GPGGA,%02d%02d%02d.00,%s,1,%02d,%.1f,%.1f,M,%.1f,M,,", t.hour, t.minute,
                              t.second, position(v).c_str(), used, hdop_for(used), kAltitudeM, kGeoidM));
}

std::string rmc_sentence(const UtcTime& t, const VehicleState& v) {
  return nmea_sentence(format("GPRMC,%02d%02d%02d.00,A,%s,%.1f,%.1f,%02d%02d%02d,,,A", t.hour, t.minute,
                              t.second, position(v).c_str(), v.speed_knots, v.course_deg, t.day, t.month,
                              t.year % 100));
}

std::string gsa_sentence(const std::vector<Satellite>& sky) {
  std::string body = "GPGSA,A,3";
  int used = 0;
  for (const Satellite& s : sky)
    if (used < kGsaSlots && s.snr > 0) body += format(",%02d", s.prn), ++used;
  // Empty slots still get their comma, so the dilution fields stay at the same positions whatever
  // the number of satellites.
  for (; used < kGsaSlots; ++used) body += ",";
  double hdop = hdop_for(sky.size());
  body += format(",%.1f,%.1f,%.1f", hdop * 1.6, hdop, hdop * 1.3);
  return nmea_sentence(body);
}

std::vector<std::string> gsv_sentences(const std::vector<Satellite>& sky) {
  int count = static_cast<int>(sky.size());
  // Rounds up: 10 satellites make (10 + 3) / 4 = 3 messages holding 4, 4 and 2. An empty sky still
  // yields one message, which reports a count of 00.
  int messages = count == 0 ? 1 : (count + kSatellitesPerGsv - 1) / kSatellitesPerGsv;
  std::vector<std::string> out;
  for (int m = 0; m < messages; ++m) {
    std::string body = format("GPGSV,%d,%d,%02d", messages, m + 1, count);
    for (int j = m * kSatellitesPerGsv; j < count && j < (m + 1) * kSatellitesPerGsv; ++j) {
      const Satellite& s = sky[j];
      body += format(",%02d,%02d,%03d,", s.prn, s.elevation_deg, s.azimuth_deg);
      // Without a signal the field stays empty after its comma, which marks a satellite in view
      // but not tracked.
      if (s.snr > 0) body += format("%02d", s.snr);
    }
    out.push_back(nmea_sentence(body));
  }
  return out;
}

std::string sensor_sentence(const std::string& kind, const SensorReport& r) {
  return nmea_sentence(format("%s,%s,%d,%d,%d,%d,%d,%d", kSensorSentence, kind.c_str(), r.gyro_rate, r.gyro_ref,
                              r.temperature, r.counts, r.odometer, r.samples));
}

std::string gga_no_fix_sentence(const UtcTime& t) {
  return nmea_sentence(format("GPGGA,%02d%02d%02d.00,,,,,0,00,99.9,,M,,M,,", t.hour, t.minute, t.second));
}

std::string rmc_no_fix_sentence(const UtcTime& t) {
  return nmea_sentence(format("GPRMC,%02d%02d%02d.00,V,,,,,,,%02d%02d%02d,,,N", t.hour, t.minute, t.second, t.day,
                              t.month, t.year % 100));
}

std::string gsa_no_fix_sentence() { return nmea_sentence("GPGSA,A,1,,,,,,,,,,,,,99.9,99.9,99.9"); }

std::string cycle_bytes(const UtcTime& t, const VehicleState& v, const std::vector<Satellite>& sky,
                        const SensorReport& r, bool fixed) {
  std::string out;
  if (fixed) {
    out = gga_sentence(t, v, static_cast<int>(sky.size())) + rmc_sentence(t, v) + gsa_sentence(sky);
    for (const std::string& s : gsv_sentences(sky)) out += s;
  } else {
    // Works on a copy with the signal cleared, so gsv_sentences still lists the satellites but
    // leaves their SNR fields empty. The caller's sky is untouched.
    std::vector<Satellite> searching = sky;
    for (Satellite& s : searching) s.snr = 0;
    out = gga_no_fix_sentence(t) + rmc_no_fix_sentence(t) + gsa_no_fix_sentence();
    for (const std::string& s : gsv_sentences(searching)) out += s;
  }
  // The sensor board does not depend on the fix, so its sentence closes the cycle in both cases.
  out += sensor_sentence("C", r);
  return out;
}

}  // namespace sim::gps
