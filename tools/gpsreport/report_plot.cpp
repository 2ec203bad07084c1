#include "report_plot.h"

#include <plstream.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/sys/whole_file.h"

#include "exact_median.h"
#include "number_text.h"
#include "plot_file.h"

namespace gpsreport {
namespace {

constexpr const char* kDevice = "pngcairo";

// The file holds a whole PNG: a write cut short (a full disk) leaves one that does not decode.
bool PngDecodes(const std::filesystem::path& file, std::string* why) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  bool ok = png_image_begin_read_from_file(&image, file.c_str()) != 0;
  if (ok) {
    image.format = PNG_FORMAT_GRAY;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
  }
  if (!ok) *why = std::string("the picture was not written whole (") + image.message + ")";
  png_image_free(&image);
  return ok;
}

// Pixels of the page.
constexpr int kTitleRow = 44;
constexpr int kRow = 21;       // a line of the header
constexpr int kLeft = 150;
constexpr int kRight = 60;     // room for the SNR scale
constexpr int kGap = 56;       // between the strips of values (room for the time labels and a title)
constexpr int kSnrStrip = 30;  // one per satellite
constexpr int kSnrGap = 4;
constexpr int kBottom = 92;
constexpr double kSnrTop = 60;
constexpr int kPlotWidth = kPageWidth - kLeft - kRight;
// A line is broken where no value came for this many periods.
constexpr double kMaxGapPeriods = 5;
constexpr double kTextScale = 0.5;
constexpr double kSmallText = 0.42;
// Above this many cycles every strip shows per time bucket the lowest, median and highest
// value, one bucket every two pixels.
constexpr size_t kMaxPoints = 2 * kPlotWidth;
constexpr int kBucketPixels = 2;
// Above this many cycles the satellites' strips show their lines only.
constexpr size_t kMaxDots = 200;
// Heading is plotted where the speed is at least this (knots): standing still it is noise.
constexpr double kMovingKnots = 1.0;

// Colour map 0.
enum Colour { kWhite, kBlack, kGrid, kBlue, kGreen, kOrange, kRed, kGrey, kPurple, kBand, kColours };
constexpr int kPalette[kColours][3] = {{255, 255, 255}, {0, 0, 0},     {200, 200, 200}, {31, 119, 180},
                                       {44, 160, 44},   {255, 127, 14}, {214, 39, 40},  {150, 150, 150},
                                       {148, 103, 189}, {190, 215, 235}};

// Heights of the strips.
constexpr int kFixHeight = 60;
constexpr int kSatellitesHeight = 150;
constexpr int kValueHeight = 110;

bool HasSensor(const Recording& r) { return r.sensor > 0; }

int ValueStrips(const Recording& r) { return 3 + (HasSensor(r) ? 4 : 0); }  // satellites, speed, heading, sensor

// How wide a text is drawn, in PLplot's character heights: a generous estimate, per character
// (cairo's glyphs are wider than PLplot's nominal height says).
double WidthInHeights(const std::string& s) {
  constexpr double kCairoWidth = 1.3;
  double w = 0;
  for (unsigned char c : s) {
    if (std::strchr(" .,:;'|!il()[]", c)) w += 0.38;
    else if (std::strchr("mwMW@%", c)) w += 0.95;
    else if (c >= 'A' && c <= 'Z') w += 0.75;
    else if (c >= 0x80) w += 0.35;  // a byte of a UTF-8 character
    else w += 0.62;
  }
  return w * kCairoWidth;
}

// Draws text in page pixels (from the top left) and keeps the box of every text it drew.
class Canvas {
 public:
  Canvas(plstream* pls, int height, std::vector<TextBox>* boxes) : pls_(pls), height_(height), boxes_(boxes) {
    PLFLT xmin, xmax, ymin, ymax;
    pls_->gspa(xmin, xmax, ymin, ymax);
    px_per_mm_ = kPageWidth / (xmax - xmin);
  }

