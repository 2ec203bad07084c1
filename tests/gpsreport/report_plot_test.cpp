// The report page's layout, from the texts it asks PLplot to draw: no two overlap and every one
// is on the page, for every recording in the test data and for a short and a long board log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "figures.h"
#include "live_cycle.h"
#include "recording.h"
#include "report_plot.h"
#include "temp_profile.h"
#include "verdict.h"

namespace gpsreport {
namespace {

// Each log takes one path: ReadRecording, ComputeFigures with the levels of the thresholds, Judge,
// then WriteReportPng, which also fills in the box of each text it drew. The boxes are then held
// against the page and against each other. The logs are the recordings in the test data directory
// plus two that LiveCycle generates, so long runs and a late fix are laid out too.
struct Log {
  std::string name;
  std::string data;
};

std::string BoardLog(int seconds, const sim::gps::BoardOptions& options) {
  sim::gps::LiveCycle live(options, 1700000000);
  std::string log;
  for (int k = 0; k < seconds; ++k) log += live.next();
  return log;
}

std::vector<Log> Logs() {
  std::vector<Log> logs;
  for (const auto& entry : std::filesystem::directory_iterator(NMEA_TESTDATA))
    if (entry.path().extension() == ".log") {
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream data;
      data << in.rdbuf();
      logs.push_back({entry.path().filename().string(), data.str()});
    }
  sim::gps::BoardOptions late;
  late.fix_after_s = 90;
  late.weak_prns = {7};
  logs.push_back({"board five minutes, late fix", BoardLog(300, late)});
  logs.push_back({"board three hours", BoardLog(3 * 3600, sim::gps::BoardOptions{})});
  return logs;
}

bool Overlap(const TextBox& a, const TextBox& b) {
  // Strict comparisons let boxes touch: with a at x 0..10 and b at 10..20, b.x0 < a.x1 is 10 < 10,
  // so they don't overlap.
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

TEST(ReportPlotTest, TextsDoNotOverlapAndStayOnThePage) {
  testing_support::TempDir dir;
  for (const Log& log : Logs()) {
    Recording r = ReadRecording(log.data);
    Thresholds t;
    Figures f = ComputeFigures(r, t.levels);
    std::vector<Verdict> verdicts = Judge(f, t);
    std::vector<TextBox> boxes;
    std::string error;
    ASSERT_TRUE(WriteReportPng((dir.path() / "page.png").string(), log.name, r, f, t, verdicts, &error, &boxes))
        << error;
    // The width is fixed, but the height depends on the recording, its figures and the number of
    // verdicts.
    int height = PageHeight(r, f, verdicts.size());
    // Without a minimum, an empty box list would pass both loops below unchecked.
    EXPECT_GT(boxes.size(), 40u) << log.name;
    for (size_t i = 0; i < boxes.size(); ++i) {
      const TextBox& a = boxes[i];
      EXPECT_TRUE(a.x0 >= 0 && a.x1 <= kPageWidth && a.y0 >= 0 && a.y1 <= height)
          << log.name << ": \"" << a.text << "\" at " << a.x0 << ".." << a.x1 << ", " << a.y0 << ".." << a.y1
          << " is off the page";
      // Starting at i + 1 tests each pair once and never a box against itself.
      for (size_t j = i + 1; j < boxes.size(); ++j)
        EXPECT_FALSE(Overlap(a, boxes[j])) << log.name << ": \"" << a.text << "\" and \"" << boxes[j].text << "\"";
    }
  }
}

}  // namespace
}  // namespace gpsreport
