/*
 * Turns one checked sentence into a Parsed by table lookup. ParseSentence cuts the sentence into
 * fields, sorts it by its address and, for a known talker, finds the row of kRules for its type;
 * Apply then carries out that row's rules with the field parsers further down. An absent or
 * unreadable number becomes kNone or NaN rather than an error, so callers test the values. The
 * text members of the result are views into the caller's sentence, which must outlive them.
 */
#include "sentence_table.h"

#include <charconv>
#include <cstdlib>
#include <string>

#include "sentence_decoder.h"

namespace gpsreport {
namespace {

// Counts the address; fields past the 64th are dropped.
constexpr int kMaxFields = 64;

// The talkers of satellite receivers.
constexpr std::string_view kTalkers[] = {"GP", "GL", "GA", "GB", "BD", "GQ", "QZ", "GI", "GN"};

// For kPosition, kElevations, kPrnList and kSignal the rule's field number is only where reading
// starts.
enum class Read : uint8_t {
  kUtc, kStatus, kModeIndicator, kInt, kHdop, kPdop, kPosition, kElevations, kPrnList, kSignal, kText
};

struct FieldRule {
  int field;
  Read read;
  // Apply writes through this, so each kInt rule must set it.
  int Parsed::*target = nullptr;  // for kInt
};

constexpr int kMaxRules = 8;

struct SentenceRule {
  std::string_view type;
  Kind kind;
  FieldRule fields[kMaxRules];
  // Must match the rules written in the row: the unused entries are zeroed, which reads as kUtc of
  // field 0 and would wipe a time already parsed.
  int count;
};

// The first field of a position: latitude, its hemisphere, longitude, its hemisphere.
constexpr SentenceRule kRules[] = {
    {"RMC", Kind::kRmc,
     {{1, Read::kUtc}, {2, Read::kStatus}, {3, Read::kPosition}, {12, Read::kModeIndicator}}, 4},
    {"GGA", Kind::kGga,
     {{1, Read::kUtc}, {2, Read::kPosition}, {6, Read::kInt, &Parsed::quality}, {7, Read::kInt, &Parsed::used},
      {8, Read::kHdop}},
     5},
    {"GSA", Kind::kGsa,
     {{2, Read::kInt, &Parsed::mode}, {3, Read::kPrnList}, {15, Read::kPdop}, {16, Read::kHdop},
      {18, Read::kInt, &Parsed::system}},
     5},
    {"GSV", Kind::kGsv,
     {{1, Read::kInt, &Parsed::messages}, {2, Read::kInt, &Parsed::message}, {3, Read::kInt, &Parsed::in_view},
      {5, Read::kElevations}, {4, Read::kSignal}},
     5},
    {"GNS", Kind::kTime, {{1, Read::kUtc}, {2, Read::kPosition}, {6, Read::kModeIndicator}, {8, Read::kHdop}}, 4},
    {"ZDA", Kind::kTime, {{1, Read::kUtc}}, 1},
    {"GST", Kind::kTime, {{1, Read::kUtc}}, 1},
    {"GBS", Kind::kTime, {{1, Read::kUtc}}, 1},
    {"GLL", Kind::kTime,
     {{5, Read::kUtc}, {1, Read::kPosition}, {6, Read::kStatus}, {7, Read::kModeIndicator}}, 4},
    {"TXT", Kind::kOther, {{4, Read::kText}}, 1},
};

// The fields of one sentence: [0] the address, then one per comma, up to "*".
struct Fields {
  std::string_view at[kMaxFields];
  int count = 0;  // including the address
  // A field the sentence lacks reads as empty, so short sentences need no length checks in Apply.
  std::string_view operator[](int k) const { return k < count ? at[k] : std::string_view(); }
};

// Needs at least the leading "$", since substr(1) throws on an empty view. The first piece is
// stored even when empty, so count ends up at least 1.
void Split(std::string_view sentence, Fields* f) {
  std::string_view body = sentence.substr(1, sentence.rfind('*') - 1);
  while (f->count < kMaxFields) {
    size_t comma = body.find(',');
    f->at[f->count++] = body.substr(0, comma);
    if (comma == std::string_view::npos) break;
    body.remove_prefix(comma + 1);
  }
}

void Apply(const FieldRule& rule, const Fields& f, Parsed* p) {
  switch (rule.read) {
    case Read::kUtc:
      p->utc = ParseUtc(f[rule.field]);
      break;
    case Read::kStatus:
      p->status = f[rule.field].empty() ? 0 : f[rule.field][0];
      break;
    case Read::kModeIndicator:
      p->mode_indicator = f[rule.field];
      break;
    case Read::kInt:
      p->*rule.target = ParseInt(f[rule.field]);
      break;
    case Read::kHdop:
      p->hdop = static_cast<float>(ParseNumber(f[rule.field]));
      break;
    case Read::kPdop:
      p->pdop = static_cast<float>(ParseNumber(f[rule.field]));
      break;
    case Read::kPosition:
      p->latitude = ParseCoordinate(f[rule.field], f[rule.field + 1]);
      p->longitude = ParseCoordinate(f[rule.field + 2], f[rule.field + 3]);
      // ParseCoordinate takes any of the four letters, so a latitude marked "E" would get through
      // it; this ties each value to its own axis, and one bad half voids both.
      if (std::isnan(p->latitude) || std::isnan(p->longitude) || f[rule.field + 1].find_first_of("NS") != 0 ||
          f[rule.field + 3].find_first_of("EW") != 0)
        p->latitude = p->longitude = NAN;
      break;
    // With three groups and a signal id, count is 17 and (17 - 4) % 4 is 1, so field 16 is the id;
    // without the id count is 16 and signal stays kNone.
    case Read::kSignal:
      // Groups of four fields follow field 3; one field more is the signal id.
      if (f.count > rule.field && (f.count - rule.field) % 4 == 1) p->signal = ParseInt(f[f.count - 1]);
      break;
    case Read::kText:
      // "$GPTXT,01,01,02,text"; some receivers send the text alone.
      p->text = f.count > rule.field ? f[rule.field] : f[f.count - 1];
      break;
    case Read::kElevations:
      // Fields 5, 9, 13 and 17. After a single group the signal id is field 8, so it is not
      // mistaken for an elevation.
      for (int j = 0; j < kGroupsPerGsv; ++j) p->elevation[j] = ParseInt(f[rule.field + 4 * j]);
      break;
    case Read::kPrnList:
      for (int k = rule.field; k < rule.field + kGsaPrns; ++k) {
        int prn = ParseInt(f[k]);
        // Empty slots are skipped, so the satellites lie packed at the front of gsa_prn.
        if (prn != kNone) p->gsa_prn[p->gsa_count++] = prn;
      }
      break;
  }
}

bool KnownTalker(std::string_view talker) {
  for (std::string_view t : kTalkers)
    if (t == talker) return true;
  return false;
}

}  // namespace

double ParseUtc(std::string_view f) {
  if (f.size() < 6) return kNoTime;
  for (int i = 0; i < 6; ++i)
    if (f[i] < '0' || f[i] > '9') return kNoTime;
  auto two = [&](int at) { return (f[at] - '0') * 10 + (f[at + 1] - '0'); };
  int h = two(0), m = two(2), s = two(4);
  // Second 60 is let through for a leap second, so "235960" gives 86400.
  if (h > 23 || m > 59 || s > 60) return kNoTime;
  double fraction = 0;
  if (f.size() > 6) {
    if (f[6] != '.') return kNoTime;
    double scale = 0.1;
    for (size_t i = 7; i < f.size(); ++i, scale /= 10) {
      if (f[i] < '0' || f[i] > '9') return kNoTime;
      fraction += (f[i] - '0') * scale;
    }
  }
  // "123519.50" gives 43200 + 2100 + 19 + 0.5 = 45319.5.
  return h * 3600.0 + m * 60.0 + s + fraction;
}

int ParseInt(std::string_view f) {
  int value = 0;
  auto [end, error] = std::from_chars(f.data(), f.data() + f.size(), value);
  // from_chars stops at the first character it cannot use; comparing end rejects "12x" and "3.0".
  if (f.empty() || error != std::errc() || end != f.data() + f.size()) return kNone;
  return value;
}

double ParseNumber(std::string_view f) {
  if (f.empty() || f.size() > 32) return NAN;
  // strtod needs a terminated string, which a view does not promise.
  std::string text(f);
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(value)) return NAN;
  for (char c : text)
    if (!(c == '.' || c == '-' || c == '+' || (c >= '0' && c <= '9'))) return NAN;  // no "inf", "0x1p3"
  return value;
}

