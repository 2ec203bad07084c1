/*
 * Zeroes the satellite slots, speed and heading, leaving the sensor record alone.
 */
#include "gps_readings.h"

void ClearSatellitesAndMotion(GpsReadings* readings) {
  for (int i = 0; i < kSatelliteSlots; ++i) {
    readings->snr[i] = 0;
    readings->prn[i] = 0;
  }
  readings->speed = 0.0f;
  readings->heading = 0.0f;
}
