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
constexpr int kHeader = 250;
constexpr int kLeft = 150;
constexpr int kRight = 40;
constexpr int kGap = 50;       // between the strips of values (room for the time labels)
constexpr int kSnrStrip = 30;  // one per satellite
constexpr int kSnrGap = 4;
constexpr int kBottom = 50;
constexpr double kSnrTop = 60;
// A line is broken where no value came for this many periods.
constexpr double kMaxGapPeriods = 5;
constexpr double kTextScale = 0.5;
// Above this many cycles the satellites' strips show their lines only.
constexpr size_t kMaxDots = 200;

// Colour map 0.
enum Colour { kWhite, kBlack, kGrid, kBlue, kGreen, kOrange, kRed, kGrey, kPurple, kColours };
constexpr int kPalette[kColours][3] = {{255, 255, 255}, {0, 0, 0},     {200, 200, 200}, {31, 119, 180}, {44, 160, 44},
                                       {255, 127, 14},  {214, 39, 40}, {150, 150, 150}, {148, 103, 189}};

// Heights of the strips.
constexpr int kFixHeight = 60;
constexpr int kSatellitesHeight = 150;
constexpr int kValueHeight = 110;

bool HasSensor(const Recording& r) { return r.sensor > 0; }

int ValueStrips(const Recording& r) { return 3 + (HasSensor(r) ? 4 : 0); }  // satellites, speed, heading, sensor

class Page {
 public:
  Page(plstream* pls, const Recording& r, int height) : pls_(pls), r_(r), height_(height) {
    t0_ = r.cycles.empty() ? 0 : r.cycles.front().t;
    t1_ = std::max(t0_ + 1, r.cycles.empty() ? 1 : r.cycles.back().t);
  }

  // The strip `height` pixels high whose top is at `top`, with y from `y0` to `y1`.
  void Open(int top, int height, double y0, double y1, bool time_labels, const std::string& label,
            bool y_labels = true) {
    double x0 = static_cast<double>(kLeft) / kPageWidth, x1 = 1.0 - static_cast<double>(kRight) / kPageWidth;
    double ny1 = 1.0 - static_cast<double>(top) / height_, ny0 = 1.0 - static_cast<double>(top + height) / height_;
    pls_->vpor(x0, x1, ny0, ny1);
    pls_->wind(t0_, t1_, y0, y1);
    pls_->col0(kGrid);
    pls_->box("g", 0, 0, "g", 0, 0);
    pls_->col0(kBlack);
    pls_->box(time_labels ? "bcnst" : "bcst", 0, 0, y_labels ? "bcnstv" : "bc", 0, 0);
    if (y_labels) pls_->mtex("t", 0.6, 0.0, 0.0, label.c_str());
    else pls_->mtex("lv", 1.0, 0.5, 1.0, label.c_str());
  }

  // A line through the cycles' values, broken where none came for a while.
  void Series(Colour colour, const std::function<double(size_t)>& value) {
    double max_gap = kMaxGapPeriods * r_.time.period_s;
    pls_->col0(colour);
    std::vector<PLFLT> x, y;
    auto flush = [&] {
      if (x.size() == 1) pls_->poin(1, x.data(), y.data(), 1);
      if (x.size() > 1) pls_->line(static_cast<PLINT>(x.size()), x.data(), y.data());
      x.clear();
      y.clear();
    };
    for (size_t i = 0; i < r_.cycles.size(); ++i) {
      double v = value(i);
      if (std::isnan(v)) continue;
      if (!x.empty() && r_.cycles[i].t - x.back() > max_gap) flush();
      x.push_back(r_.cycles[i].t);
      y.push_back(v);
    }
    flush();
  }

  void Level(Colour colour, double y) {
    PLFLT x[2] = {t0_, t1_}, yy[2] = {y, y};
    pls_->col0(colour);
    pls_->lsty(2);
    pls_->line(2, x, yy);
    pls_->lsty(1);
  }

