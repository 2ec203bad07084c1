// The sweep as a picture: the operations in order from left to right on an axis of operations
// (below) and one of device seconds (above), the phases as labelled bands, the area each
// operation writes, the outcome of the cuts (the worst one where several share a pixel column),
// and a bar for the exposure window of each single-copy region. Everything is drawn per pixel
// column or per run of equal columns, so the picture reads the same for 60 000 operations.
// The file cuts' picture has the same rows for file operations: their kind in place of the
// area, and neither device seconds nor exposure windows (they write no flash).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plot_file.h"
#include "sweep.h"

namespace cutsweep {
namespace {

using plotfile::Canvas;
using plotfile::Rgb;

constexpr int kWidth = 1400;
constexpr int kMargin = 20;
constexpr int kLabels = 150;  // the rows' names, left of the plot
constexpr int kPlotLeft = kMargin + kLabels;
constexpr int kPlotRight = kWidth - kMargin;
constexpr int kPlotWidth = kPlotRight - kPlotLeft;
constexpr int kTitleY = 26;
constexpr int kSecondsAxisY = 66;  // the device-time labels; their ticks end at kPlotTop
constexpr int kPlotTop = 80;
constexpr int kPhaseRow = 18;
constexpr int kPhaseRows = 3;
constexpr int kAreaBand = 22;
constexpr int kOutcomeBand = 70;
constexpr int kExposureRow = 24;
constexpr int kGap = 8;
constexpr int kTickLength = 5;
constexpr int kLegendRow = 24;
constexpr double kTitlePx = 17, kTextPx = 13, kSmallPx = 11.5;
constexpr int kAxisTicks = 10;  // about this many labels on each axis
constexpr int kCutWidthAtMost = 4;

constexpr Rgb kInk{30, 30, 30}, kGrey{110, 110, 110}, kUnsampled{225, 225, 225}, kBoundary{150, 150, 160};
constexpr Rgb kBands[] = {{244, 245, 250}, {228, 233, 244}};

struct Named {
  const char* name;
  const char* meaning;
  Rgb colour;
};
// By rank: a column shows the worst outcome of its cuts.
constexpr Named kOutcomes[] = {{"boots", "boots", {60, 170, 70}},
                               {"nothing", "nothing to boot yet", {120, 160, 220}},
                               {"exposed", "a single-copy region damaged", {240, 170, 30}},
                               {"fail", "fail", {220, 30, 30}}};
// By Area.
constexpr Rgb kAreaColours[] = {{40, 40, 120}, {60, 110, 220}, {40, 170, 170}, {240, 140, 40},
                                {60, 170, 70}, {230, 170, 0},  {150, 80, 190}, {160, 160, 160}};
constexpr int kAreas = static_cast<int>(Area::kOther) + 1;

// The file operations' kinds, in groups of one colour.
struct FileGroup {
  const char* meaning;
  Rgb colour;
};
constexpr FileGroup kFileGroups[] = {{"file data (create, write, set end, close, copy)", {60, 110, 220}},
                                     {"names (rename, delete)", {240, 140, 40}},
                                     {"folders (create, remove)", {40, 170, 170}},
                                     {"attributes and times", {150, 80, 190}},
                                     {"other", {160, 160, 160}}};
constexpr int kOtherFileGroup = 4;
struct FileKind {
  const char* kind;
  int group;
};
constexpr FileKind kFileKinds[] = {{"create", 0},        {"write", 0},          {"set end", 0},        {"close", 0},
                                   {"copy", 0},          {"rename", 1},         {"delete", 1},         {"create folder", 2},
                                   {"remove folder", 2}, {"set attributes", 3}, {"set times", 3}};

int GroupOf(const std::string& kind) {
  for (const FileKind& k : kFileKinds)
    if (kind == k.kind) return k.group;
  return kOtherFileGroup;
}

// Where the rows go: the exposure rows only for the flash's cuts.
struct Layout {
  int area_top, outcome_top, exposure_top, plot_bottom, legend_top, height;
};

Layout LayoutFor(bool fileCuts) {
  Layout l{};
  l.area_top = kPlotTop + kPhaseRows * kPhaseRow + 4;
  l.outcome_top = l.area_top + kAreaBand + kGap;
  l.exposure_top = l.outcome_top + kOutcomeBand + kGap;
  l.plot_bottom = l.exposure_top + (fileCuts ? 0 : kSingleCopyAreas * kExposureRow) + 4;
  l.legend_top = l.plot_bottom + 60;
  l.height = l.legend_top + 2 * kLegendRow + kMargin;
  return l;
}

int Rank(const std::string& outcome) {
  for (int i = 0; i < 4; ++i)
    if (outcome == kOutcomes[i].name) return i;
  return 3;
}

std::string Fixed(double v, int decimals = 1) {
  char t[32];
  std::snprintf(t, sizeof t, "%.*f", decimals, v);
  return t;
}

// 60000 as "60 000".
std::string Grouped(uint64_t v) {
  std::string digits = std::to_string(v), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return out;
}

// A round step (1, 2 or 5 times a power of ten) that cuts `range` into about `parts`.
double NiceStep(double range, int parts) {
  const double raw = std::max(range, 1e-9) / parts;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0})
    if (raw <= m * power) return m * power;
  return 10 * power;
}

