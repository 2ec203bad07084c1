// The values decoded from received sentences, in the order the window keeps them.
#pragma once

#include "platform/windows.h"

constexpr int kSatelliteSlots = 12;

// Fields 2 to 7 of the sensor board's proprietary sentence.
struct SensorRecord {
  LONG value2;
  LONG value3;
  LONG value4;
  LONG counts;
  LONG odometer;
  LONG samples;
};

struct GpsReadings {
  SensorRecord sensor;
  LONG snr[kSatelliteSlots];  // dB-Hz as sent
  LONG prn[kSatelliteSlots];
  float heading;              // course over ground, degrees
  float speed;                // speed over ground, knots
};

// What Disconnect clears: the satellite slots, speed and heading (the sensor record stays).
void ClearSatellitesAndMotion(GpsReadings* readings);
