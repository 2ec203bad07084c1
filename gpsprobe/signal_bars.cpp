/*
 * Looks up the bar width for an snr in a table and formats the text of a satellite's row.
 */
#include "signal_bars.h"

const LONG SignalBarWidths[kSignalBarLevels] = {
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 0-9
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 10-19
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 20-29
    5,   10,  20,  30,  40,  50,  60,  70,  80,  90,   // 30-39
    100, 110, 120, 130, 140, 150, 160, 160, 160, 160,  // 40-49
};

LONG SignalBarWidth(LONG snr) {
  if (snr < 0) return 0;
  // An snr of 60 gets the entry for 49, which is 160; 35 gives 50.
  if (snr >= kSignalBarLevels) return SignalBarWidths[kSignalBarLevels - 1];
  return SignalBarWidths[snr];
}

int FormatSatelliteLabel(LONG prn, LONG snr, WCHAR* label) { return wsprintfW(label, u"(%d):%02d", prn, snr); }
