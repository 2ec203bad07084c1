// The full-screen images: the update background with its empty progress track, and the
// closing screen shown before the device restarts.
#include <cmath>
#include <numbers>

#include "design.h"

namespace artwork {

namespace {

constexpr float kHeaderHeight = 60;

// Dark sky with a faint glow behind the centre and a header band with the screen's name.
Canvas Backdrop(Fonts& fonts, float glowY) {
  Canvas c(kScreenWidth, kScreenHeight);
  c.VerticalGradient({0, 0, kScreenWidth, kScreenHeight}, colour::kSkyTop, colour::kSkyBottom);
  c.Glow(kScreenWidth / 2.0f, glowY, 330, colour::kAccent, 0.16f);
  c.FillRect({0, 0, kScreenWidth, kHeaderHeight}, colour::kHeader);
  c.FillRect({0, kHeaderHeight, kScreenWidth, kHeaderHeight + 2}, colour::kAccent);
  fonts.bold.SetSize(22);
  fonts.bold.Draw(c, 30, 39, "소프트웨어 업데이트", colour::kText);
  fonts.regular.SetSize(15);
  const std::string tag = "SYSTEM UPDATE";
  fonts.regular.Draw(c, kScreenWidth - 30 - fonts.regular.Width(tag), 37, tag, colour::kTextDim);
  return c;
}

// A download mark: a ring with an arrow pointing into a tray.
void DownloadMark(Canvas& c, float cx, float cy) {
  const float r = 34, w = 4;
  c.FillShape({cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1}, [&](float x, float y) {
    float d = std::hypot(x - cx, y - cy);
    return d <= r && d >= r - w;
  }, colour::kAccentLight);
  c.FillRect({cx - 2, cy - 19, cx + 2, cy + 6}, colour::kText);
  c.FillShape({cx - 12, cy - 2, cx + 12, cy + 14}, [&](float x, float y) {
    return y >= cy - 1 && std::fabs(x - cx) <= (cy + 13 - y) * 0.85f;
  }, colour::kText);
  c.FillRoundRect({cx - 16, cy + 17, cx + 16, cy + 21}, 2, colour::kText);
}

// The empty track sunk into the screen; the bar's columns cover exactly its inside.
void ProgressTrack(Canvas& c) {
  const Rect& t = kProgressTrack;
  c.FillRoundRect({t.left - 2, t.top - 2, t.right + 2, t.bottom + 2}, 4, colour::kTrackEdge);
  c.FillRect(t, colour::kTrack);
}

// A circular arrow: the restart sign.
void RestartMark(Canvas& c, float cx, float cy) {
  const float r = 46, w = 8;
  const float gap = 0.55f;  // radians left open at the top
  c.FillShape({cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1}, [&](float x, float y) {
    float d = std::hypot(x - cx, y - cy);
    float angle = std::atan2(x - cx, -(y - cy));  // 0 at the top, clockwise positive
    if (angle < 0) angle += 2 * std::numbers::pi_v<float>;
    return d <= r && d >= r - w && angle > gap;
  }, colour::kAccentLight);
  // Arrow head at the open end, pointing clockwise.
  float a = gap, mid = r - w / 2;
  float hx = cx + mid * std::sin(a), hy = cy - mid * std::cos(a);
  float tx = std::cos(a), ty = std::sin(a);  // tangent, clockwise
  float nx = std::sin(a), ny = -std::cos(a);  // outward normal
  const float len = 20, half = 14;
  float px = hx - tx * len * 0.35f, py = hy - ty * len * 0.35f;
  auto side = [](float ax, float ay, float bx, float by, float x, float y) {
    return (bx - ax) * (y - ay) - (by - ay) * (x - ax);
  };
  float p1x = px + nx * half, p1y = py + ny * half;
  float p2x = px - nx * half, p2y = py - ny * half;
  float p3x = px - tx * len, p3y = py - ty * len;
  c.FillShape({cx - r - 20, cy - r - 20, cx + r + 20, cy + r + 20}, [&](float x, float y) {
    float s1 = side(p1x, p1y, p2x, p2y, x, y), s2 = side(p2x, p2y, p3x, p3y, x, y), s3 = side(p3x, p3y, p1x, p1y, x, y);
    return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
  }, colour::kAccentLight);
}

}  // namespace

Canvas UpdateBackground(Fonts& fonts) {
  Canvas c = Backdrop(fonts, 250);
  DownloadMark(c, kScreenWidth / 2.0f, 150);
  fonts.bold.SetSize(26);
  fonts.bold.DrawCentred(c, kScreenWidth / 2.0f, 232, "펌웨어를 업데이트하고 있습니다", colour::kText);
  ProgressTrack(c);
  fonts.regular.SetSize(18);
  fonts.regular.DrawCentred(c, kScreenWidth / 2.0f, 300, "업데이트가 끝날 때까지 전원을 끄지 마세요", colour::kTextDim);
  fonts.regular.SetSize(15);
  fonts.regular.DrawCentred(c, kScreenWidth / 2.0f, 452, "업데이트가 끝나면 시스템이 자동으로 다시 시작됩니다",
                            colour::kTextFaint);
  return c;
}

Canvas ClosingScreen(Fonts& fonts) {
  Canvas c = Backdrop(fonts, 230);
  RestartMark(c, kScreenWidth / 2.0f, 185);
  fonts.bold.SetSize(32);
  fonts.bold.DrawCentred(c, kScreenWidth / 2.0f, 300, "시스템을 다시 시작합니다", colour::kText);
  fonts.regular.SetSize(19);
  fonts.regular.DrawCentred(c, kScreenWidth / 2.0f, 342, "잠시만 기다려 주십시오", colour::kTextDim);
  return c;
}

}  // namespace artwork