class SweepPicture {
 public:
  SweepPicture(Canvas& canvas, const nlohmann::json& report, const Learnt& learnt)
      : c_(canvas),
        report_(report),
        learnt_(learnt),
        n_(std::max<uint64_t>(learnt.ops.size(), 1)),
        files_(!learnt.file_kinds.empty()) {}

  double X(uint64_t op) const { return kPlotLeft + static_cast<double>(op) * kPlotWidth / static_cast<double>(n_); }
  int Column(uint64_t op) const { return static_cast<int>(std::min<double>(X(op) - kPlotLeft, kPlotWidth - 1)); }

  void Title(size_t cuts) {
    const uint64_t stride = report_.value("stride", uint64_t{1});
    c_.Ink(kInk);
    const std::string every = stride == 1 ? std::string("every operation") : "every " + Grouped(stride) + "th";
    if (files_) {
      c_.Text(kMargin, kTitleY,
              "Power cut before each file operation of a full update: " + Grouped(learnt_.ops.size()) +
                  " operations, " + Grouped(cuts) + " cuts (" + every + ")",
              kTitlePx);
      return;
    }
    c_.Text(kMargin, kTitleY,
            "Power cut after each flash operation of the update (" + report_.value("nk_slot", std::string("NK")) +
                " written): " + Grouped(learnt_.ops.size()) + " operations, " +
                Fixed(report_.value("device_ms", 0.0) / 1000, 2) + " s on the device, " + Grouped(cuts) +
                " cuts (" + every + ")",
            kTitlePx);
  }

  // Bands behind everything: one per phase that did operations, its name above the strips.
  void Phases(int bottom) {
    struct Band {
      uint64_t from, to;
      const std::string* name;
    };
    std::vector<Band> bands;
    for (size_t i = 0; i < learnt_.phases.size(); ++i) {
      const uint64_t from = learnt_.phases[i].first_op;
      const uint64_t to = i + 1 < learnt_.phases.size() ? learnt_.phases[i + 1].first_op : learnt_.ops.size();
      if (to > from) bands.push_back({from, to, &learnt_.phases[i].name});  // a phase without operations has no place
    }
    const int top = kPlotTop;
    for (size_t i = 0; i < bands.size(); ++i) {
      c_.Ink(kBands[i % 2]);
      c_.Rect(X(bands[i].from), top, std::max(1.0, X(bands[i].to) - X(bands[i].from)), bottom - top);
    }
    std::vector<double> rowEnd(kPhaseRows, -1e9);
    for (const Band& b : bands) {
      const double x0 = X(b.from), x1 = X(b.to), w = Canvas::TextWidth(*b.name, kSmallPx);
      c_.Ink(kBoundary);
      c_.Line(x0, top, x0, bottom);
      // Centred in its band when it fits there; else beside a leader down from the band's
      // middle, right of it (left of it near the plot's end), in the first row with room.
      const bool inside = x1 - x0 >= w + 6;
      const double mid = (x0 + x1) / 2;
      const bool before = !inside && mid + 4 + w > kPlotRight;
      const double left = inside ? mid - w / 2 : before ? mid - 4 - w : mid + 4;
      int row = 0;
      while (row + 1 < kPhaseRows && left < rowEnd[row] + 8) ++row;
      rowEnd[row] = left + w;
      const double y = top + row * kPhaseRow + kPhaseRow / 2.0;
      if (!inside) {
        c_.Ink(kGrey);
        c_.Line(mid, top, mid, y);
        c_.Line(mid, y, before ? left + w + 1 : left - 1, y);
      }
      c_.Ink(kInk);
      c_.Text(left, y, *b.name, kSmallPx);
    }
    c_.Ink(kGrey);
    c_.Text(kPlotLeft - 8, top + kPhaseRow / 2.0, "phases", kTextPx, 1.0);
  }

