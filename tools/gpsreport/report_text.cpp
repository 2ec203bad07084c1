/*
 * Writes the figures and verdicts of one recording, either as lines of text (PrintText) or as one
 * JSON object (WriteJson). Small helpers turn missing values into "none" in the text and null in
 * the JSON. WriteJson builds the summary as a json value in memory, then sends it, the series per
 * cycle and the SNR per satellite through one JsonStream, which places the commas. The series
 * arrays all share the cycle index, so a null there holds the place of a missing value.
 */
#include "report_text.h"

#include <cmath>

#include "number_text.h"

namespace gpsreport {
namespace {

using nlohmann::json;

// An empty optional becomes null, so the key stays in the object and a reader can tell "not
// measured" from 0.
template <typename T>
json OrNull(const std::optional<T>& v) {
  return v ? json(*v) : json(nullptr);
}

// JSON has no NaN, which is how a cycle marks a number it lacks.
json Number(double v) { return std::isnan(v) ? json(nullptr) : json(v); }
// A negative count means not known; 0 is a real count and stays 0.
json Count(int v) { return v < 0 ? json(nullptr) : json(v); }

std::string Seconds(const std::optional<double>& v) {
  if (!v) return "none";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", *v);
  return text;
}

std::string Number1(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

// The doubled percent sign in the format prints one: 97.25 becomes a figure with one decimal, a
// space and the sign.
std::string Pct(const std::optional<double>& v) {
  if (!v) return "none";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %%", *v);
  return text;
}

// The UTC time of the first cycle that carries one.
double FirstUtc(const Recording& r) {
  for (const Cycle& c : r.cycles)
    if (!std::isnan(c.utc)) return c.utc;
  return NAN;
}

// Takes seconds since midnight. For 45296.5, s is 45296: the hours are 45296 / 3600 = 12, the
// minutes 754 % 60 = 34, and the seconds 45296.5 - 754 * 60 = 56.5, giving 12:34:56.50. The
// seconds come from the double, not from s, to keep their fraction; width 5 pads 5.25 to 05.25.
std::string Utc(double utc) {
  if (std::isnan(utc)) return "none";
  char text[32];
  int s = static_cast<int>(utc);
  std::snprintf(text, sizeof text, "%02d:%02d:%05.2f", s / 3600, s / 60 % 60, utc - s / 60 * 60);
  return text;
}

json SentencesJson(const Recording& r) {
  const ScanCounts& s = r.scan;
  // Starts as an object so that a log without addresses gives {} and not null. An address listed
  // twice would keep its last count.
  json by_address = json::object();
  for (const AddressCount& a : r.addresses) by_address[a.address] = a.count;
  return {{"bytes", s.bytes},
          {"lines", s.lines},
          {"blank_lines", s.blank_lines},
          {"comment_lines", s.comment_lines},
          {"junk_lines", s.junk_lines},
          {"junk_bytes", s.junk_bytes},
          {"sentences", s.sentences},
          {"good", s.good},
          {"bad_checksum", s.bad_checksum},
          {"cut", s.cut},
          {"doubled_dollar", s.doubled_dollar},
          {"over_length", s.over_length},
          {"receiver", r.receiver},
          {"sensor", r.sensor},
          {"sensor_other", r.sensor_other},
          {"proprietary", r.proprietary},
          {"unknown_talker", r.unknown_talker},
          {"by_address", by_address}};
}

json FixTypesJson(const Figures& f) {
  json types = json::object();
  for (const auto& [name, cycles] : f.fix_types) types[name] = cycles;
  return types;
}

// Without a position the whole entry is null. In the braces below, a list made up of pairs that
// start with a string becomes an object, while {lat, lon} holds plain numbers and becomes an array
// of two, latitude first.
json PositionJson(const Figures& f) {
  if (!f.position) return nullptr;
  const PositionFigures& p = *f.position;
  return {{"fixes", p.fixes},
          {"first", {p.first_lat, p.first_lon}},
          {"last", {p.last_lat, p.last_lon}},
          {"spread_m", p.spread_m}};
}

json SystemsJson(const Figures& f) {
  json systems = json::object();
  for (const SystemFigures& s : f.systems) systems[s.name] = {{"max_in_view", s.max_in_view}, {"max_in_use", s.max_in_use}};
  return systems;
}

// Writes JSON as it goes, so a long recording's series never stand in memory as text.
class JsonStream {
 public:
  // The caller must pair Open with Close and put a Key before each value inside an object; nothing
  // here checks it. Open('{'), Key("a"), Value(1), Key("b"), Value(2), Close('}') writes
  // {"a":1,"b":2}.
  explicit JsonStream(std::FILE* out) : out_(out) {}
  // The key is written as it stands, without escaping, so it must hold no quote, backslash or
  // control character. Setting fresh_ afterwards keeps a comma from landing between the colon and
  // the value.
  void Key(const char* key) {
    Separate();
    std::fprintf(out_, "\"%s\":", key);
    fresh_ = true;
  }
  void Value(const json& v) {
    Separate();
    std::string text = v.dump();
    std::fwrite(text.data(), 1, text.size(), out_);
  }
  void Open(char bracket) {
    Separate();
    std::fputc(bracket, out_);
    fresh_ = true;
  }
  // No comma goes before a closing bracket, so an empty list comes out as []. Whatever encloses
  // the closed list or object now holds at least one item, hence fresh_ turns false; that is why
  // one flag is enough at any depth.
  void Close(char bracket) {
    std::fputc(bracket, out_);
    fresh_ = false;
  }
  // A line break is only white space in JSON and leaves fresh_ alone, so the next comma starts the
  // new line.
  void Line() { std::fputc('\n', out_); }

 private:
  void Separate() {
    if (!fresh_) std::fputc(',', out_);
    fresh_ = false;
  }
  std::FILE* out_;
  // True when the next item needs no comma before it: at the very start, after an opening bracket
  // and after a key.
  bool fresh_ = true;
};

// One series: a value per cycle.
template <typename Value>
void Series(JsonStream& js, const char* key, const Recording& r, Value value) {
  js.Key(key);
  js.Open('[');
  // value is called with the cycle's index and must return something for each cycle, null
  // included; skipping one would shift the rest of this array against "t".
  for (size_t i = 0; i < r.cycles.size(); ++i) js.Value(value(i));
  js.Close(']');
}

void WriteSeries(JsonStream& js, const Recording& r, const Figures& f) {
  // Returns a copy of the cycle, so no reference into the store is held while other cycles are
  // read.
  auto c = [&](size_t i) { return r.cycles[i]; };
  // A cycle without a sensor sentence gives null, whatever its sensor fields hold, so that their
  // contents are not taken for readings. The value is fetched before the test is made.
  auto sensor = [&](size_t i, json v) { return c(i).sensor_sentences > 0 ? v : json(nullptr); };
  js.Key("series");
  js.Open('{');
  Series(js, "t", r, [&](size_t i) { return json(c(i).t); });
  Series(js, "fix", r, [&](size_t i) { return Count(c(i).Fix()); });
  Series(js, "fix_type", r, [&](size_t i) {
    return c(i).Type() == FixType::kNotSaid ? json(nullptr) : json(FixTypeName(c(i).Type()));
  });
  Series(js, "in_view", r, [&](size_t i) { return Count(c(i).in_view); });
  Series(js, "in_use", r, [&](size_t i) { return Count(c(i).in_use); });
  // f.strong must have an entry for each cycle of this recording, so f has to come from the same
  // r.
  Series(js, "strong", r, [&](size_t i) { return Count(f.strong[i]); });
  Series(js, "hdop", r, [&](size_t i) { return Number(c(i).hdop); });
  Series(js, "pdop", r, [&](size_t i) { return Number(c(i).pdop); });
  Series(js, "latitude", r, [&](size_t i) { return Number(c(i).latitude); });
  Series(js, "longitude", r, [&](size_t i) { return Number(c(i).longitude); });
  Series(js, "speed_knots", r, [&](size_t i) { return Number(c(i).speed); });
  Series(js, "heading_deg", r, [&](size_t i) { return Number(c(i).heading); });
  Series(js, "counts", r, [&](size_t i) { return sensor(i, c(i).sensor.counts); });
  Series(js, "samples", r, [&](size_t i) { return sensor(i, c(i).sensor.samples); });
  Series(js, "voltage", r, [&](size_t i) { return sensor(i, c(i).voltage); });
  Series(js, "odometer", r, [&](size_t i) { return sensor(i, c(i).sensor.odometer); });
  js.Close('}');
}

void WriteSnr(JsonStream& js, const Recording& r) {
  // The cycles' times on their own: each track reads them, and a time is 8 bytes of a cycle's 144.
  SpillStore<double> times(r.cycles.spill());
  // Pushed in cycle order, so a cycle's number is also the index of its time: a point with cycle 7
  // reads times[7].
  for (const Cycle& c : r.cycles) times.push_back(c.t);
  js.Key("snr");
  js.Open('{');
  for (const Track& track : r.tracks) {
    js.Key(track.id.c_str());
    js.Open('{');
    js.Key("t");
    js.Open('[');
    // A track has entries only for its own points, not for each cycle, so it carries its own
    // times. The three arrays run in parallel: entry k of each belongs to point k. The stream
    // can't go back, so each array takes its own pass over the points.
    for (const SnrPoint& p : track.points) js.Value(times[p.cycle]);
    js.Close(']');
    js.Key("snr");
    js.Open('[');
    for (const SnrPoint& p : track.points) js.Value(p.snr);
    js.Close(']');
    js.Key("elevation");
    js.Open('[');
    for (const SnrPoint& p : track.points) js.Value(Count(p.elevation));
    js.Close(']');
    js.Close('}');
  }
  js.Close('}');
}

// The fix types, dilutions, position, systems and the receiver's own words, where the log has them.
void PrintFixAndPosition(std::FILE* out, const Recording& r, const Figures& f) {
  std::string types;
  for (const auto& [name, cycles] : f.fix_types) types += (types.empty() ? "" : ", ") + name + " " + std::to_string(cycles);
  // One known figure is enough to print the line; the others then read "not said" or "none".
  if (!types.empty() || f.hdop_median || f.pdop_median)
    std::fprintf(out, "fix type: %s; median HDOP %s, PDOP %s\n", types.empty() ? "not said" : types.c_str(),
                 f.hdop_median ? Fixed(*f.hdop_median, 2).c_str() : "none",
                 f.pdop_median ? Fixed(*f.pdop_median, 2).c_str() : "none");
  if (f.position) {
    const PositionFigures& p = *f.position;
    std::fprintf(out, "position: first %s %s, last %s %s, within %s m of the median (%d fixes)\n",
                 Fixed(p.first_lat, 6).c_str(), Fixed(p.first_lon, 6).c_str(), Fixed(p.last_lat, 6).c_str(),
                 Fixed(p.last_lon, 6).c_str(), Fixed(p.spread_m, 1).c_str(), p.fixes);
  }
  if (!f.systems.empty()) {
    std::string systems;
    for (const SystemFigures& s : f.systems)
      systems += (systems.empty() ? "" : ", ") + s.name + " " + std::to_string(s.max_in_view) + " in view " +
                 std::to_string(s.max_in_use) + " in use";
    std::fprintf(out, "systems (most in a cycle): %s\n", systems.c_str());
  }
  if (!r.identity.empty()) {
    std::string identity;
    for (const std::string& s : r.identity) identity += (identity.empty() ? "" : "; ") + s;
    std::fprintf(out, "receiver: %s\n", identity.c_str());
  }
}

}  // namespace

void PrintText(std::FILE* out, const std::string& log, const Recording& r, const Figures& f,
               const std::vector<Verdict>& verdicts) {
  const ScanCounts& s = r.scan;
  // The strings made by Utc and the like are temporaries; they live until the whole fprintf call
  // ends, so their c_str() may be passed directly but not kept.
  std::fprintf(out, "%s: %d cycles over %.1f s, %.2f s apart (%d with a UTC time, the first %s; %d clock jumps)\n",
               log.c_str(), f.cycles, f.duration_s, r.time.period_s, r.time.timed_cycles, Utc(FirstUtc(r)).c_str(),
               r.time.clock_jumps);
  std::fprintf(out,
               "sentences: %llu good, %llu bad checksum, %llu cut, %llu unknown talker, %llu proprietary, "
               "%llu over 82 characters; %llu junk lines, %llu junk bytes\n",
               static_cast<unsigned long long>(s.good), static_cast<unsigned long long>(s.bad_checksum),
               static_cast<unsigned long long>(s.cut), static_cast<unsigned long long>(r.unknown_talker),
               static_cast<unsigned long long>(r.proprietary), static_cast<unsigned long long>(s.over_length),
               static_cast<unsigned long long>(s.junk_lines), static_cast<unsigned long long>(s.junk_bytes));
  // The count of fixes is set against the cycles that reported a fix status, which can be fewer
  // than the cycles in the first line.
  std::fprintf(out, "first fix: RMC %s, GGA %s; fix in %d of %d cycles (%s), %s from the first fix on, lost %d times\n",
               Seconds(f.first_rmc_fix_s).c_str(), Seconds(f.first_gga_fix_s).c_str(), f.fix_cycles, f.fix_reported,
               Pct(f.availability_pct).c_str(), Pct(f.availability_after_fix_pct).c_str(), f.fix_losses);
  // A maximum that is not known is negative and prints as 0 here, whereas the JSON gives null for
  // it.
  std::fprintf(out, "satellites: up to %d in view, %d in use, %d tracked; strong in the median cycle: %s\n",
               std::max(f.max_in_view, 0), std::max(f.max_in_use, 0), static_cast<int>(f.tracks.size()),
               f.strong_median ? Number1(*f.strong_median).c_str() : "none");
  PrintFixAndPosition(out, r, f);
  if (f.max_speed_knots) std::fprintf(out, "speed: up to %.1f knots\n", *f.max_speed_knots);
  // The minima, maxima and odometer values are read without a test, so ComputeFigures must set all
  // of them whenever sensor_records is not 0.
  if (f.sensor_records)
    std::fprintf(out, "sensor: %d records in %s of the cycles; counts %ld..%ld, samples %ld..%ld, voltage %s..%s V, "
                 "odometer %ld..%ld\n",
                 f.sensor_records, Pct(f.sensor_coverage_pct).c_str(), *f.counts_min, *f.counts_max, *f.samples_min,
                 *f.samples_max, Fixed(*f.voltage_min, 2).c_str(), Fixed(*f.voltage_max, 2).c_str(), *f.odometer_first,
                 *f.odometer_last);
  else
    std::fprintf(out, "sensor: no sensor record\n");
  // Skipped checks count in neither number: of six verdicts with one skipped and two failed, the
  // last line says 2 of 5. The exit status and the JSON result come from AllPass instead, so a
  // change to how skips count has to be made in both places.
  int failed = 0, ran = 0;
  for (const Verdict& v : verdicts) {
    if (v.skipped) {
      std::fprintf(out, "SKIP  %-42s\n", v.title.c_str());
      continue;
    }
    ++ran;
    failed += !v.pass;
    // The widths are minimums that line up the columns; a longer title pushes the rest to the
    // right and is not cut.
    std::fprintf(out, "%s  %-42s %-24s limit %s\n", v.pass ? "PASS" : "FAIL", v.title.c_str(), v.measured.c_str(),
                 v.limit.c_str());
  }
  if (failed) std::fprintf(out, "result: FAIL (%d of %d checks failed)\n", failed, ran);
  else std::fprintf(out, "result: PASS (%d checks)\n", ran);
}

void WriteJson(std::FILE* out, const std::string& log, const Recording& r, const Figures& f,
               const std::vector<Verdict>& verdicts) {
  // An array from the start, so a log without satellites gives [] and not null.
  json tracks = json::array();
  for (const TrackFigures& t : f.tracks)
    tracks.push_back({{"id", t.id}, {"cycles", t.cycles}, {"max_snr", t.max_snr}, {"median_snr", t.median_snr},
                      {"high_median_snr", OrNull(t.high_median_snr)}});
  json checks = json::array();
  for (const Verdict& v : verdicts)
    checks.push_back({{"check", v.name},
                      {"group", v.group},
                      {"title", v.title},
                      {"value", OrNull(v.value)},
                      {"measured", v.measured},
                      {"limit", v.limit},
                      {"result", v.skipped ? "SKIP" : v.pass ? "PASS" : "FAIL"}});
  // nlohmann::json keeps its keys sorted, so the entries come out in alphabetical order, "fix"
  // first, and not in the order written here. The double braces around a single pair, as in
  // "receiver", make it an object; with one brace it would be an array of two.
  json head = {
      {"log", log},
      {"sentences", SentencesJson(r)},
      {"time",
       {{"cycles", f.cycles},
        {"duration_s", f.duration_s},
        {"period_s", r.time.period_s},
        {"timed_cycles", r.time.timed_cycles},
        {"clock_jumps", r.time.clock_jumps},
        {"first_utc", Number(FirstUtc(r))}}},
      {"fix",
       {{"first_rmc_s", OrNull(f.first_rmc_fix_s)},
        {"first_gga_s", OrNull(f.first_gga_fix_s)},
        {"reported_cycles", f.fix_reported},
        {"fix_cycles", f.fix_cycles},
        {"availability_pct", OrNull(f.availability_pct)},
        {"availability_after_fix_pct", OrNull(f.availability_after_fix_pct)},
        {"losses", f.fix_losses},
        {"types", FixTypesJson(f)},
        {"hdop_median", OrNull(f.hdop_median)},
        {"pdop_median", OrNull(f.pdop_median)}}},
      {"position", PositionJson(f)},
      {"receiver", {{"identity", r.identity}}},
      {"satellites",
       {{"max_in_view", Count(f.max_in_view)},
        {"max_in_use", Count(f.max_in_use)},
        {"max_strong", Count(f.max_strong)},
        {"strong_median", OrNull(f.strong_median)},
        {"weakest_high", f.weakest_high ? json(f.weakest_high->id) : json(nullptr)},
        {"systems", SystemsJson(f)},
        {"tracks", tracks}}},
      {"motion", {{"max_speed_knots", OrNull(f.max_speed_knots)}}},
      {"sensor",
       {{"records", f.sensor_records},
        {"coverage_pct", OrNull(f.sensor_coverage_pct)},
        {"voltage_min", OrNull(f.voltage_min)},
        {"voltage_max", OrNull(f.voltage_max)},
        {"counts_min", OrNull(f.counts_min)},
        {"counts_max", OrNull(f.counts_max)},
        {"samples_min", OrNull(f.samples_min)},
        {"samples_max", OrNull(f.samples_max)},
        {"odometer_first", OrNull(f.odometer_first)},
        {"odometer_last", OrNull(f.odometer_last)}}},
  };
  JsonStream js(out);
  js.Open('{');
  // Each summary entry goes through the stream on its own, which puts it on its own line and lets
  // the series follow as further keys of the same object.
  for (const auto& [key, value] : head.items()) {
    js.Key(key.c_str());
    js.Value(value);
    js.Line();
  }
  WriteSeries(js, r, f);
  js.Line();
  WriteSnr(js, r);
  js.Line();
  js.Key("verdicts");
  js.Value(checks);
  js.Key("result");
  // The same AllPass gives Run its exit status, so the two agree unless Run then finds that the
  // spill could not be read back.
  js.Value(AllPass(verdicts) ? "PASS" : "FAIL");
  js.Close('}');
  js.Line();
}

}  // namespace gpsreport
