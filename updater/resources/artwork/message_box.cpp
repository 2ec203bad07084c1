// The message box frame and its OK / No buttons in normal and pressed looks.
#include "design.h"

namespace artwork {

namespace {

constexpr float kRadius = 16;
constexpr float kEdge = 2;
constexpr float kTitleBottom = 70;  // the program draws the title in the band above
constexpr float kButtonInsetX = 5, kButtonTop = 8, kButtonBottom = 12;

// Each look has its own gradient ends for both states; the edge colour is used only when not
// pressed.
struct ButtonLook {
  const char* label;
  Rgb normalTop, normalBottom, pressedTop, pressedBottom, edge;
};

const ButtonLook& Look(ButtonKind kind) {
  // Static, so the returned reference stays valid after the call.
  static const ButtonLook kOk{"확인", Hex(0x8A66F4), Hex(0x6440D6), Hex(0x4E30A8), Hex(0x3F2690), Hex(0xA88CFF)};
  static const ButtonLook kNo{"아니오", Hex(0x4D5877), Hex(0x3A4460), Hex(0x363F5A), Hex(0x2B334A), Hex(0x6A7699)};
  return kind == ButtonKind::Ok ? kOk : kNo;
}

}  // namespace

Canvas MessageBoxFrame(const Canvas& background) {
  const Rect& at = kMessageBox;
  int w = static_cast<int>(at.right - at.left), h = static_cast<int>(at.bottom - at.top);
  // Starting from the background's own pixels leaves them visible outside the rounded corners and
  // gives the smoothed edge something to blend with.
  Canvas c = background.Crop(static_cast<int>(at.left), static_cast<int>(at.top), w, h);
  Rect whole{0, 0, static_cast<float>(w), static_cast<float>(h)};
  // The border is what remains of this fill once the panel covers all but its outer 2 pixels.
  c.FillRoundRect(whole, kRadius, colour::kPanelEdge);
  Rect inside{kEdge, kEdge, w - kEdge, h - kEdge};
  c.FillRoundRect(inside, kRadius - kEdge, colour::kPanel);
  // Title band: the inside's top part, rounded at the top only.
  c.FillShape({kEdge, kEdge, w - kEdge, kTitleBottom}, [&](float x, float y) {
    // Testing against the whole panel shape rounds only the top corners, as the band ends far
    // above the lower ones.
    return y < kTitleBottom && InsideRoundRect(inside, kRadius - kEdge, x, y);
  }, colour::kPanelTitle);
  c.FillRect({kEdge, kTitleBottom, w - kEdge, kTitleBottom + 1}, colour::kPanelEdge);
  // Covers the band's last three rows, 40 pixels short of the panel at each side.
  c.FillRect({kEdge + 40, kTitleBottom - 3, w - kEdge - 40, kTitleBottom}, colour::kAccent);
  return c;
}

Canvas Button(const Canvas& frame, ButtonKind kind, bool pressed, Fonts& fonts) {
  const Rect& at = kind == ButtonKind::Ok ? kOkButton : kNoButton;
  int w = static_cast<int>(at.right - at.left), h = static_cast<int>(at.bottom - at.top);
  // Both rectangles are in screen coordinates, while the frame starts at the message box corner:
  // the OK button is cut at 213 - 125 = 88, 360 - 89 = 271.
  Canvas c = frame.Crop(static_cast<int>(at.left - kMessageBox.left), static_cast<int>(at.top - kMessageBox.top), w, h);
  const ButtonLook& look = Look(kind);
  Rect face{kButtonInsetX, kButtonTop, w - kButtonInsetX, h - kButtonBottom};
  Rgb top = pressed ? look.pressedTop : look.normalTop;
  Rgb bottom = pressed ? look.pressedBottom : look.normalBottom;
  // This fill shows only as a one-pixel outline once the gradient covers the rest; pressed, it
  // takes the gradient's dark end, so the light rim disappears.
  c.FillRoundRect(face, 12, pressed ? look.pressedBottom : look.edge);
  Rect fill{face.left + 1, face.top + 1, face.right - 1, face.bottom - 1};
  c.FillShape(fill, [&](float x, float y) { return InsideRoundRect(fill, 11, x, y); },
              [&](int, int y) { return Mix(top, bottom, (y - fill.top) / (fill.bottom - fill.top)); });
  fonts.bold.SetSize(24);
  fonts.bold.DrawInBox(c, face, look.label, pressed ? Hex(0xD6CFEE) : colour::kText, pressed ? 1.0f : 0.0f);
  return c;
}

}  // namespace artwork
