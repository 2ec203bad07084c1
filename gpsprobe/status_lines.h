// The four lines of the status view.
#pragma once

#include "gps_readings.h"
#include "platform/windows.h"

constexpr int kStatusLines = 4;
constexpr int kStatusLineChars = 128;
constexpr int kStatusLineHeight = 30;
constexpr LONG kStatusFontHeight = 24;

// Supply voltage from the sensor record: ((counts * 5) / samples) / 4095 volts, the first
// division an integer one. With samples 0 it is 0.
double SensorVoltage(const SensorRecord& sensor);

// "Counts : ...\tSamples : ...", "Voltage : ...V", "Spd : ...    Heading : ...", "Odo : ...".
void FormatStatusLines(const GpsReadings& readings, WCHAR lines[kStatusLines][kStatusLineChars]);