  // What each operation writes (or, for the file cuts, its kind): one rectangle per run of
  // operations of one colour.
  void Areas(int y) {
    RowName(y + kAreaBand / 2.0, files_ ? "operation" : "area written");
    auto colour = [&](uint64_t i) {
      return files_ ? kFileGroups[GroupOf(learnt_.file_kinds[i])].colour
                    : kAreaColours[static_cast<int>(AreaOfBlock(learnt_.ops[i].row / 64))];
    };
    for (uint64_t i = 0; i < learnt_.ops.size();) {
      const Rgb ink = colour(i);
      uint64_t j = i + 1;
      while (j < learnt_.ops.size() && colour(j) == ink) ++j;
      c_.Ink(ink);
      c_.Rect(X(i), y, std::max(1.0, X(j) - X(i)), kAreaBand);
      i = j;
    }
  }

  // The outcome of the cuts, the worst one where several share a pixel column.
  void Outcomes(int y, const std::vector<nlohmann::json>& cuts) {
    RowName(y + kOutcomeBand / 2.0, "cut outcome");
    c_.Ink(kUnsampled);
    c_.Rect(kPlotLeft, y, kPlotWidth, kOutcomeBand);
    std::vector<int> worst(kPlotWidth, -1);
    const uint64_t stride = std::max<uint64_t>(report_.value("stride", uint64_t{1}), 1);
    for (const nlohmann::json& cut : cuts) {
      const uint64_t k = cut.value("k", uint64_t{0});
      // A cut stands for the operations up to the next one, but for a few pixels at most: a
      // wide stride shows its cuts as thin bars with the grey of no cut between them.
      const int from = Column(k);
      const int to = std::clamp(Column(std::min(k + stride, n_)) - 1, from, from + kCutWidthAtMost - 1);
      for (int x = from; x <= to; ++x) worst[x] = std::max(worst[x], Rank(cut.value("outcome", "fail")));
    }
    for (int x = 0; x < kPlotWidth;) {
      int end = x + 1;
      while (end < kPlotWidth && worst[end] == worst[x]) ++end;
      if (worst[x] >= 0) {
        c_.Ink(kOutcomes[worst[x]].colour);
        c_.Rect(kPlotLeft + x, y, end - x, kOutcomeBand);
      }
      x = end;
    }
  }

  // Exposure windows of the single-copy regions: a bar each, its figures beside it.
  void Exposure(int y) {
    if (files_) return;
    for (int a = 0; a < kSingleCopyAreas; ++a, y += kExposureRow) {
      const char* name = AreaName(static_cast<Area>(a));
      const nlohmann::json& e = report_["exposure"][name];
      const double mid = y + kExposureRow / 2.0;
      RowName(mid, std::string(name) + " exposed");
      if (!e.contains("first_op")) {
        c_.Ink(kGrey);
        c_.Text(kPlotLeft + 4, mid, "not written (it held the package's image already)", kSmallPx);
        continue;
      }
      const double x0 = X(e["first_op"].get<uint64_t>()), x1 = X(e["last_op"].get<uint64_t>() + 1);
      c_.Ink(kAreaColours[a]);
      c_.Rect(x0, y + 4, std::max(2.0, x1 - x0), kExposureRow - 8);
      const std::string label = Grouped(e.value("operations", uint64_t{0})) + " operations, " +
                                Fixed(e.value("device_ms", 0.0)) + " ms, " +
                                Grouped(e.value("damaged_cuts", uint64_t{0})) + " cuts left it damaged";
      const double w = Canvas::TextWidth(label, kSmallPx);
      c_.Ink(kInk);
      if (std::max(x1, x0 + 2) + 6 + w <= kPlotRight) c_.Text(std::max(x1, x0 + 2) + 6, mid, label, kSmallPx);
      else c_.Text(x0 - 6, mid, label, kSmallPx, 1.0);
    }
  }

