// CCeProgressBar: column-wise drawing from the last column drawn, shared by every bar.
#include "bmp_builder.h"
#include "progress_bar.h"
#include "widget_test.h"

namespace {

// The right and bottom edges are exclusive, so the bar covers columns 132 to 668, 537 in all, and
// rows 257 to 261.
constexpr int kLeft = 132, kTop = 257, kRight = 669, kBottom = 262;
constexpr uint32_t kTopRow = 0xC080FF, kBar = 0x6020A0, kPaper = 0xFFFFFF;

class ProgressBarTest : public WidgetTest {
 protected:
  void SetUp() override {
    // The column is static and outlives each bar, so without this reset a test would start where
    // the one before it stopped.
    CCeProgressBar::columnStarted = 0;  // the program-wide column, as at program start
    ASSERT_EQ(bar.Create(kLeft, kTop, kRight, kBottom, canvas.dc, column.data(), static_cast<DWORD>(column.size())), 1);
    // Clearing after Create keeps anything it may have drawn out of the first drawn() result.
    clear();
  }
  void clear() { std::fill(canvas.bits, canvas.bits + 800 * 480, kPaper); }
  // The columns drawn since the last clear, as [first, last].
  std::pair<int, int> drawn() const {
    int first = -1, last = -1;
    for (int x = 0; x < 800; ++x) {
      if (canvas.at(x, kTop + 2) == kPaper) continue;
      if (first < 0) first = x;
      last = x;
    }
    return {first, last};
  }

  // The image is as high as the bar, and its top row has a colour of its own, so drawing it upside
  // down would show.
  std::vector<uint8_t> column = bmp::rgb24(1, 5, [](int, int y) { return y == 0 ? kTopRow : kBar; });
  CCeProgressBar bar;
};

TEST_F(ProgressBarTest, EachPercentageDrawsTheColumnsUpToItsTarget) {
  struct Step {
    int percentage;
    std::pair<int, int> columns;  // {-1, -1}: nothing
  };
  // The steps depend on their order: the canvas is cleared between them, but the column carries
  // over. The target column itself is not drawn: 45 % gives 132 + 241 = 373, so the last column is
  // 372.
  const Step steps[] = {
      {0, {-1, -1}},
      {1, {132, 136}},   // target 132 + 537 / 100 = 137
      {1, {-1, -1}},     // the same percentage again draws nothing
      {40, {137, 345}},  // target 132 + 214
      {50, {346, 399}},  // only 40 % to 50 %
      {40, {-1, -1}},    // going back draws nothing...
      {45, {346, 372}},  // ...and later calls draw again from 40 %
      {50, {373, 399}},
      {100, {400, 668}},
  };
  for (const Step& s : steps) {
    clear();
    EXPECT_EQ(bar.Update(canvas.dc, s.percentage), 1);
    EXPECT_EQ(drawn(), s.columns) << s.percentage << " %";
  }
}

TEST_F(ProgressBarTest, AColumnIsTheImagesFirstColumnTopToBottom) {
  bar.Update(canvas.dc, 1);
  EXPECT_EQ(canvas.at(132, kTop), kTopRow);
  for (int y = kTop + 1; y < kBottom; ++y) EXPECT_EQ(canvas.at(134, y), kBar);
  EXPECT_EQ(canvas.at(134, kBottom), kPaper);
  EXPECT_EQ(canvas.at(134, kTop - 1), kPaper);
}

TEST_F(ProgressBarTest, TheColumnIsSharedByEveryBarAndTheDestructorLogs) {
  bar.Update(canvas.dc, 10);  // 132 + 53 = 185
  {
    // The inner block destroys this bar before the log is checked, while the fixture's bar is
    // still alive.
    CCeProgressBar other;
    other.Create(kLeft, kTop, kRight, kBottom, canvas.dc, column.data(), static_cast<DWORD>(column.size()));
    clear();
    other.Update(canvas.dc, 20);  // continues from 185
    EXPECT_EQ(drawn(), std::make_pair(185, 238));
  }
  EXPECT_TRUE(lines.seen("CCeProgressBar::~CCeProgressBar()"));
  EXPECT_TRUE(lines.seen("CCeBitmap::~CCeBitmap ()"));
}

TEST_F(ProgressBarTest, CreateReportsAnImageThatDoesNotLoad) {
  CCeProgressBar broken;
  std::vector<uint8_t> junk(10, 0);
  EXPECT_EQ(broken.Create(kLeft, kTop, kRight, kBottom, canvas.dc, junk.data(), 10), 0);
  clear();
  // Update returns 1 even without an image, so only the untouched canvas shows that nothing was
  // drawn.
  EXPECT_EQ(broken.Update(canvas.dc, 50), 1);
  EXPECT_EQ(drawn(), std::make_pair(-1, -1));
}

}  // namespace
