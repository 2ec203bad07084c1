#include "recording.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <unordered_map>

#include "exact_median.h"
#include "sentence_decoder.h"
#include "sentence_table.h"
#include "status_lines.h"

namespace gpsreport {
namespace {

constexpr LONG kUnset = -0x7fffffff;
// Fields 1 to 7 of the sensor board's sentence carry a record.
constexpr int kSensorRecordFields = 7;
// A GSV sequence whose next message has not come this many cycles after its last one has ended
// (a receiver may spread its sequence over a few seconds).
constexpr uint32_t kMaxSequenceCycles = 4;
// Steps between the cycles' leading sentences kept to tell the receiver's period.
constexpr size_t kPeriodSteps = 9;
// A time this share of the period away from the cycle's starts a new cycle; closer, it is the
// same epoch sent late.
constexpr double kNewEpochShare = 0.75;
// What the receiver says of itself: the first few distinct texts.
constexpr size_t kMaxIdentity = 8;
// Proprietary sentences that name the receiver's software or hardware.
constexpr std::string_view kVersionSentences[] = {"PSTMVER", "PMTK705", "PGRMT", "PQVERNO", "PDTINFO", "PSRFTXT",
                                                  "PCAS06"};

struct Talker {
  std::string_view talker;
  int system;
};
constexpr Talker kTalkerSystems[] = {{"GP", kGps},    {"GL", kGlonass}, {"GA", kGalileo}, {"GB", kBeidou},
                                     {"BD", kBeidou}, {"GQ", kQzss},    {"QZ", kQzss},    {"GI", kNavic}};

// The satellite numbers of a combined talker, by NMEA's ranges.
struct PrnRange {
  int first, last, system;
};
constexpr PrnRange kPrnRanges[] = {{1, 64, kGps}, {65, 99, kGlonass}, {193, 202, kQzss}, {201, 263, kBeidou},
                                   {301, 336, kGalileo}, {401, 437, kBeidou}};

// Where a cycle's time came from: a fix sentence's time wins over another.
enum TimeRank { kNoTime, kOtherTime, kFixTime };

// Ranks of the sentences that can start a cycle.
enum LeaderRank { kNoLeader, kSensorLeader, kGllLeader, kFixLeader };

bool IsEpochFix(const Parsed& p) {
  return p.source == Source::kReceiver && (p.kind == Kind::kRmc || p.kind == Kind::kGga || p.type == "GNS");
}

LeaderRank RankOf(const Parsed& p) {
  if (IsEpochFix(p)) return kFixLeader;
  if (p.source == Source::kReceiver && p.type == "GLL") return kGllLeader;
  if (p.kind == Kind::kSensor) return kSensorLeader;
  return kNoLeader;
}

// A mode indicator that says the fix is real: autonomous, differential, precise, RTK.
bool FixMode(char mode) { return mode == 'A' || mode == 'D' || mode == 'P' || mode == 'R' || mode == 'F'; }

// 1 when any system of GNS's mode indicator has a fix, 0 when none does, -1 when empty.
int8_t ModeFix(std::string_view modes) {
  if (modes.empty()) return -1;
  for (char m : modes)
    if (FixMode(m)) return 1;
  return 0;
}

uint64_t SatelliteKey(int system, std::string_view talker, int prn) {
  uint64_t key = static_cast<uint64_t>(system) << 32 | static_cast<uint32_t>(prn & 0xffff);
  if (system == kOtherSystem)
    key |= (static_cast<uint64_t>(static_cast<unsigned char>(talker[0])) << 24) |
           (static_cast<uint64_t>(static_cast<unsigned char>(talker[1])) << 16);
  return key;
}

// One satellite of a GSV group.
struct Sighting {
  uint64_t key;
  std::string_view talker;  // the address the builder keeps
  int system;
  int prn;
  int16_t snr;        // -1 when not tracked
  int16_t elevation;
};

// The satellites of one cycle: those the GSVs list, and how many their talkers say they see
// (a sequence that lost a message lists fewer).
struct Sky {
  std::vector<Sighting> sightings;
  std::array<int, kSystems> said{};  // by system; kOtherSystem for a combined talker's
};

// The GSV messages of one talker and signal, from message 1 to the last.
struct Sequence {
  std::string_view talker;
  int system = kOtherSystem;
  int signal = kNone;
  int said = 0;
  int next = 1;
  uint32_t last_cycle = 0;
  std::vector<Sighting> sightings;
  bool open = false;
};

class Builder {
 public:
  explicit Builder(std::shared_ptr<Spill> spill) : spill_(spill ? std::move(spill) : Spill::Shared()) {
    r_.cycles = SpillStore<Cycle>(spill_);
  }
  void Add(std::string_view sentence);
  Recording Finish(const ScanCounts& scan);