  // Text whose middle is at height y; just 0 left, 0.5 centred, 1 right of x.
  void Text(double x, double y, double just, const std::string& text, Colour colour, double scale = kTextScale) {
    if (text.empty()) return;
    Whole();
    pls_->schr(0, scale);
    pls_->col0(colour);
    pls_->ptex(x, y, 1, 0, just, text.c_str());
    double h = CharHeight(scale), w = WidthInHeights(text) * h;
    // Capitals and descenders span about 0.9 of the nominal height.
    if (boxes_) boxes_->push_back({x - just * w, y - 0.45 * h, x + (1 - just) * w, y + 0.45 * h, text});
  }
  double Width(const std::string& text, double scale = kTextScale) const {
    return WidthInHeights(text) * CharHeight(scale);
  }
  // The height of a capital, in pixels.
  double CharHeight(double scale) const {
    PLFLT def, ht;
    pls_->gchr(def, ht);
    return def * scale * px_per_mm_;
  }
  int height() const { return height_; }
  plstream* pls() const { return pls_; }

 private:
  void Whole() {
    pls_->vpor(0, 1, 0, 1);
    pls_->wind(0, kPageWidth, height_, 0);
  }
  plstream* pls_;
  int height_;
  double px_per_mm_;
  std::vector<TextBox>* boxes_;
};

// Round steps of 1, 2 and 5 times a power of ten, about `wanted` of them over the range.
double NiceStep(double range, int wanted) {
  double raw = range / std::max(wanted, 1);
  double power = std::pow(10, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (raw <= m * power) return m * power;
  return 10 * power;
}

std::string Number(double v, double step) {
  int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  return Fixed(v, decimals);
}

// The time axis: seconds, minutes or hours by the recording's length; UTC where it has one.
struct TimeAxis {
  double t0 = 0, t1 = 1;
  double unit = 1;  // seconds per label unit
  const char* name = "s";
  double step = 1;  // seconds between ticks
  double utc0 = NAN;  // UTC seconds of the day at t = 0

  TimeAxis(const Recording& r) {
    t0 = r.cycles.empty() ? 0 : r.cycles.front().t;
    t1 = std::max(t0 + 1, r.cycles.empty() ? 1 : r.cycles.back().t);
    double length = t1 - t0;
    constexpr double kMinute = 60, kHour = 3600;
    if (length >= 5 * kHour) unit = kHour, name = "h";
    else if (length >= 10 * kMinute) unit = kMinute, name = "min";
    step = NiceStep(length / unit, 8) * unit;
    for (const Cycle& c : r.cycles)
      if (!std::isnan(c.utc)) {
        utc0 = c.utc - c.t;
        break;
      }
  }
  std::vector<double> Ticks() const {
    std::vector<double> ticks;
    for (double t = std::ceil(t0 / step) * step; t <= t1 + 1e-9; t += step) ticks.push_back(t);
    return ticks;
  }
  std::string Label(double t) const { return Number(t / unit, step / unit); }
  std::string Utc(double t) const {
    if (std::isnan(utc0)) return "";
    double s = std::fmod(utc0 + t, 86400);
    if (s < 0) s += 86400;
    int whole = static_cast<int>(s);
    char text[16];
    if (step < 60) std::snprintf(text, sizeof text, "%02d:%02d:%02d", whole / 3600, whole / 60 % 60, whole % 60);
    else std::snprintf(text, sizeof text, "%02d:%02d", whole / 3600, whole / 60 % 60);
    return text;
  }
};

// The cycles in groups: one per cycle for a short recording, one per time bucket for a long one.
struct Buckets {
  std::vector<std::pair<size_t, size_t>> cycles;  // [first, end) of each
  std::vector<double> from, to;                   // seconds
  bool aggregated = false;
};

Buckets MakeBuckets(const Recording& r, const TimeAxis& axis) {
  Buckets b;
  size_t n = r.cycles.size();
  if (n <= kMaxPoints) {
    for (size_t i = 0; i < n; ++i) {
      b.cycles.push_back({i, i + 1});
      b.from.push_back(r.cycles[i].t);
      b.to.push_back(i + 1 < n ? r.cycles[i + 1].t : r.cycles[i].t + r.time.period_s);
    }
    return b;
  }
  b.aggregated = true;
  int count = kPlotWidth / kBucketPixels;
  double width = (axis.t1 - axis.t0) / count;
  size_t i = 0;
  for (int k = 0; k < count; ++k) {
    double from = axis.t0 + k * width, to = from + width;
    size_t first = i;
    while (i < n && (r.cycles[i].t < to || k == count - 1)) ++i;
    b.cycles.push_back({first, i});
    b.from.push_back(from);
    b.to.push_back(to);
  }
  return b;
}

struct Spread {
  double low, median, high;
};

// The lowest, median and highest of the values; NaN when there are none.
Spread SpreadOf(const std::vector<double>& v) {
  if (v.empty()) return {NAN, NAN, NAN};
  auto [low, high] = std::minmax_element(v.begin(), v.end());
  auto each = [&](auto visit) {
    for (double x : v) visit(x);
  };
  return {*low, ExactMedian(each, v.size()), *high};
}

class Page {
 public:
  Page(Canvas* canvas, const Recording& r) : c_(canvas), pls_(canvas->pls()), r_(r), axis_(r), b_(MakeBuckets(r, axis_)) {}

  // The strip `height` pixels high whose top is at `top`, with y from `y0` to `y1`; its title
  // above it and its y labels at `y_step` (none when 0).
  void Open(int top, int height, double y0, double y1, const std::string& title, double y_step, bool time_labels) {
    top_ = top;
    height_ = height;
    y0_ = y0;
    y1_ = y1;
    Viewport();
    pls_->col0(kGrid);
    for (double t : axis_.Ticks()) pls_->join(t, y0, t, y1);
    if (y_step > 0)
      for (double y = std::ceil(y0 / y_step) * y_step; y <= y1 + 1e-9; y += y_step) pls_->join(axis_.t0, y, axis_.t1, y);
    pls_->col0(kBlack);
    pls_->box("bc", 0, 0, "bc", 0, 0);
    legend_x_ = kLeft;
    if (!title.empty()) Legend(kBlack, title);
    if (y_step > 0)
      for (double y = std::ceil(y0 / y_step) * y_step; y <= y1 + 1e-9; y += y_step)
        c_->Text(kLeft - 8, Y(y), 1, Number(y, y_step), kBlack, kSmallText);
    if (time_labels) TimeLabels(top + height);
  }

  // The time labels under a strip whose bottom is at `bottom`.
  void TimeLabels(int bottom) {
    for (double t : axis_.Ticks()) c_->Text(X(t), bottom + 12, 0.5, axis_.Label(t), kBlack, kSmallText);
  }

  // Text above the strip, after the texts before it.
  void Legend(Colour colour, const std::string& text) {
    constexpr double kLegendGap = 14;
    c_->Text(legend_x_, top_ - 12, 0, text, colour);
    legend_x_ += c_->Width(text) + kLegendGap;
  }

  // A strip's label at its left (the satellites' strips).
  void SideLabel(const std::string& text) { c_->Text(kLeft - 8, top_ + height_ / 2.0, 1, text, kBlack, kSmallText); }
  void RightLabel(double y, const std::string& text) {
    c_->Text(kPageWidth - kRight + 6, Y(y), 0, text, kGrey, kSmallText * 0.85);
  }

  // A line through the values; for a long recording the range of each bucket as a band and
  // its median as the line. Broken where no value came for a while.
  enum Part { kBandAndLine, kBandOnly, kLineOnly };
  void Series(Colour colour, const std::function<double(size_t)>& value, Part part = kBandAndLine) {
    std::vector<PLFLT> x, y, band_x, band_low, band_high;
    double max_gap = std::max(kMaxGapPeriods * r_.time.period_s, b_.aggregated ? 2 * (b_.to[0] - b_.from[0]) : 0);
    auto flush = [&] {
      if (b_.aggregated && band_x.size() > 1 && part != kLineOnly) {
        std::vector<PLFLT> px(band_x), py(band_low);
        for (size_t k = band_x.size(); k-- > 0;) px.push_back(band_x[k]), py.push_back(band_high[k]);
        Viewport();
        pls_->col0(kBand);
        pls_->fill(static_cast<PLINT>(px.size()), px.data(), py.data());
      }
      Viewport();
      pls_->col0(colour);
      if (x.size() == 1 && part != kBandOnly) pls_->poin(1, x.data(), y.data(), 1);
      if (x.size() > 1 && part != kBandOnly) pls_->line(static_cast<PLINT>(x.size()), x.data(), y.data());
      x.clear(), y.clear(), band_x.clear(), band_low.clear(), band_high.clear();
    };
    std::vector<double> values;
    for (size_t k = 0; k < b_.cycles.size(); ++k) {
      values.clear();
      for (size_t i = b_.cycles[k].first; i < b_.cycles[k].second; ++i) {
        double v = value(i);
        if (!std::isnan(v)) values.push_back(v);
      }
      Spread s = SpreadOf(values);
      if (std::isnan(s.median)) continue;
      double at = b_.aggregated ? (b_.from[k] + b_.to[k]) / 2 : b_.from[k];
      if (!x.empty() && at - x.back() > max_gap) flush();
      x.push_back(at);
      y.push_back(s.median);
      band_x.push_back(at);
      band_low.push_back(s.low);
      band_high.push_back(s.high);
    }
    flush();
  }

  void Level(Colour colour, double y) {
    Viewport();
    pls_->col0(colour);
    pls_->lsty(2);
    pls_->join(axis_.t0, y, axis_.t1, y);
    pls_->lsty(1);
  }

  void Mark(Colour colour, double t) {
    Viewport();
    pls_->col0(colour);
    pls_->lsty(3);
    pls_->join(t, y0_, t, y1_);
    pls_->lsty(1);
  }

  void Bar(Colour colour, double from, double to, double y0, double y1) {
    if (to <= from || y1 <= y0) return;
    PLFLT x[4] = {from, to, to, from}, y[4] = {y0, y0, y1, y1};
    Viewport();
    pls_->col0(colour);
    pls_->fill(4, x, y);
  }

  const TimeAxis& axis() const { return axis_; }
  const Buckets& buckets() const { return b_; }
  void Viewport() {
    double x0 = static_cast<double>(kLeft) / kPageWidth, x1 = 1.0 - static_cast<double>(kRight) / kPageWidth;
    double h = c_->height();
    pls_->vpor(x0, x1, 1.0 - (top_ + height_) / h, 1.0 - top_ / h);
    pls_->wind(axis_.t0, axis_.t1, y0_, y1_);
  }

 private:
  double X(double t) const { return kLeft + (t - axis_.t0) / (axis_.t1 - axis_.t0) * kPlotWidth; }
  double Y(double y) const { return top_ + height_ - (y - y0_) / (y1_ - y0_) * height_; }

  Canvas* c_;
  plstream* pls_;
  const Recording& r_;
  TimeAxis axis_;
  Buckets b_;
  int top_ = 0, height_ = 1;
  double y0_ = 0, y1_ = 1;
  double legend_x_ = kLeft;
};

// Lower and upper bound of the values, with a margin; [0, 1] when there are none.
std::pair<double, double> Range(const Recording& r, const std::function<double(size_t)>& value) {
  double lo = INFINITY, hi = -INFINITY;
  for (size_t i = 0; i < r.cycles.size(); ++i) {
    double v = value(i);
    if (std::isnan(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  if (!std::isfinite(lo)) return {0, 1};
  double margin = hi > lo ? (hi - lo) * 0.08 : std::max(1.0, std::fabs(hi) * 0.05);
  return {lo - margin, hi + margin};
}

// PLplot's nominal character height on this page in pixels (pngcairo), for texts laid out
// before the page exists; the layout test checks the result.
constexpr double kNominalCharPx = 36;
constexpr size_t kMaxIdentityLines = 2;

// `items` after `head`, as many to a line as fit the page.
void Wrap(const std::string& head, const std::vector<std::string>& items, const char* separator, size_t max_lines,
          std::vector<std::string>* lines) {
  constexpr double kWidth = kPageWidth - kLeft - 20;
  std::string line = head;
  size_t used = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    std::string next = line + (line == head || line.empty() ? "" : separator) + items[i];
    if (line != head && !line.empty() && WidthInHeights(next) * kSmallText * kNominalCharPx > kWidth) {
      if (++used == max_lines) {
        lines->push_back(line + " ...");
        return;
      }
      lines->push_back(line);
      next = "    " + items[i];
    }
    line = next;
  }
  lines->push_back(line);
}

// The lines of figures under the verdict: fix type, dilution, position, systems, receiver.
std::vector<std::string> Summary(const Recording& r, const Figures& f) {
  std::vector<std::string> lines;
  std::string types;
  for (const auto& [name, cycles] : f.fix_types) types += (types.empty() ? "" : ", ") + name + " " + std::to_string(cycles);
  std::string fix = "fix type (cycles): " + (types.empty() ? std::string("not said") : types);
  if (f.hdop_median) fix += "    median HDOP " + Fixed(*f.hdop_median, 2);
  if (f.pdop_median) fix += ", PDOP " + Fixed(*f.pdop_median, 2);
  lines.push_back(fix);
  if (f.position) {
    const PositionFigures& p = *f.position;
    lines.push_back("position: first " + Fixed(p.first_lat, 6) + ", " + Fixed(p.first_lon, 6) + "   last " +
                    Fixed(p.last_lat, 6) + ", " + Fixed(p.last_lon, 6) + "   within " + Fixed(p.spread_m, 1) +
                    " m of the median");
  } else {
    lines.push_back("position: none (no fix with a position)");
  }
  std::vector<std::string> systems;
  for (const SystemFigures& s : f.systems)
    systems.push_back(s.name + " " + std::to_string(s.max_in_view) + " in view, " + std::to_string(s.max_in_use) +
                      " in use");
  if (systems.empty()) systems.push_back("none");
  Wrap("satellites (most in a cycle): ", systems, ";   ", kMaxIdentityLines, &lines);
  if (!r.identity.empty()) Wrap("receiver: ", r.identity, ";  ", kMaxIdentityLines, &lines);
  return lines;
}

int HeaderHeight(const Recording& r, const Figures& f, size_t verdicts) {
  return kTitleRow + static_cast<int>(verdicts + 1 + Summary(r, f).size()) * kRow + kGap / 2;
}

void DrawHeader(Canvas& c, const std::string& title, const Recording& r, const Figures& f,
                const std::vector<Verdict>& verdicts) {
  bool pass = AllPass(verdicts);
  c.Text(kLeft, 24, 0, title, kBlack, 1.0);
  c.Text(kPageWidth - kRight, 24, 1, pass ? "PASS" : "FAIL", pass ? kGreen : kRed, 1.0);
  // Columns as wide as their longest text.
  double title_x = kLeft + c.Width("FAIL") + 20, measured_x = title_x, limit_x = 0;
  for (const Verdict& v : verdicts) measured_x = std::max(measured_x, title_x + c.Width(v.title) + 24);
  limit_x = measured_x;
  for (const Verdict& v : verdicts) limit_x = std::max(limit_x, measured_x + c.Width(v.measured) + 24);
  double y = kTitleRow + kRow / 2.0;
  for (const Verdict& v : verdicts) {
    Colour colour = v.skipped ? kGrey : v.pass ? kBlack : kRed;
    c.Text(kLeft, y, 0, v.skipped ? "SKIP" : v.pass ? "PASS" : "FAIL", colour);
    c.Text(title_x, y, 0, v.title, colour);
    if (!v.skipped) {
      c.Text(measured_x, y, 0, v.measured, colour);
      c.Text(limit_x, y, 0, "limit " + v.limit, colour);
    }
    y += kRow;
  }
  y += kRow / 2.0;
  for (const std::string& line : Summary(r, f)) {
    c.Text(kLeft, y, 0, line, kBlack, kSmallText);
    y += kRow;
  }
}

void DrawStrips(Canvas& c, Page& page, int top, const Recording& r, const Figures& f, const Thresholds& t) {
  auto cycle = [&](size_t i) { return r.cycles[i]; };
  std::optional<double> fix_at = f.first_rmc_fix_s;
  if (f.first_gga_fix_s && (!fix_at || *f.first_gga_fix_s < *fix_at)) fix_at = f.first_gga_fix_s;
  const Buckets& b = page.buckets();

  // Fix: green for the share of the cycles with one, red for those that say they have none.
  page.Open(top, kFixHeight, 0, 1, "", 0, true);
  for (size_t k = 0; k < b.cycles.size(); ++k) {
    int fixed = 0, said = 0;
    for (size_t i = b.cycles[k].first; i < b.cycles[k].second; ++i) {
      int fix = r.cycles[i].Fix();
      if (fix < 0) continue;
      ++said;
      fixed += fix;
    }
    if (!said) continue;
    double share = static_cast<double>(fixed) / said, to = std::min(b.to[k], page.axis().t1);
    page.Bar(kGreen, b.from[k], to, 0.15, 0.15 + 0.7 * share);
    page.Bar(kRed, b.from[k], to, 0.15 + 0.7 * share, 0.85);
  }
  if (fix_at) page.Mark(kBlack, *fix_at);
  page.Legend(kGreen, "fix");
  page.Legend(kRed, "no fix");
  if (fix_at) page.Legend(kBlack, "first fix at " + Fixed(*fix_at, 0) + " s");
  if (b.aggregated) page.Legend(kGrey, "(the share of the cycles with a fix)");
  top += kFixHeight + kGap;

  // Satellites: room above the most so that no line sits on the frame.
  double most = std::max({f.max_in_view, f.max_in_use, f.max_strong, t.min_strong, 4});
  double y1 = std::ceil((most + 1) * 1.12);
  page.Open(top, kSatellitesHeight, 0, y1, "satellites:", NiceStep(y1, 5), true);
  // The bands of the three first, so that no band hides a line.
  std::pair<Colour, std::function<double(size_t)>> counts[] = {
      {kBlue, [&](size_t i) { return cycle(i).in_view < 0 ? NAN : cycle(i).in_view; }},
      {kGreen, [&](size_t i) { return cycle(i).in_use < 0 ? NAN : cycle(i).in_use; }},
      {kOrange, [&](size_t i) { return f.strong[i] < 0 ? NAN : f.strong[i]; }},
  };
  for (const auto& [colour, value] : counts) page.Series(colour, value, Page::kBandOnly);
  for (const auto& [colour, value] : counts) page.Series(colour, value, Page::kLineOnly);
  page.Level(kRed, t.min_strong);
  if (fix_at) page.Mark(kBlack, *fix_at);
  page.Legend(kBlue, "in view");
  page.Legend(kGreen, "in use");
  page.Legend(kOrange, "strong (>= " + std::to_string(t.levels.strong_snr) + " dB-Hz)");
  page.Legend(kRed, "needed (" + std::to_string(t.min_strong) + ")");
  top += kSatellitesHeight + kGap;

  struct ValueStrip {
    std::string label;
    std::function<double(size_t)> value;
    double low_limit, high_limit;
  };
  std::vector<ValueStrip> strips = {
      {"speed (kn)", [&](size_t i) { return static_cast<double>(cycle(i).speed); }, NAN, NAN},
      {"heading (deg, while moving at " + Fixed(kMovingKnots, 0) + " kn or more)",
       [&](size_t i) { return cycle(i).speed >= kMovingKnots ? static_cast<double>(cycle(i).heading) : NAN; }, NAN,
       NAN},
  };
  if (HasSensor(r)) {
    auto sensor = [&](size_t i, long v) { return cycle(i).sensor_sentences ? static_cast<double>(v) : NAN; };
    strips.push_back({"counts", [&, sensor](size_t i) { return sensor(i, cycle(i).sensor.counts); }, NAN, NAN});
    strips.push_back({"samples", [&, sensor](size_t i) { return sensor(i, cycle(i).sensor.samples); }, NAN, NAN});
    strips.push_back({"voltage (V, limits dashed)",
                      [&](size_t i) { return cycle(i).sensor_sentences ? cycle(i).voltage : NAN; }, t.min_volts,
                      t.max_volts});
    strips.push_back({"odometer", [&, sensor](size_t i) { return sensor(i, cycle(i).sensor.odometer); }, NAN, NAN});
  }
  for (const ValueStrip& s : strips) {
    auto [lo, hi] = Range(r, s.value);
    if (!std::isnan(s.low_limit)) {
      double margin = (s.high_limit - s.low_limit) * 0.1;
      lo = std::min(lo, s.low_limit - margin);
      hi = std::max(hi, s.high_limit + margin);
    }
    page.Open(top, kValueHeight, lo, hi, s.label, NiceStep(hi - lo, 4), true);
    if (!std::isnan(s.low_limit)) {
      page.Level(kRed, s.low_limit);
      page.Level(kRed, s.high_limit);
    }
    page.Series(kBlue, s.value);
    if (Range(r, s.value) == std::make_pair(0.0, 1.0)) page.Legend(kGrey, "no value in the recording");
    top += kValueHeight + kGap;
  }

  // One strip per satellite: its SNR (the median per bucket for a long recording), the strong
  // level dashed, weak values in red; a scale at the right.
  double max_gap = std::max(kMaxGapPeriods * r.time.period_s, b.aggregated ? 2 * (b.to[0] - b.from[0]) : 0);
  plstream* pls = c.pls();
  for (size_t k = 0; k < r.tracks.size(); ++k) {
    const Track& track = r.tracks[k];
    page.Open(top, kSnrStrip, 0, kSnrTop, "", 0, false);
    if (k == 0) {
      page.Legend(kBlack, "SNR of each satellite (dB-Hz, 0 to " + std::to_string(static_cast<int>(kSnrTop)) +
                              "; dashed at " + std::to_string(t.levels.strong_snr) + ", red below it" +
                              (b.aggregated ? "; median per bucket)" : ")"));
    }
    page.SideLabel(track.id);
    page.RightLabel(kSnrTop, Fixed(kSnrTop, 0));
    page.RightLabel(t.levels.strong_snr, std::to_string(t.levels.strong_snr));
    page.Level(kGrey, t.levels.strong_snr);
    // The points: per cycle, or the median per bucket.
    std::vector<std::pair<double, double>> points;
    if (b.aggregated) {
      std::vector<double> values;
      size_t p = 0;
      for (size_t q = 0; q < b.cycles.size(); ++q) {
        values.clear();
        while (p < track.points.size() && track.points[p].cycle < b.cycles[q].second) values.push_back(track.points[p++].snr);
        Spread s = SpreadOf(values);
        if (!std::isnan(s.median)) points.push_back({(b.from[q] + b.to[q]) / 2, s.median});
      }
    } else {
      for (const SnrPoint& p : track.points) points.push_back({r.cycles[p.cycle].t, p.snr});
    }
    bool dots = r.cycles.size() <= kMaxDots;
    std::vector<PLFLT> x, y, dot_x, dot_y, weak_dot_x, weak_dot_y;
    auto flush = [&](Colour colour) {
      page.Viewport();
      pls->col0(colour);
      if (x.size() == 1) x.push_back(x[0] + r.time.period_s * 0.8), y.push_back(y[0]);
      pls->line(static_cast<PLINT>(x.size()), x.data(), y.data());
      x.clear();
      y.clear();
    };
    for (bool weak_pass : {false, true}) {
      for (const auto& [at, snr] : points) {
        bool weak = snr < t.levels.strong_snr;
        if (!x.empty() && (at - x.back() > max_gap || (weak_pass && !weak))) flush(weak_pass ? kRed : kPurple);
        if (weak_pass && !weak) continue;
        x.push_back(at);
        y.push_back(snr);
        if (dots && !weak_pass) (weak ? weak_dot_x : dot_x).push_back(at), (weak ? weak_dot_y : dot_y).push_back(snr);
      }
      if (!x.empty()) flush(weak_pass ? kRed : kPurple);
    }
    page.Viewport();
    pls->ssym(0, 0.5);
    pls->col0(kPurple);
    if (!dot_x.empty()) pls->poin(static_cast<PLINT>(dot_x.size()), dot_x.data(), dot_y.data(), 17);
    pls->col0(kRed);
    if (!weak_dot_x.empty()) pls->poin(static_cast<PLINT>(weak_dot_x.size()), weak_dot_x.data(), weak_dot_y.data(), 17);
    top += kSnrStrip + kSnrGap;
  }
  if (r.tracks.empty()) {
    page.Open(top, kSnrStrip, 0, kSnrTop, "", 0, false);
    page.Legend(kGrey, "SNR: no satellite was tracked");
    top += kSnrStrip + kSnrGap;
  }
  // The time axis under the last strip: from the start, and in UTC.
  page.TimeLabels(top - kSnrGap);
  const TimeAxis& axis = page.axis();
  bool utc = !std::isnan(axis.utc0);
  if (utc)
    for (double tick : axis.Ticks())
      c.Text(kLeft + (tick - axis.t0) / (axis.t1 - axis.t0) * kPlotWidth, top + 24, 0.5, axis.Utc(tick), kGrey,
             kSmallText);
  double y = top + (utc ? 46 : 30);
  c.Text(kLeft + kPlotWidth / 2.0, y, 0.5,
         std::string("time since the start of the recording (") + axis.name + ")" + (utc ? "; UTC in grey" : ""),
         kBlack);
  if (b.aggregated)
    c.Text(kLeft + kPlotWidth / 2.0, y + kRow, 0.5,
           "each point " + Fixed((b.to[0] - b.from[0]) / axis.unit, 2) + " " + axis.name +
               ": the median, lowest to highest shaded",
           kGrey, kSmallText);
}


}  // namespace

int PageHeight(const Recording& r, const Figures& f, size_t verdicts) {
  int tracks = std::max<int>(1, static_cast<int>(r.tracks.size()));
  return HeaderHeight(r, f, verdicts) + kFixHeight + kGap + kSatellitesHeight + kGap +
         (ValueStrips(r) - 1) * (kValueHeight + kGap) + tracks * (kSnrStrip + kSnrGap) + kBottom;
}

bool WriteReportPng(const std::string& path, const std::string& title, const Recording& r, const Figures& f,
                    const Thresholds& t, const std::vector<Verdict>& verdicts, std::string* error,
                    std::vector<TextBox>* boxes) {
  if (!plotfile::HasDevice(kDevice)) {
    *error = std::string("PLplot has no ") + kDevice + " driver (Debian package plplot-driver-cairo)";
    return false;
  }
  // Drawn into a temporary file that exists (PLplot ends the process when it cannot open its
  // file) and kept only when it decodes: PLplot does not report a write that failed.
  plat::whole_file::Pending file(path);
  if (!file.ok(error)) return false;
  int height = PageHeight(r, f, verdicts.size());
  {
    plstream pls;
    pls.sdev(kDevice);
    pls.sfnam(file.temp().c_str());
    pls.spage(0, 0, kPageWidth, height, 0, 0);
    PLINT red[kColours], green[kColours], blue[kColours];
    for (int i = 0; i < kColours; ++i) red[i] = kPalette[i][0], green[i] = kPalette[i][1], blue[i] = kPalette[i][2];
    pls.scmap0(red, green, blue, kColours);
    pls.init();
    pls.adv(0);
    Canvas canvas(&pls, height, boxes);
    DrawHeader(canvas, title, r, f, verdicts);
    Page page(&canvas, r);
    DrawStrips(canvas, page, HeaderHeight(r, f, verdicts.size()), r, f, t);
  }
  std::string why;
  return file.commit(PngDecodes(file.temp(), &why), why, error);
}

}  // namespace gpsreport
