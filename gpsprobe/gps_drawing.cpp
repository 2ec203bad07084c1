// Drawing: the satellite list with signal bars in the back buffer, the status view's four
// lines, and painting the window from the back buffer.
#include "gps_window.h"
#include "signal_bars.h"
#include "status_lines.h"

namespace {

// The two views cover the client area from x 0 to 520 above the buttons, so the satellite
// list is drawn beside them, where it can be seen.
constexpr LONG kViewsRight = 520;

// Creates the font of the description at `height` and selects it; the window keeps both.
void SelectFont(CCeGpsWindow* w, HDC dc, LONG height) {
  w->fontSpec.lfHeight = height;
  w->font = CreateFontIndirectW(&w->fontSpec);
  w->savedFont = static_cast<HFONT>(SelectObject(dc, w->font));
}

void RestoreFont(CCeGpsWindow* w, HDC dc) {
  SelectObject(dc, w->savedFont);
  DeleteObject(w->font);
  w->font = nullptr;
}

void DrawSatelliteList(CCeGpsWindow* w) {
  RECT r;
  GetClientRect(w->window, &r);
  SelectFont(w, w->backDc, kSatelliteFontHeight);
  FillRect(w->backDc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  r.left += kViewsRight + kSatelliteLabelX;
  SetBkMode(w->backDc, TRANSPARENT);
  for (int i = 0; i < kSatelliteSlots; ++i) {
    SetTextColor(w->backDc, RGB(0, 0, 0));
    WCHAR label[kSatelliteLabelChars];
    FormatSatelliteLabel(w->readings.prn[i], w->readings.snr[i], label);
    DrawTextW(w->backDc, label, -1, &r, 0);
    r.top += kSatelliteRowHeight;
  }
  RestoreFont(w, w->backDc);
}

void DrawSignalBars(CCeGpsWindow* w) {
  HDC barDc = CreateCompatibleDC(w->backDc);
  w->savedBitmap = static_cast<HBITMAP>(SelectObject(barDc, w->barBitmap));
  RECT r;
  GetClientRect(w->window, &r);
  for (int i = 0; i < kSatelliteSlots; ++i) {
    LONG width = SignalBarWidth(w->readings.snr[i]);
    if (width != 0)
      BitBlt(w->backDc, r.left + kViewsRight + kSignalBarX, r.top + kSatelliteRowHeight * i, width, kSignalBarHeight, barDc, 0, 0,
             SRCCOPY);
  }
  SelectObject(barDc, w->savedBitmap);
  DeleteDC(barDc);
}

}  // namespace

void CCeGpsWindow::DrawStatusView() {
  HDC dc = GetDC(statusView);
  RECT r;
  GetClientRect(statusView, &r);
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SelectFont(this, dc, kStatusFontHeight);
  WCHAR lines[kStatusLines][kStatusLineChars];
  FormatStatusLines(readings, lines);
  for (int i = 0; i < kStatusLines; ++i) {
    DrawTextW(dc, lines[i], -1, &r, 0);
    r.top += kStatusLineHeight;
  }
  RestoreFont(this, dc);
  ReleaseDC(statusView, dc);
}

void CCeGpsWindow::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  if (backDc) {
    DrawSatelliteList(this);
    DrawSignalBars(this);
    const RECT& u = ps.rcPaint;
    BitBlt(dc, u.left, u.top, u.right - u.left, u.bottom - u.top, backDc, u.left, u.top, SRCCOPY);
  }
  EndPaint(window, &ps);
}