double ParseCoordinate(std::string_view value, std::string_view hemisphere) {
  constexpr double kMinutesPerDegree = 60;
  double v = ParseNumber(value);
  if (std::isnan(v) || v < 0 || hemisphere.size() != 1) return NAN;
  // "4807.038" with "N" splits into 48 degrees and 7.038 minutes: 48 + 7.038 / 60 = 48.1173.
  double degrees = std::floor(v / 100);
  double minutes = v - degrees * 100;
  if (minutes >= kMinutesPerDegree) return NAN;
  double d = degrees + minutes / kMinutesPerDegree;
  switch (hemisphere[0]) {
    case 'N': return d <= 90 ? d : NAN;
    case 'S': return d <= 90 ? -d : NAN;
    case 'E': return d <= 180 ? d : NAN;
    case 'W': return d <= 180 ? -d : NAN;
    default: return NAN;
  }
}

Parsed ParseSentence(std::string_view sentence) {
  Fields f;
  Split(sentence, &f);
  Parsed p;
  p.address = f[0];
  p.fields = f.count - 1;
  p.field1 = f[1];
  p.type = p.address;
  // Tested before the "P" and talker rules, so a sensor address never reaches them.
  if (p.address.substr(0, sizeof kSensorPrefix - 1) == kSensorPrefix) {
    p.source = Source::kSensor;
    p.kind = Kind::kSensor;
    return p;
  }
  if (!p.address.empty() && p.address[0] == 'P') {
    p.source = Source::kProprietary;
    return p;
  }
  if (p.address.size() != 5 || !KnownTalker(p.address.substr(0, 2))) return p;
  p.source = Source::kReceiver;
  p.talker = p.address.substr(0, 2);
  p.type = p.address.substr(2);
  for (const SentenceRule& rule : kRules) {
    if (rule.type != p.type) continue;
    // A receiver's type without a row keeps kOther, with no field beyond the first read.
    p.kind = rule.kind;
    for (int i = 0; i < rule.count; ++i) Apply(rule.fields[i], f, &p);
    break;
  }
  return p;
}

}  // namespace gpsreport
