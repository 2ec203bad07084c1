// A report whose cycles and tracks went to the scratch file is the report held in memory, byte
// for byte: the JSON, the text and the page.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "figures.h"
#include "live_cycle.h"
#include "recording.h"
#include "report_plot.h"
#include "report_text.h"
#include "temp_profile.h"
#include "verdict.h"

namespace gpsreport {
namespace {

struct Report {
  std::string json, text, png;
  std::vector<TextBox> boxes;
};

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream data;
  data << in.rdbuf();
  return data.str();
}

// What one writer prints into a string.
template <typename Write>
std::string Printed(Write write) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  write(out);
  std::fclose(out);
  std::string printed(text, size);
  std::free(text);
  return printed;
}

Report ReportOf(const std::string& log, std::shared_ptr<Spill> spill, const std::filesystem::path& png) {
  Recording r = ReadRecording(log, spill);
  Thresholds t;
  Figures f = ComputeFigures(r, t.levels);
  std::vector<Verdict> verdicts = Judge(f, t);
  Report report;
  report.json = Printed([&](std::FILE* out) { WriteJson(out, "board.log", r, f, verdicts); });
  report.text = Printed([&](std::FILE* out) { PrintText(out, "board.log", r, f, verdicts); });
  std::string error;
  EXPECT_TRUE(WriteReportPng(png.string(), "board.log", r, f, t, verdicts, &error, &report.boxes)) << error;
  report.png = Slurp(png);
  EXPECT_TRUE(spill->write_error().empty()) << spill->write_error();
  EXPECT_FALSE(spill->read_failed()) << spill->read_error();
  return report;
}

TEST(ReportSpillTest, ASpilledReportIsTheReportInMemory) {
  // Long enough for the page to draw time buckets, with a late fix and a weak satellite.
  sim::gps::BoardOptions options;
  options.fix_after_s = 90;
  options.weak_prns = {7};
  sim::gps::LiveCycle live(options, 1700000000);
  std::string log;
  for (int k = 0; k < 3000; ++k) log += live.next();

  testing_support::TempDir dir;
  auto memory = std::make_shared<Spill>(SpillLimits{64 << 10, size_t{1} << 30});
  auto tiny = std::make_shared<Spill>(SpillLimits{1024, 8 * 1024});
  Report held = ReportOf(log, memory, dir.path() / "held.png");
  Report spilled = ReportOf(log, tiny, dir.path() / "spilled.png");
  EXPECT_EQ(memory->file_bytes(), 0u);
  EXPECT_GT(tiny->file_bytes(), 400u * 1024) << "the cycles went to the file";

  EXPECT_EQ(spilled.json, held.json);
  EXPECT_EQ(spilled.text, held.text);
  EXPECT_TRUE(spilled.png == held.png) << "the pages differ";
  ASSERT_EQ(spilled.boxes.size(), held.boxes.size());
  for (size_t i = 0; i < held.boxes.size(); ++i) EXPECT_EQ(spilled.boxes[i].text, held.boxes[i].text);
  EXPECT_NE(held.json.find("\"strong_median\""), std::string::npos);
}

}  // namespace
}  // namespace gpsreport