 private:
  void FollowCycles(const Parsed& p);
  void CloseCycle();
  void AddSatellites(std::string_view sentence, const Parsed& p);
  void Commit(Sequence* s);
  void FinishSkies(uint32_t before);
  void Identity(std::string_view text);
  std::string_view Keep(std::string_view address);

  uint32_t CycleIndex() const { return static_cast<uint32_t>(r_.cycles.size()); }

  std::shared_ptr<Spill> spill_;
  Recording r_;
  Cycle cycle_;
  bool cycle_led_ = false;
  bool any_sentence_ = false;
  // The sentence that starts a cycle: the first RMC, GGA or GNS; until one comes, GLL; until
  // then, the sensor board's first kind of sentence.
  std::string leader_address_, leader_field1_;
  LeaderRank leader_rank_ = kNoLeader;
  int utc_rank_ = kNoTime;                      // of the sentence the cycle's time came from
  std::vector<std::string_view> epoch_sent_;    // RMC, GGA, GNS and GLL addresses this cycle
  double last_leader_utc_ = NAN;
  std::vector<double> leader_steps_;            // the latest steps between leading sentences
  std::vector<uint64_t> used_;                  // GSA satellites, this cycle
  std::array<std::vector<uint64_t>, kSystems> used_by_system_;
  bool gsa_seen_ = false;
  int gga_used_ = -1;
  float gga_hdop_ = kNoValue, other_hdop_ = kNoValue;
  std::vector<Sequence> sequences_;             // per talker and signal
  std::map<uint32_t, Sky> skies_;               // the satellites of cycles not yet finished
  std::unordered_map<uint64_t, size_t> track_index_;
  std::vector<std::pair<std::string_view, uint64_t>> addresses_;
  std::deque<std::string> kept_;                // the addresses that addresses_ and talkers view
};

std::string_view Builder::Keep(std::string_view address) {
  for (const auto& a : addresses_)
    if (a.first == address) return a.first;
  return address;
}

void Builder::Identity(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty() || r_.identity.size() >= kMaxIdentity) return;
  for (const std::string& s : r_.identity)
    if (s == text) return;
  r_.identity.emplace_back(text);
}

// The receiver's period so far; 1 s until two cycles have told it.
double Period(const std::vector<double>& steps) {
  if (steps.empty()) return 1;
  auto each = [&](auto visit) {
    for (double step : steps) visit(step);
  };
  return KthValue(each, steps.size(), steps.size() / 2);
}

void Builder::FinishSkies(uint32_t before) {
  while (!skies_.empty() && skies_.begin()->first < before) {
    uint32_t cycle = skies_.begin()->first;
    std::vector<Sighting> sky = std::move(skies_.begin()->second.sightings);
    std::array<int, kSystems> said = skies_.begin()->second.said;
    skies_.erase(skies_.begin());
    // One satellite seen on several signals or by several talkers counts once, strongest.
    std::stable_sort(sky.begin(), sky.end(), [](const Sighting& a, const Sighting& b) { return a.key < b.key; });
    r_.cycles.update(cycle, [&](Cycle& c) {
      c.in_view = 0;
      c.in_view_by_system.fill(0);
      for (size_t i = 0; i < sky.size();) {
        Sighting s = sky[i];
        for (++i; i < sky.size() && sky[i].key == s.key; ++i) {
          s.snr = std::max(s.snr, sky[i].snr);
          if (sky[i].elevation >= 0) s.elevation = sky[i].elevation;
        }
        ++c.in_view_by_system[s.system];
        if (s.snr < 0) continue;
        auto [it, added] = track_index_.emplace(s.key, r_.tracks.size());
        if (added) {
          Track t;
          t.points = SpillStore<SnrPoint>(spill_);
          t.talker = std::string(s.talker);
          t.prn = s.prn;
          t.system = s.system;
          char id[16];
          std::snprintf(id, sizeof id, "%s%02d", t.talker.c_str(), t.prn);
          t.id = id;
          r_.tracks.push_back(std::move(t));
        }
        r_.tracks[it->second].points.push_back({cycle, s.snr, s.elevation});
      }
      for (int k = kGps; k < kSystems; ++k)
        c.in_view_by_system[k] = static_cast<int16_t>(std::max<int>(c.in_view_by_system[k], said[k]));
      for (int k = 0; k < kSystems; ++k) c.in_view += c.in_view_by_system[k];
      c.in_view = std::max(c.in_view, said[kOtherSystem]);
    });
  }
}

void Builder::Commit(Sequence* s) {
  if (s->open) {
    Sky& sky = skies_[s->last_cycle];
    sky.sightings.insert(sky.sightings.end(), s->sightings.begin(), s->sightings.end());
    sky.said[s->system] = std::max(sky.said[s->system], s->said);
  }
  s->sightings.clear();
  s->open = false;
  s->said = 0;
  s->next = 1;
}

void Builder::CloseCycle() {
  if (gsa_seen_) {
    std::sort(used_.begin(), used_.end());
    cycle_.in_use = static_cast<int>(std::unique(used_.begin(), used_.end()) - used_.begin());
    for (int k = 0; k < kSystems; ++k) {
      std::vector<uint64_t>& u = used_by_system_[k];
      std::sort(u.begin(), u.end());
      cycle_.in_use_by_system[k] = static_cast<int16_t>(std::unique(u.begin(), u.end()) - u.begin());
      u.clear();
    }
  } else {
    cycle_.in_use = gga_used_;
  }
  cycle_.hdop = std::isnan(gga_hdop_) ? other_hdop_ : gga_hdop_;
  if (cycle_.Fix() != 1) cycle_.latitude = cycle_.longitude = NAN;
  r_.cycles.push_back(cycle_);
  cycle_ = Cycle{};
  cycle_led_ = false;
  utc_rank_ = kNoTime;
  epoch_sent_.clear();
  used_.clear();
  gsa_seen_ = false;
  gga_used_ = -1;
  gga_hdop_ = other_hdop_ = kNoValue;
  uint32_t now = CycleIndex();
  uint32_t oldest = now;
  for (Sequence& s : sequences_) {
    if (s.open && s.last_cycle + kMaxSequenceCycles < now) Commit(&s);
    if (s.open) oldest = std::min(oldest, s.last_cycle);
  }
  FinishSkies(oldest);
}

void Builder::FollowCycles(const Parsed& p) {
  LeaderRank rank = RankOf(p);
  if (rank > leader_rank_) {
    // GLL and the fix sentences are of one epoch: the first fix sentence joins GLL's cycle.
    if (leader_rank_ == kGllLeader) cycle_led_ = false;
    leader_address_ = std::string(p.address);
    leader_field1_ = p.kind == Kind::kSensor ? std::string(p.field1) : std::string();
    leader_rank_ = rank;
  }
  bool leads = rank != kNoLeader && p.address == leader_address_ &&
               (rank != kSensorLeader || p.field1 == leader_field1_);
  bool epoch = rank >= kGllLeader;
  bool repeated = epoch && std::find(epoch_sent_.begin(), epoch_sent_.end(), p.address) != epoch_sent_.end();
  // A sentence of another epoch: its time is far enough from the cycle's.
  bool new_epoch = !std::isnan(p.utc) && !std::isnan(cycle_.utc) &&
                   std::fabs(UtcStep(cycle_.utc, p.utc)) >= kNewEpochShare * Period(leader_steps_);
  if (any_sentence_ && ((leads && cycle_led_) || repeated || new_epoch)) CloseCycle();
  any_sentence_ = true;
  if (leads) {
    if (!cycle_led_ && !std::isnan(p.utc) && !std::isnan(last_leader_utc_)) {
      double step = UtcStep(last_leader_utc_, p.utc);
      if (step > 0 && step <= kMaxClockSlipS) {
        leader_steps_.push_back(step);
        if (leader_steps_.size() > kPeriodSteps) leader_steps_.erase(leader_steps_.begin());
      }
    }
    if (!std::isnan(p.utc)) last_leader_utc_ = p.utc;
    cycle_led_ = true;
  }
  if (epoch) epoch_sent_.push_back(Keep(p.address));
  int time_rank = rank == kFixLeader ? kFixTime : kOtherTime;
  if (!std::isnan(p.utc) && time_rank > utc_rank_) {
    cycle_.utc = p.utc;
    utc_rank_ = time_rank;
  }
}

void Builder::AddSatellites(std::string_view s, const Parsed& p) {
  LONG prn[kGroupsPerGsv], snr[kGroupsPerGsv];
  std::fill(prn, prn + kGroupsPerGsv, kUnset);
  std::fill(snr, snr + kGroupsPerGsv, kUnset);
  DecodeSatelliteGroups(s.data(), static_cast<LONG>(s.size()), prn, snr);
  std::string_view talker = Keep(p.address).substr(0, 2);
  auto it = std::find_if(sequences_.begin(), sequences_.end(),
                         [&](const Sequence& q) { return q.talker == talker && q.signal == p.signal; });
  if (it == sequences_.end()) {
    Sequence added;
    added.talker = talker;
    added.signal = p.signal;
    added.system = SystemOf(p.talker, kNone, 0);
    sequences_.push_back(std::move(added));
    it = sequences_.end() - 1;
  }
  Sequence& seq = *it;
  // A message that does not continue the sequence ends the one before it.
  if (seq.open && (p.message != seq.next || CycleIndex() > seq.last_cycle + kMaxSequenceCycles)) Commit(&seq);
  seq.open = true;
  seq.last_cycle = CycleIndex();
  seq.next = p.message + 1;
  if (p.in_view != kNone) seq.said = p.in_view;
  for (int j = 0; j < kGroupsPerGsv; ++j) {
    if (prn[j] == kUnset || prn[j] <= 0 || prn[j] > 0xffff) continue;
    int system = SystemOf(p.talker, kNone, static_cast<int>(prn[j]));
    int16_t value = snr[j] == kUnset ? -1 : static_cast<int16_t>(std::clamp<LONG>(snr[j], -1, 99));
    seq.sightings.push_back({SatelliteKey(system, p.talker, static_cast<int>(prn[j])), talker, system,
                             static_cast<int>(prn[j]), value, static_cast<int16_t>(p.elevation[j])});
  }
  if (p.messages == kNone || p.message == kNone || p.message >= p.messages) Commit(&seq);
}

void Builder::Add(std::string_view s) {
  Parsed p = ParseSentence(s);
  auto count = std::find_if(addresses_.begin(), addresses_.end(), [&](const auto& a) { return a.first == p.address; });
  if (count == addresses_.end()) {
    kept_.emplace_back(p.address);
    addresses_.emplace_back(kept_.back(), 0);
    count = addresses_.end() - 1;
  }
  ++count->second;
  switch (p.source) {
    case Source::kProprietary:
      ++r_.proprietary;
      for (std::string_view v : kVersionSentences)
        if (p.address == v) Identity(s.substr(1, s.rfind('*') - 1));
      return;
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
  if (!std::isnan(p.latitude)) cycle_.latitude = p.latitude, cycle_.longitude = p.longitude;
  const char* text = s.data();
  LONG length = static_cast<LONG>(s.size());
  switch (p.kind) {
    case Kind::kRmc: {
      float speed = kNoValue, heading = kNoValue;
      DecodeMinimumSentence(text, length, &speed, &heading);
      cycle_.rmc_status = p.status;
      cycle_.rmc_mode = p.mode_indicator.empty() ? 0 : p.mode_indicator[0];
      if (!std::isnan(speed)) cycle_.speed = speed;
      if (!std::isnan(heading)) cycle_.heading = heading;
      break;
    }
    case Kind::kGga:
      cycle_.gga_quality = p.quality;
      gga_used_ = p.used;
      if (!std::isnan(p.hdop)) gga_hdop_ = p.hdop;
      break;
    case Kind::kGsa: {
      gsa_seen_ = true;
      cycle_.gsa_mode = std::max(cycle_.gsa_mode, p.mode);
      if (!std::isnan(p.pdop)) cycle_.pdop = p.pdop;
      if (!std::isnan(p.hdop)) other_hdop_ = p.hdop;
      for (int i = 0; i < p.gsa_count; ++i) {
        int system = SystemOf(p.talker, p.system, p.gsa_prn[i]);
        uint64_t key = SatelliteKey(system, p.talker, p.gsa_prn[i]);
        used_.push_back(key);
        used_by_system_[system].push_back(key);
      }
      break;
    }
    case Kind::kGsv:
      AddSatellites(s, p);
      break;
    case Kind::kSensor:
      DecodeSensorSentence(text, length, &cycle_.sensor);
      cycle_.voltage = SensorVoltage(cycle_.sensor);
      ++cycle_.sensor_sentences;
      break;
    case Kind::kTime:
      if (p.type == "GNS") {
        cycle_.gns_fix = ModeFix(p.mode_indicator);
        if (!std::isnan(p.hdop)) other_hdop_ = p.hdop;
      } else if (p.type == "GLL" && p.status) {
        bool mode_fix = p.mode_indicator.empty() || FixMode(p.mode_indicator[0]);
        cycle_.gll_fix = p.status == 'A' && mode_fix ? 1 : 0;
      }
      break;
    case Kind::kOther:
      if (p.type == "TXT") Identity(p.text);
      break;
  }
}

Recording Builder::Finish(const ScanCounts& scan) {
  // A sequence still open when the log ends belongs to its last cycle.
  for (Sequence& s : sequences_) Commit(&s);
  if (any_sentence_) CloseCycle();
  FinishSkies(CycleIndex());
  r_.scan = scan;
  auto set_t = [&](size_t c, double t) { r_.cycles.update(c, [t](Cycle& cycle) { cycle.t = t; }); };
  CycleTimes(r_.cycles.size(), [&](size_t c) { return r_.cycles[c].utc; }, set_t, &r_.time);
  std::sort(r_.tracks.begin(), r_.tracks.end(), [](const Track& a, const Track& b) {
    return a.talker != b.talker ? a.talker < b.talker : a.prn < b.prn;
  });
  for (const auto& a : addresses_) r_.addresses.push_back({std::string(a.first), a.second});
  std::stable_sort(r_.addresses.begin(), r_.addresses.end(),
                   [](const AddressCount& a, const AddressCount& b) { return a.count > b.count; });
  return std::move(r_);
}

}  // namespace

const char* SystemName(int system) {
  static constexpr const char* kNames[kSystems] = {"other", "GPS", "GLONASS", "Galileo", "BeiDou", "QZSS", "NavIC"};
  return system >= 0 && system < kSystems ? kNames[system] : kNames[kOtherSystem];
}

int SystemOf(std::string_view talker, int system_id, int prn) {
  if (system_id >= kGps && system_id < kSystems) return system_id;
  for (const Talker& t : kTalkerSystems)
    if (t.talker == talker) return t.system;
  for (const PrnRange& range : kPrnRanges)
    if (prn >= range.first && prn <= range.last) return range.system;
  return kOtherSystem;
}

const char* FixTypeName(FixType type) {
  switch (type) {
    case FixType::kNotSaid: return "not said";
    case FixType::kNone: return "none";
    case FixType::kFix: return "fix";
    case FixType::k2D: return "2D";
    case FixType::k3D: return "3D";
    case FixType::kDgps: return "DGPS";
    case FixType::kRtk: return "RTK";
  }
  return "";
}

int Cycle::RmcFix() const {
  if (!rmc_status) return -1;
  return rmc_status == 'A' && (!rmc_mode || FixMode(rmc_mode)) ? 1 : 0;
}

int Cycle::GgaFix() const {
  constexpr int kEstimated = 6, kSimulated = 8;
  if (gga_quality < 0) return -1;
  return gga_quality > 0 && gga_quality != kEstimated && gga_quality != kSimulated ? 1 : 0;
}

int Cycle::Fix() const {
  for (int fix : {RmcFix(), GgaFix(), static_cast<int>(gns_fix), static_cast<int>(gll_fix)})
    if (fix >= 0) return fix;
  return -1;
}

FixType Cycle::Type() const {
  constexpr int kDifferential = 2, kRtkFixed = 4, kRtkFloat = 5;
  int fix = Fix();
  if (fix < 0) return FixType::kNotSaid;
  if (fix == 0) return FixType::kNone;
  if (gga_quality == kRtkFixed || gga_quality == kRtkFloat || rmc_mode == 'R' || rmc_mode == 'F') return FixType::kRtk;
  if (gga_quality == kDifferential || rmc_mode == 'D') return FixType::kDgps;
  if (gsa_mode == 3) return FixType::k3D;
  if (gsa_mode == 2) return FixType::k2D;
  return FixType::kFix;
}

Recording ReadRecording(std::string_view data, std::shared_ptr<Spill> spill) {
  Builder builder(std::move(spill));
  ScanCounts scan;
  ScanLog(data, &scan, [&](std::string_view sentence) { builder.Add(sentence); });
  return builder.Finish(scan);
}

struct RecordingReader::State {
  explicit State(std::shared_ptr<Spill> spill) : builder(std::move(spill)) {}
  Builder builder;
  ScanCounts scan;
  std::string line;  // the unfinished last line
};

RecordingReader::RecordingReader(std::shared_ptr<Spill> spill) : state_(std::make_unique<State>(std::move(spill))) {}
RecordingReader::~RecordingReader() = default;

void RecordingReader::Feed(std::string_view bytes) {
  State& s = *state_;
  auto add = [&](std::string_view sentence) { s.builder.Add(sentence); };
  size_t last = bytes.rfind('\n');
  if (last == std::string_view::npos) {
    s.line.append(bytes);
    return;
  }
  if (!s.line.empty()) {
    size_t first = bytes.find('\n');
    s.line.append(bytes.substr(0, first + 1));
    ScanLog(s.line, &s.scan, add);
    s.line.clear();
    bytes.remove_prefix(first + 1);
    last -= first + 1;
  }
  if (last != std::string_view::npos && !bytes.empty()) ScanLog(bytes.substr(0, last + 1), &s.scan, add);
  s.line.assign(bytes.substr(last + 1));
}

Recording RecordingReader::Finish() {
  State& s = *state_;
  ScanLog(s.line, &s.scan, [&](std::string_view sentence) { s.builder.Add(sentence); });
  s.line.clear();
  return s.builder.Finish(s.scan);
}

}  // namespace gpsreport