  // Operations below the plot, device seconds above it (where the update's clock passes each).
  void Axes(int bottom) {
    c_.Ink(kInk);
    c_.Line(kPlotLeft, bottom, kPlotRight, bottom);
    c_.Line(kPlotLeft, kPlotTop, kPlotRight, kPlotTop);
    const double step = NiceStep(static_cast<double>(n_), kAxisTicks);
    for (double op = 0; op <= static_cast<double>(n_) + 0.5; op += step) {
      const double x = X(static_cast<uint64_t>(op));
      c_.Line(x, bottom, x, bottom + kTickLength);
      c_.Text(x, bottom + kTickLength + 9, Grouped(static_cast<uint64_t>(op)), kSmallPx, 0.5);
    }
    c_.Text(kPlotLeft + kPlotWidth / 2.0, bottom + kTickLength + 30,
            files_ ? "file operations (create, write, set end, close, rename, delete, folders, attributes), in order"
                   : "flash operations (erase or program), in order",
            kTextPx, 0.5);
    RowName(bottom + kTickLength + 9, "operations");
    if (learnt_.ops.empty() || files_) return;
    const double total = static_cast<double>(learnt_.ops.back().device_time_ns) / 1e9;
    const double seconds = NiceStep(total, kAxisTicks);
    double labelEnd = -1e9;
    for (double t = 0; t <= total + 1e-9; t += seconds) {
      // The first operation done at or after t.
      auto at = std::lower_bound(learnt_.ops.begin(), learnt_.ops.end(), t,
                                 [](const sim::nand::FlashOperation& op, double s) { return op.device_time_ns / 1e9 < s; });
      const double x = t == 0 ? kPlotLeft : X(static_cast<uint64_t>(at - learnt_.ops.begin()) + 1);
      c_.Ink(kInk);
      c_.Line(x, kPlotTop - kTickLength, x, kPlotTop);
      // Device time runs on while the update only reads (its checks, the read-back): ticks
      // can crowd there, and a label that would touch the one before it is left out.
      const std::string label = seconds < 1 ? Fixed(t) : Fixed(t, 0);
      const double w = Canvas::TextWidth(label, kSmallPx);
      if (x - w / 2 < labelEnd + 6) continue;
      c_.Text(x, kSecondsAxisY, label, kSmallPx, 0.5);
      labelEnd = x + w / 2;
    }
    RowName(kSecondsAxisY, "device time (s)");
  }

  void Legend(int y) {
    double x = kPlotLeft;
    RowName(y + 7, "cut outcome");
    for (const Named& o : kOutcomes)
      if (!files_ || std::string(o.name) != "exposed") x = Swatch(x, y, o.colour, o.meaning);
    Swatch(x, y, kUnsampled, "no cut there");
    y += kLegendRow;
    x = kPlotLeft;
    if (files_) {
      RowName(y + 7, "operation");
      std::vector<bool> used(std::size(kFileGroups));
      for (const std::string& kind : learnt_.file_kinds) used[GroupOf(kind)] = true;
      for (size_t g = 0; g < std::size(kFileGroups); ++g)
        if (used[g] || g != kOtherFileGroup) x = Swatch(x, y, kFileGroups[g].colour, kFileGroups[g].meaning);
      return;
    }
    RowName(y + 7, "area written");
    for (int a = 0; a < kAreas; ++a) x = Swatch(x, y, kAreaColours[a], AreaName(static_cast<Area>(a)));
  }

 private:
  void RowName(double y, const std::string& name) {
    c_.Ink(kGrey);
    c_.Text(kPlotLeft - 8, y, name, kTextPx, 1.0);
  }
  double Swatch(double x, int y, Rgb colour, const std::string& text) {
    c_.Ink(colour);
    c_.Rect(x, y, 14, 14);
    c_.Ink(kInk);
    c_.Text(x + 20, y + 7, text, kSmallPx);
    return x + 20 + Canvas::TextWidth(text, kSmallPx) + 24;
  }

  Canvas& c_;
  const nlohmann::json& report_;
  const Learnt& learnt_;
  uint64_t n_;
  bool files_;
};

}  // namespace

bool draw_picture(const nlohmann::json& report, const Learnt& learnt, const std::vector<nlohmann::json>& cuts,
                  const fs::path& file, bool svg, std::string* error) {
  const plotfile::Format format = svg ? plotfile::Format::kSvg : plotfile::FormatOf(file);
  const Layout l = LayoutFor(!learnt.file_kinds.empty());
  return plotfile::WritePicture(file, format, kWidth, l.height, [&](Canvas& canvas) {
    SweepPicture picture(canvas, report, learnt);
    picture.Title(cuts.size());
    picture.Phases(l.plot_bottom);
    picture.Areas(l.area_top);
    picture.Outcomes(l.outcome_top, cuts);
    picture.Exposure(l.exposure_top);
    picture.Axes(l.plot_bottom);
    picture.Legend(l.legend_top);
  }, error);
}

}  // namespace cutsweep
