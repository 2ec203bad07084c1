#include "recording.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "sentence_decoder.h"
#include "sentence_table.h"
#include "status_lines.h"

namespace gpsreport {
namespace {

constexpr LONG kUnset = -0x7fffffff;
// Fields 1 to 7 of the sensor board's sentence carry a record.
constexpr int kSensorRecordFields = 7;

uint32_t TrackKey(std::string_view talker, int prn) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(talker[0])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(talker[1])) << 16) | static_cast<uint32_t>(prn & 0xffff);
}

bool IsGpsLeader(const Parsed& p) {
  return p.source == Source::kReceiver && (p.kind == Kind::kRmc || p.kind == Kind::kGga || p.type == "GNS");
}

class Builder {
 public:
  void Add(std::string_view sentence);
  Recording Finish(const ScanCounts& scan);

 private:
  void FollowCycles(const Parsed& p);
  void CloseCycle();
  void AddSatellites(std::string_view sentence, const Parsed& p);
  void Count(std::string_view address);

  Recording r_;
  Cycle cycle_;
  bool cycle_led_ = false;
  bool any_sentence_ = false;
  // The sentence that starts a cycle: the first RMC, GGA or GNS; until one comes, the sensor
  // board's first kind of sentence.
  std::string leader_address_, leader_field1_;
  bool leader_is_sensor_ = false;
  std::vector<std::pair<std::string_view, int>> in_view_;  // per talker, this cycle
  std::vector<uint32_t> used_;                              // GSA satellites, this cycle
  bool gsa_seen_ = false;
  int gga_used_ = -1;
  std::unordered_map<uint32_t, size_t> track_index_;
  std::vector<std::pair<std::string_view, uint64_t>> addresses_;
};

void Builder::Count(std::string_view address) {
  for (auto& a : addresses_)
    if (a.first == address) {
      ++a.second;
      return;
    }
  addresses_.emplace_back(address, 1);
}

void Builder::CloseCycle() {
  if (!in_view_.empty()) {
    cycle_.in_view = 0;
    for (const auto& v : in_view_) cycle_.in_view += v.second;
  }
  if (gsa_seen_) {
    std::sort(used_.begin(), used_.end());
    cycle_.in_use = static_cast<int>(std::unique(used_.begin(), used_.end()) - used_.begin());
  } else {
    cycle_.in_use = gga_used_;
  }
  r_.cycles.push_back(cycle_);
  cycle_ = Cycle{};
  cycle_led_ = false;
  in_view_.clear();
  used_.clear();
  gsa_seen_ = false;
  gga_used_ = -1;
}

void Builder::FollowCycles(const Parsed& p) {
  bool gps = IsGpsLeader(p);
  bool sensor = p.kind == Kind::kSensor;
  if ((leader_address_.empty() && (gps || sensor)) || (leader_is_sensor_ && gps)) {
    leader_address_ = std::string(p.address);
    leader_field1_ = sensor ? std::string(p.field1) : std::string();
    leader_is_sensor_ = sensor;
  }
  bool leads = p.address == leader_address_ && (!leader_is_sensor_ || p.field1 == leader_field1_);
  bool new_time = !std::isnan(p.utc) && !std::isnan(cycle_.utc) && p.utc != cycle_.utc;
  if (any_sentence_ && ((leads && cycle_led_) || new_time)) CloseCycle();
  any_sentence_ = true;
  if (leads) cycle_led_ = true;
  if (!std::isnan(p.utc) && std::isnan(cycle_.utc)) cycle_.utc = p.utc;
}

void Builder::AddSatellites(std::string_view s, const Parsed& p) {
  LONG prn[kGroupsPerGsv], snr[kGroupsPerGsv];
  std::fill(prn, prn + kGroupsPerGsv, kUnset);
  std::fill(snr, snr + kGroupsPerGsv, kUnset);
  DecodeSatelliteGroups(s.data(), static_cast<LONG>(s.size()), prn, snr);
  uint32_t cycle = static_cast<uint32_t>(r_.cycles.size());
  for (int j = 0; j < kGroupsPerGsv; ++j) {
    if (prn[j] == kUnset || prn[j] <= 0 || snr[j] == kUnset) continue;
    uint32_t key = TrackKey(p.talker, prn[j]);
    auto [it, added] = track_index_.emplace(key, r_.tracks.size());
    if (added) {
      Track t;
      t.talker = std::string(p.talker);
      t.prn = prn[j];
      char id[16];
      std::snprintf(id, sizeof id, "%s%02d", t.talker.c_str(), t.prn);
      t.id = id;
      r_.tracks.push_back(std::move(t));
    }
    std::vector<SnrPoint>& points = r_.tracks[it->second].points;
    int16_t value = static_cast<int16_t>(std::clamp<LONG>(snr[j], -1, 99));
    int16_t elevation = static_cast<int16_t>(p.elevation[j]);
    if (!points.empty() && points.back().cycle == cycle) {
      points.back().snr = std::max(points.back().snr, value);
      if (elevation >= 0) points.back().elevation = elevation;
    } else {
      points.push_back({cycle, value, elevation});
    }
  }
}

