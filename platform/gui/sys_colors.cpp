// System colours, their brushes, and the system metrics.
#include <mutex>

#include "gdi_objects.h"
#include "platform/sys/screen.h"
#include "platform/user.h"
#include "window_system.h"

namespace {

// Serves fixed answers for system colours, the brushes made from them and system metrics. The
// colour functions index one table directly, so its rows must stay in the order of the COLOR_
// values. Brushes are made on first request and then kept in a cache shared by all callers, while
// metrics are found by searching a short list of pairs.
const COLORREF kColours[] = {
    RGB(200, 200, 200),  // COLOR_SCROLLBAR
    RGB(0, 0, 0),        // COLOR_BACKGROUND
    RGB(0, 0, 128),      // COLOR_ACTIVECAPTION
    RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
    RGB(192, 192, 192),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(0, 0, 0),        // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(192, 192, 192),  // COLOR_ACTIVEBORDER
    RGB(192, 192, 192),  // COLOR_INACTIVEBORDER
    RGB(128, 128, 128),  // COLOR_APPWORKSPACE
    RGB(0, 0, 128),      // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(192, 192, 192),  // COLOR_BTNFACE
    RGB(128, 128, 128),  // COLOR_BTNSHADOW
    RGB(128, 128, 128),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(192, 192, 192),  // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(0, 0, 0),        // COLOR_3DDKSHADOW
    RGB(223, 223, 223),  // COLOR_3DLIGHT
};
// Follows the table's length: with 23 rows the last valid index is 22.
constexpr int kColourCount = sizeof kColours / sizeof kColours[0];

struct Metric {
  int index;
  int value;
};
const Metric kMetrics[] = {
    {SM_CXSCREEN, plat::Screen::kWidth},
    {SM_CYSCREEN, plat::Screen::kHeight},
    {SM_CXVSCROLL, 13},
    {SM_CYCAPTION, plat::gui::kCaptionHeight},
    {SM_CXBORDER, 1},
    {SM_CYBORDER, 1},
    {SM_CXEDGE, 2},
    {SM_CYEDGE, 2},
};

}  // namespace

DWORD GetSysColor(int index) {
  // An unknown index gives 0, which is also the value of black, so a caller can't tell the two
  // apart.
  return index >= 0 && index < kColourCount ? kColours[index] : 0;
}

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= kColourCount) return nullptr;
  static std::mutex mutex;
  static HBRUSH brushes[kColourCount] = {};
  // Covers both the test and the fill, so two threads asking for the same colour at once get one
  // brush.
  std::lock_guard lock(mutex);
  if (!brushes[index]) {
    auto brush = std::make_shared<plat::gui::BrushObject>(kColours[index]);
    brush->stock = true;
    brushes[index] = plat::gui::objects::insert(std::move(brush));
  }
  return brushes[index];
}

int GetSystemMetrics(int index) {
  for (const Metric& m : kMetrics) {
    // Indices are compared, not used as positions, so rows may stand in any order.
    if (m.index == index) return m.value;
  }
  return 0;
}
