// CCeButton: creation, the normal and pressed images, and the three hit-test modes.
#include "bmp_builder.h"
#include "button.h"
#include "widget_test.h"

namespace {

constexpr uint32_t kNormal = 0xFF0000, kPressed = 0x0000FF;
constexpr RECT kOk{213, 360, 340, 426};

class ButtonTest : public WidgetTest {
 protected:
  void create() {
    button.Create(kOk.left, kOk.top, kOk.right, kOk.bottom, canvas.dc, normal.data(),
                  static_cast<DWORD>(normal.size()), pressed.data(), static_cast<DWORD>(pressed.size()));
  }
  uint32_t shown() const { return canvas.at(276, 393); }

  std::vector<uint8_t> normal = bmp::solid(127, 66, kNormal);
  std::vector<uint8_t> pressed = bmp::solid(127, 66, kPressed);
  CCeButton button;
};

TEST_F(ButtonTest, CreateDrawsTheNormalImageAtTheRectangle) {
  create();
  EXPECT_EQ(shown(), kNormal);
  EXPECT_EQ(canvas.at(213, 360), kNormal);
  EXPECT_EQ(canvas.at(339, 425), kNormal);
  EXPECT_EQ(canvas.at(340, 400), 0u);
  EXPECT_EQ(canvas.at(212, 400), 0u);
}

TEST_F(ButtonTest, HitTestFollowsItsEdgeRules) {
  struct Case {
    int x, y, mode;
    bool start_pressed;
    int result;
    uint32_t after;
  };
  const Case cases[] = {
      {213, 400, HIT_PRESS, false, 0, kNormal},    // the left edge is outside for a press
      {214, 400, HIT_PRESS, false, 1, kPressed},   // just inside: the pressed image
      {339, 425, HIT_PRESS, false, 1, kPressed},
      {276, 360, HIT_PRESS, false, 0, kNormal},    // the top edge
      {340, 400, HIT_LEAVE, true, 0, kPressed},    // still inside: edges count for a move
      {213, 426, HIT_LEAVE, true, 0, kPressed},
      {341, 400, HIT_LEAVE, true, 1, kNormal},     // left: the normal image again
      {276, 359, HIT_LEAVE, true, 1, kNormal},
      {214, 400, HIT_RELEASE, true, 1, kNormal},   // released inside: the normal image
      {213, 400, HIT_RELEASE, true, 0, kPressed},  // on the edge: no click, nothing drawn
      {276, 426, HIT_RELEASE, true, 0, kPressed},
  };
  for (const Case& c : cases) {
    create();
    if (c.start_pressed) button.DrawPressed();
    EXPECT_EQ(button.HitTest(c.x, c.y, c.mode), c.result) << c.x << "," << c.y << " mode " << c.mode;
    EXPECT_EQ(shown(), c.after) << c.x << "," << c.y << " mode " << c.mode;
  }
}

TEST_F(ButtonTest, ReleasingLogsAndABrokenImageStillMakesAButton) {
  create();
  button.DrawPressed();
  button.OnLButtonUp();
  EXPECT_EQ(shown(), kNormal);
  EXPECT_TRUE(lines.seen("CCeButton::OnLButtonUp ()"));

  CCeButton broken;
  std::vector<uint8_t> junk(64, 0x55);
  std::fill(canvas.bits, canvas.bits + 800 * 480, 0x777777u);
  EXPECT_EQ(broken.Create(0, 0, 50, 50, canvas.dc, junk.data(), 64, pressed.data(),
                          static_cast<DWORD>(pressed.size())),
            1);
  EXPECT_EQ(canvas.at(10, 10), 0x777777u);  // the normal image did not load: nothing drawn
  broken.DrawPressed();
  EXPECT_EQ(canvas.at(10, 10), kPressed);
}

}  // namespace
