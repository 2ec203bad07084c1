// The update screen's artwork: where the program draws each image (these rectangles are the
// screen's own) and the drawings themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"
#include "text_painter.h"

namespace artwork {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 480;
constexpr Rect kProgressTrack{132, 257, 669, 262};
constexpr Rect kMessageBox{125, 89, 675, 427};
constexpr Rect kOkButton{213, 360, 340, 426};
constexpr Rect kNoButton{461, 360, 585, 426};

// Palette of the design.
namespace colour {
constexpr Rgb kSkyTop = Hex(0x16203A);
constexpr Rgb kSkyBottom = Hex(0x070B16);
constexpr Rgb kHeader = Hex(0x111A2E);
constexpr Rgb kAccent = Hex(0x7B55EE);
constexpr Rgb kAccentLight = Hex(0xB59CFF);
constexpr Rgb kText = Hex(0xEEF1F8);
constexpr Rgb kTextDim = Hex(0x9AA4BC);
constexpr Rgb kTextFaint = Hex(0x68728A);
constexpr Rgb kTrack = Hex(0x252C42);
constexpr Rgb kTrackEdge = Hex(0x0B0F1B);
constexpr Rgb kPanel = Hex(0x1A2135);
constexpr Rgb kPanelTitle = Hex(0x232B45);
constexpr Rgb kPanelEdge = Hex(0x46537A);
}  // namespace colour

struct Fonts {
  TextPainter bold;
  TextPainter regular;
  bool Open(std::string* error);
};

Canvas UpdateBackground(Fonts& fonts);
Canvas ClosingScreen(Fonts& fonts);
// The message box frame, drawn over the background it will cover so that its rounded
// corners blend into it.
Canvas MessageBoxFrame(const Canvas& background);

enum class ButtonKind { Ok, No };
// A button image cut from the frame at its place on the screen, with the label drawn on it.
Canvas Button(const Canvas& frame, ButtonKind kind, bool pressed, Fonts& fonts);

// One column of the filled progress bar, top row lightest, and its five colours.
std::vector<Rgb> ProgressPalette();
Canvas ProgressColumn();

// The program icon and its opacity per pixel.
Canvas ProgramIcon(int size, std::vector<std::uint8_t>* alpha);

}  // namespace artwork