  void Mark(Colour colour, double t, double y0, double y1) {
    PLFLT x[2] = {t, t}, y[2] = {y0, y1};
    pls_->col0(colour);
    pls_->lsty(3);
    pls_->line(2, x, y);
    pls_->lsty(1);
  }

  void Legend(Colour colour, double position, const std::string& text) {
    pls_->col0(colour);
    pls_->mtex("t", 0.6, position, 0.0, text.c_str());
  }

  void Bar(Colour colour, double from, double to, double y0, double y1) {
    PLFLT x[4] = {from, to, to, from}, y[4] = {y0, y0, y1, y1};
    pls_->col0(colour);
    pls_->fill(4, x, y);
  }

  double t0() const { return t0_; }
  double t1() const { return t1_; }

 private:
  plstream* pls_;
  const Recording& r_;
  int height_;
  double t0_, t1_;
};

// Lower and upper bound of the values, with a margin; [0, 1] when there are none.
std::pair<double, double> Range(const Recording& r, const std::function<double(size_t)>& value, double floor_at = NAN) {
  double lo = INFINITY, hi = -INFINITY;
  for (size_t i = 0; i < r.cycles.size(); ++i) {
    double v = value(i);
    if (std::isnan(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  if (!std::isfinite(lo)) return {0, 1};
  if (!std::isnan(floor_at)) lo = std::min(lo, floor_at);
  double margin = hi > lo ? (hi - lo) * 0.08 : std::max(1.0, std::fabs(hi) * 0.05);
  return {lo - margin, hi + margin};
}

void DrawHeader(plstream* pls, int height, const std::string& title, const std::vector<Verdict>& verdicts) {
  pls->vpor(0.0, 1.0, 1.0 - static_cast<double>(kHeader) / height, 1.0);
  pls->wind(0, kPageWidth, kHeader, 0);  // pixels, from the top
  bool pass = AllPass(verdicts);
  pls->schr(0, 1.0);
  pls->col0(kBlack);
  pls->ptex(kLeft, 34, 1, 0, 0, title.c_str());
  pls->col0(pass ? kGreen : kRed);
  pls->ptex(kPageWidth - kRight, 34, 1, 0, 1, pass ? "PASS" : "FAIL");
  pls->schr(0, kTextScale);
  double y = 66;
  for (const Verdict& v : verdicts) {
    pls->col0(v.skipped ? kGrey : v.pass ? kBlack : kRed);
    pls->ptex(kLeft, y, 1, 0, 0, v.skipped ? "SKIP" : v.pass ? "PASS" : "FAIL");
    pls->ptex(kLeft + 70, y, 1, 0, 0, v.title.c_str());
    if (!v.skipped) {
      pls->ptex(kLeft + 500, y, 1, 0, 0, v.measured.c_str());
      pls->ptex(kLeft + 790, y, 1, 0, 0, ("limit " + v.limit).c_str());
    }
    y += 21;
  }
}

void DrawStrips(plstream* pls, Page& page, int* top, const Recording& r, const Figures& f, const Thresholds& t) {
  auto cycle = [&](size_t i) -> const Cycle& { return r.cycles[i]; };
  std::optional<double> fix_at = f.first_rmc_fix_s ? f.first_rmc_fix_s : f.first_gga_fix_s;

  // Fix: green where the cycle has one, red where it says it has none.
  page.Open(*top, kFixHeight, 0, 1, true, "", false);
  for (size_t i = 0; i < r.cycles.size(); ++i) {
    int fix = r.cycles[i].Fix();
    if (fix < 0) continue;
    double to = i + 1 < r.cycles.size() ? r.cycles[i + 1].t : r.cycles[i].t + r.time.period_s;
    page.Bar(fix ? kGreen : kRed, r.cycles[i].t, std::min(to, page.t1()), 0.15, 0.85);
  }
  if (fix_at) page.Mark(kBlack, *fix_at, 0, 1);
  page.Legend(kGreen, 0.0, "fix");
  page.Legend(kRed, 0.04, "no fix");
  if (fix_at) page.Legend(kBlack, 0.10, "first fix at " + std::to_string(static_cast<int>(std::lround(*fix_at))) + " s");
  *top += kFixHeight + kGap;

  // Satellites.
  double most = std::max({f.max_in_view, f.max_in_use, f.max_strong, 4});
  page.Open(*top, kSatellitesHeight, 0, most + 1, true, "satellites:");
  page.Series(kBlue, [&](size_t i) { return cycle(i).in_view < 0 ? NAN : cycle(i).in_view; });
  page.Series(kGreen, [&](size_t i) { return cycle(i).in_use < 0 ? NAN : cycle(i).in_use; });
  page.Series(kOrange, [&](size_t i) { return f.strong[i] < 0 ? NAN : f.strong[i]; });
  page.Level(kRed, t.min_strong);
  if (fix_at) page.Mark(kBlack, *fix_at, 0, most + 1);
  page.Legend(kBlue, 0.085, "in view");
  page.Legend(kGreen, 0.145, "in use");
  page.Legend(kOrange, 0.205, "strong (>= " + std::to_string(t.levels.strong_snr) + " dB-Hz)");
  *top += kSatellitesHeight + kGap;

  struct ValueStrip {
    const char* label;
    std::function<double(size_t)> value;
    double low_limit, high_limit;
  };
  std::vector<ValueStrip> strips = {
      {"speed (kn)", [&](size_t i) { return static_cast<double>(cycle(i).speed); }, NAN, NAN},
      {"heading (deg)", [&](size_t i) { return static_cast<double>(cycle(i).heading); }, NAN, NAN},
  };
  if (HasSensor(r)) {
    auto sensor = [&](size_t i, long v) { return cycle(i).sensor_sentences ? static_cast<double>(v) : NAN; };
    strips.push_back({"counts", [&, sensor](size_t i) { return sensor(i, cycle(i).sensor.counts); }, NAN, NAN});
    strips.push_back({"samples", [&, sensor](size_t i) { return sensor(i, cycle(i).sensor.samples); }, NAN, NAN});
    strips.push_back({"voltage (V)", [&](size_t i) { return cycle(i).sensor_sentences ? cycle(i).voltage : NAN; },
                      t.min_volts, t.max_volts});
    strips.push_back({"odometer", [&, sensor](size_t i) { return sensor(i, cycle(i).sensor.odometer); }, NAN, NAN});
  }
  for (const ValueStrip& s : strips) {
    auto [lo, hi] = Range(r, s.value);
    if (!std::isnan(s.low_limit)) {
      double margin = (s.high_limit - s.low_limit) * 0.1;
      lo = std::min(lo, s.low_limit - margin);
      hi = std::max(hi, s.high_limit + margin);
    }
    page.Open(*top, kValueHeight, lo, hi, true, s.label);
    if (!std::isnan(s.low_limit)) {
      page.Level(kRed, s.low_limit);
      page.Level(kRed, s.high_limit);
    }
    page.Series(kBlue, s.value);
    if (Range(r, s.value) == std::make_pair(0.0, 1.0)) page.Legend(kGrey, 0.15, "no value in the recording");
    *top += kValueHeight + kGap;
  }

  // One strip per satellite: its SNR, the strong level dashed, weak values in red.
  double max_gap = kMaxGapPeriods * r.time.period_s;
  for (size_t k = 0; k < r.tracks.size(); ++k) {
    const Track& track = r.tracks[k];
    bool last = k + 1 == r.tracks.size();
    page.Open(*top, kSnrStrip, 0, kSnrTop, last, track.id, false);
    if (k == 0)
      page.Legend(kBlack, 0.0,
                  "SNR of each satellite (dB-Hz, 0 to " + std::to_string(static_cast<int>(kSnrTop)) + "; dashed at " +
                      std::to_string(t.levels.strong_snr) + ", red below it)");
    page.Level(kGrey, t.levels.strong_snr);
    // The signal as a line, red where it is below the strong level; the values as dots too
    // when there are few enough of them (PLplot draws each symbol as text).
    bool dots = r.cycles.size() <= kMaxDots;
    std::vector<PLFLT> x, y, dot_x, dot_y, weak_dot_x, weak_dot_y;
    auto flush = [&](Colour colour) {
      pls->col0(colour);
      if (x.size() == 1) x.push_back(x[0] + r.time.period_s * 0.8), y.push_back(y[0]);
      pls->line(static_cast<PLINT>(x.size()), x.data(), y.data());
      x.clear();
      y.clear();
    };
    for (bool weak_pass : {false, true}) {
      for (size_t i = 0; i < track.points.size(); ++i) {
        const SnrPoint& p = track.points[i];
        double at = r.cycles[p.cycle].t;
        bool weak = p.snr < t.levels.strong_snr;
        if (!x.empty() && (at - x.back() > max_gap || (weak_pass && !weak))) flush(weak_pass ? kRed : kPurple);
        if (weak_pass && !weak) continue;
        x.push_back(at);
        y.push_back(p.snr);
        if (dots) (weak ? weak_dot_x : dot_x).push_back(at), (weak ? weak_dot_y : dot_y).push_back(p.snr);
      }
      if (!x.empty()) flush(weak_pass ? kRed : kPurple);
    }
    pls->ssym(0, 0.5);
    pls->col0(kPurple);
    if (!dot_x.empty()) pls->poin(static_cast<PLINT>(dot_x.size()), dot_x.data(), dot_y.data(), 17);
    pls->col0(kRed);
    if (!weak_dot_x.empty()) pls->poin(static_cast<PLINT>(weak_dot_x.size()), weak_dot_x.data(), weak_dot_y.data(), 17);
    *top += kSnrStrip + kSnrGap;
  }
  if (r.tracks.empty()) {
    page.Open(*top, kSnrStrip, 0, kSnrTop, true, "SNR", false);
    page.Legend(kGrey, 0.0, "no satellite was tracked");
  }
}

// PLplot asks on the terminal for another device when it lacks the one named: look first.
bool HasPngDriver() {
  constexpr int kMaxDevices = 128;
  const char* menu[kMaxDevices];
  const char* names[kMaxDevices];
  const char** p_menu = menu;
  const char** p_names = names;
  int count = kMaxDevices;
  plgDevs(&p_menu, &p_names, &count);
  for (int i = 0; i < count; ++i)
    if (std::strcmp(names[i], kDevice) == 0) return true;
  return false;
}

}  // namespace

int PageHeight(const Recording& r) {
  int tracks = std::max<int>(1, static_cast<int>(r.tracks.size()));
  return kHeader + kFixHeight + kGap + kSatellitesHeight + kGap + (ValueStrips(r) - 1) * (kValueHeight + kGap) +
         tracks * (kSnrStrip + kSnrGap) + kGap + kBottom;
}

bool WriteReportPng(const std::string& path, const std::string& title, const Recording& r, const Figures& f,
                    const Thresholds& t, const std::vector<Verdict>& verdicts, std::string* error) {
  if (!HasPngDriver()) {
    *error = std::string("PLplot has no ") + kDevice + " driver (Debian package plplot-driver-cairo)";
    return false;
  }
  // Drawn into a temporary file that exists (PLplot ends the process when it cannot open its
  // file) and kept only when it decodes: PLplot does not report a write that failed.
  plat::whole_file::Pending file(path);
  if (!file.ok(error)) return false;
  int height = PageHeight(r);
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
    pls.schr(0, kTextScale);
    DrawHeader(&pls, height, title, verdicts);
    Page page(&pls, r, height);
    int top = kHeader;
    DrawStrips(&pls, page, &top, r, f, t);
    pls.col0(kBlack);
    pls.mtex("b", 3.2, 0.5, 0.5, "time since the start of the recording (s)");
  }
  std::string why;
  return file.commit(PngDecodes(file.temp(), &why), why, error);
}

}  // namespace gpsreport
