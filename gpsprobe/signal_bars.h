// The satellite list: one row per slot with "(prn):snr" and a signal bar cut from the
// 300x20 gradient bitmap.
#pragma once

#include "platform/windows.h"

constexpr int kSignalBarLevels = 50;  // snr 0..49
extern const LONG SignalBarWidths[kSignalBarLevels];

constexpr LONG kSatelliteRowHeight = 33;
constexpr LONG kSatelliteLabelX = 3;
constexpr LONG kSignalBarX = 90;
constexpr LONG kSignalBarHeight = 20;
constexpr LONG kSatelliteFontHeight = 20;
constexpr int kSatelliteLabelChars = 32;

// Bar width for an snr: none below 0, the widest above 49.
LONG SignalBarWidth(LONG snr);
// "(prn):snr" with the snr in at least two digits.
int FormatSatelliteLabel(LONG prn, LONG snr, WCHAR* label);
