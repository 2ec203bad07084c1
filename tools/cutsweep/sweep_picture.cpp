// The sweep as a picture: the operations in order from left to right, each column coloured
// by the outcome of the cuts in it, the areas the operations write above, the phases below,
// and a bar for the exposure window of each single-copy region.
#include <algorithm>

#include "flash_map.h"
#include "pixel_font.h"
#include "sweep.h"

namespace cutsweep {
namespace {

using nandimg::Picture;
using nandimg::Rgb;

constexpr int kWidth = 1400;
constexpr int kMargin = 20;
constexpr int kScale = 2;
constexpr int kLine = 20;
constexpr int kAreaBand = 18;
constexpr int kOutcomeBand = 70;
constexpr Rgb kWhite{255, 255, 255}, kInk{30, 30, 30}, kUnsampled{225, 225, 225};

struct Named {
  const char* name;
  Rgb colour;
};
constexpr Named kOutcomes[] = {{"boots", {60, 170, 70}}, {"nothing", {120, 160, 220}},
                               {"exposed", {240, 170, 30}}, {"fail", {220, 30, 30}}};
constexpr Rgb kAreaColours[] = {{40, 40, 120}, {60, 110, 220}, {40, 170, 170}, {240, 140, 40},
                                {60, 170, 70}, {230, 170, 0},  {150, 80, 190}, {160, 160, 160}};

class Canvas {
 public:
  Canvas(int w, int h) {
    p_.width = w;
    p_.height = h;
    p_.rgb.assign(static_cast<size_t>(w) * h * 3, 255);
  }
  void fill(int x, int y, int w, int h, Rgb c) {
    for (int j = std::max(0, y); j < std::min(p_.height, y + h); ++j)
      for (int i = std::max(0, x); i < std::min(p_.width, x + w); ++i) {
        uint8_t* px = &p_.rgb[(static_cast<size_t>(j) * p_.width + i) * 3];
        px[0] = c.r, px[1] = c.g, px[2] = c.b;
      }
  }
  void text(int x, int y, const std::string& s, Rgb c = kInk) {
    for (char ch : s) {
      const auto& rows = nandimg::glyph(ch);
      for (int r = 0; r < nandimg::kGlyphHeight; ++r)
        for (int col = 0; col < nandimg::kGlyphWidth; ++col)
          if (rows[r] >> (nandimg::kGlyphWidth - 1 - col) & 1) fill(x + col * kScale, y + r * kScale, kScale, kScale, c);
      x += (nandimg::kGlyphWidth + 1) * kScale;
    }
  }
  Picture take() { return std::move(p_); }

 private:
  Picture p_;
};

int Rank(const std::string& outcome) {
  for (int i = 0; i < 4; ++i)
    if (outcome == kOutcomes[i].name) return i;
  return 3;
}

std::string Fixed(double v) {
  char t[32];
  std::snprintf(t, sizeof t, "%.1f", v);
  return t;
}

}  // namespace

bool draw_picture(const nlohmann::json& report, const Learnt& learnt, const std::vector<nlohmann::json>& cuts,
                  const fs::path& png, std::string* error) {
  const uint64_t n = std::max<uint64_t>(learnt.ops.size(), 1);
  const int plot = kWidth - 2 * kMargin;
  const int height = kMargin + 2 * kLine + kAreaBand + 4 + kOutcomeBand + 3 * kLine + kSingleCopyAreas * kLine + 2 * kLine + kMargin;
  Canvas canvas(kWidth, height);
  auto column = [&](uint64_t op) { return kMargin + static_cast<int>(op * static_cast<uint64_t>(plot) / n); };
  int y = kMargin;
  canvas.text(kMargin, y, "POWER CUT AFTER EACH OPERATION: " + std::to_string(learnt.ops.size()) + " OPERATIONS, " +
                              Fixed(report.value("device_ms", 0.0)) + " MS ON THE DEVICE, " + std::to_string(cuts.size()) +
                              " CUTS (STRIDE " + std::to_string(report.value("stride", 1)) + ")");
  y += 2 * kLine;

  // What each operation writes.
  for (uint64_t i = 0; i < learnt.ops.size(); ++i)
    canvas.fill(column(i), y, std::max(1, column(i + 1) - column(i)), kAreaBand,
                kAreaColours[static_cast<int>(AreaOfBlock(learnt.ops[i].row / 64))]);
  y += kAreaBand + 4;

  // The outcome of each cut, the worst one where several share a column.
  canvas.fill(kMargin, y, plot, kOutcomeBand, kUnsampled);
  std::vector<int> worst(static_cast<size_t>(plot) + 1, -1);
  const uint64_t stride = std::max<uint64_t>(report.value("stride", 1), 1);
  for (const nlohmann::json& c : cuts) {
    const uint64_t k = c.value("k", uint64_t{0});
    for (int x = column(k); x <= std::max(column(k), column(std::min(k + stride, n)) - 1); ++x) {
      const size_t at = static_cast<size_t>(x - kMargin);
      if (at < worst.size()) worst[at] = std::max(worst[at], Rank(c.value("outcome", "fail")));
    }
  }
  for (size_t x = 0; x < worst.size(); ++x)
    if (worst[x] >= 0) canvas.fill(kMargin + static_cast<int>(x), y, 1, kOutcomeBand, kOutcomes[worst[x]].colour);
  // Phases: a tick through the band and the name below.
  int labelRow = 0;
  for (size_t i = 0; i < learnt.phases.size(); ++i) {
    const Phase& p = learnt.phases[i];
    // A phase that did no operation (a region left as it was) has no place on the axis.
    if (i + 1 < learnt.phases.size() && learnt.phases[i + 1].first_op == p.first_op) continue;
    const int x = column(p.first_op);
    canvas.fill(x, y - kAreaBand - 4, 1, kAreaBand + 4 + kOutcomeBand + 6, kInk);
    const int width = static_cast<int>(p.name.size()) * (nandimg::kGlyphWidth + 1) * kScale;
    canvas.text(std::min(x + 2, kWidth - kMargin - width), y + kOutcomeBand + 8 + (labelRow++ % 3) * kLine, p.name);
  }
  y += kOutcomeBand + 3 * kLine + 8;

  // Exposure windows of the single-copy regions.
  for (int a = 0; a < kSingleCopyAreas; ++a) {
    const char* name = AreaName(static_cast<Area>(a));
    const nlohmann::json& e = report["exposure"][name];
    std::string label = std::string(name) + ": " + std::to_string(e.value("operations", 0)) + " OPS, " +
                        Fixed(e.value("device_ms", 0.0)) + " MS, " + std::to_string(e.value("damaged_cuts", 0)) + " DAMAGED CUTS";
    if (e.contains("first_op")) {
      const int x0 = column(e["first_op"].get<uint64_t>()), x1 = column(e["last_op"].get<uint64_t>() + 1);
      canvas.fill(x0, y + 2, std::max(2, x1 - x0), kLine - 6, kAreaColours[a]);
      canvas.text(std::min(x1 + 6, kWidth - 600), y + 2, label);
    } else {
      canvas.text(kMargin, y + 2, label + " (UNCHANGED: NOT WRITTEN)");
    }
    y += kLine;
  }
  y += kLine / 2;
  int x = kMargin;
  for (const Named& o : kOutcomes) {
    canvas.fill(x, y, 14, 14, o.colour);
    canvas.text(x + 20, y, o.name);
    x += 200;
  }
  return nandimg::write_png(canvas.take(), png, error);
}

}  // namespace cutsweep