void Builder::Add(std::string_view s) {
  Parsed p = ParseSentence(s);
  Count(p.address);
  switch (p.source) {
    case Source::kProprietary: ++r_.proprietary; return;
    case Source::kUnknownTalker: ++r_.unknown_talker; return;
    case Source::kSensor:
      if (p.fields < kSensorRecordFields) {
        ++r_.sensor_other;
        return;
      }
      ++r_.sensor;
      break;
    case Source::kReceiver: ++r_.receiver; break;
  }
  FollowCycles(p);
  const char* text = s.data();
  LONG length = static_cast<LONG>(s.size());
  switch (p.kind) {
    case Kind::kRmc: {
      float speed = kNoValue, heading = kNoValue;
      DecodeMinimumSentence(text, length, &speed, &heading);
      cycle_.rmc_status = p.status;
      if (!std::isnan(speed)) cycle_.speed = speed;
      if (!std::isnan(heading)) cycle_.heading = heading;
      break;
    }
    case Kind::kGga:
      cycle_.gga_quality = p.quality;
      gga_used_ = p.used;
      break;
    case Kind::kGsa: {
      gsa_seen_ = true;
      cycle_.gsa_mode = std::max(cycle_.gsa_mode, p.mode);
      uint32_t system = p.system != kNone ? static_cast<uint32_t>(p.system) : TrackKey(p.talker, 0) >> 16;
      for (int i = 0; i < p.gsa_count; ++i) used_.push_back((system << 16) | (p.gsa_prn[i] & 0xffff));
      break;
    }
    case Kind::kGsv: {
      if (p.in_view != kNone) {
        auto it = std::find_if(in_view_.begin(), in_view_.end(), [&](const auto& v) { return v.first == p.talker; });
        if (it == in_view_.end()) in_view_.emplace_back(p.talker, p.in_view);
        else it->second = p.in_view;
      }
      AddSatellites(s, p);
      break;
    }
    case Kind::kSensor:
      DecodeSensorSentence(text, length, &cycle_.sensor);
      cycle_.voltage = SensorVoltage(cycle_.sensor);
      ++cycle_.sensor_sentences;
      break;
    case Kind::kTime:
    case Kind::kOther:
      break;
  }
}

Recording Builder::Finish(const ScanCounts& scan) {
  if (any_sentence_) CloseCycle();
  r_.scan = scan;
  std::vector<double> utc;
  utc.reserve(r_.cycles.size());
  for (const Cycle& c : r_.cycles) utc.push_back(c.utc);
  std::vector<double> t = CycleTimes(utc, &r_.time);
  for (size_t i = 0; i < t.size(); ++i) r_.cycles[i].t = t[i];
  std::sort(r_.tracks.begin(), r_.tracks.end(), [](const Track& a, const Track& b) {
    return a.talker != b.talker ? a.talker < b.talker : a.prn < b.prn;
  });
  std::stable_sort(addresses_.begin(), addresses_.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  for (const auto& a : addresses_) r_.addresses.push_back({std::string(a.first), a.second});
  return std::move(r_);
}

}  // namespace

int Cycle::Fix() const {
  if (rmc_status) return rmc_status == 'A' ? 1 : 0;
  if (gga_quality >= 0) return gga_quality > 0 ? 1 : 0;
  return -1;
}

Recording ReadRecording(std::string_view data) {
  Builder builder;
  ScanCounts scan;
  ScanLog(data, &scan, [&](std::string_view sentence) { builder.Add(sentence); });
  return builder.Finish(scan);
}

}  // namespace gpsreport
