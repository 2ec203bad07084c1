// What the program's rules give for each recording in the test data, as a replay sends it:
// the number of sentences shown and the slots, speed and heading at the end. Made by
// recording_expectations.py, which applies the rules with no code in common with the program:
//   python3 tests/gpsprobe/recording_expectations.py tests/fixtures/nmea
#pragma once

#include <ostream>

#include <string>

#include "gps_readings.h"

namespace gpsprobe_test {

struct Recording {
  const char* file;
  int sentences;
  LONG prn[kSatelliteSlots];
  LONG snr[kSatelliteSlots];
  float speed;
  float heading;
};

inline const Recording kRecordings[] = {
    {"com-1289.log", 98, {1, 5, 6, 7, 10, 16, 21, 23, 24, 30, 31, 0},
     {31, 42, 49, 46, 38, 48, 53, 51, 54, 50, 46, 0}, 0.0f, 266.5f},
    {"garmin-geko201.log", 212, {1, 2, 4, 5, 6, 9, 14, 25, 30, 0, 0, 0},
     {41, 40, 36, 48, 46, 46, 47, 36, 50, 0, 0, 0}, 10.8000002f, 0.0f},
    {"gp-320fw-2019-04-07-coldboot.log", 130, {23, 13, 24, 4, 25, 1, 17, 5, 20, 6, 31, 16},
     {40, 40, 0, 40, 13, 90, 90, 270, 40, 0, 41, 40}, 145743.0f, 235948.0f},
    {"haicom-305N.log", 325, {2, 5, 6, 7, 10, 12, 18, 21, 24, 26, 29, 30},
     {25, 44, 39, 38, 35, 43, 30, 38, 40, 38, 38, 44}, 2.1099999f, 96.8600006f},
    {"isync.log", 134, {2, 5, 7, 13, 15, 16, 18, 20, 21, 26, 29, 30},
     {35, 48, 0, 50, 50, 30, 43, 48, 46, 32, 50, 41}, 0.0379999988f, 0.0f},
    {"quectel-eg25-g.log", 861, {13, 14, 17, 19, 5, 7, 12, 15, 20, 24, 30, 27},
     {15, 20, 20, 20, 17, 16, 16, 0, 0, 0, 0, 0}, 1.79999995f, 226.800003f},
    {"st-teseo-liv4f.log", 330, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0f, 0.0f},
    {"ublox-8.log", 1008, {69, 70, 71, 73, 79, 80, 81, 87, 88, 23, 26, 27},
     {19, 27, 22, 21, 19, 21, 40, 32, 31, 32, 24, 30}, 0.00600000005f, 0.0f},
    {"unicore-um621.log", 882, {4, 7, 10, 11, 12, 19, 25, 26, 33, 40, 42, 43},
     {29, 25, 29, 19, 44, 30, 36, 26, 20, 41, 18, 25}, 0.666999996f, 0.0f},
};

// A stream through the splitter (each sentence also made into its text view line) and the
// decoders, as the program's receive handler takes it.
struct Decoded {
  int sentences = 0;
  GpsReadings readings{};
};
Decoded DecodeStream(const std::string& stream);
// Checks the count and the final slots, speed and heading against the table's row.
void ExpectDecodedAs(const Decoded& decoded, const Recording& recording);

// The bytes a replay of the recording sends.
std::string ReplayOf(const std::string& file);
// A test name from the file name.
std::string RecordingName(const Recording& recording);
// How a test parameter prints: its file name.
inline void PrintTo(const Recording& recording, std::ostream* out) { *out << recording.file; }

}  // namespace gpsprobe_test
