// What a complete sentence is, by its character positions, and the three decoders.
#pragma once

#include "gps_readings.h"
#include "platform/windows.h"

// The sensor board's proprietary sentences start with this identifier; only its first letter
// is compared.
constexpr char kSensorPrefix[] = "KXMT";

enum SentenceKind {
  kSentenceOther = 0,   // only shown
  kSentenceSensor,      // position 1 is "K": counts, samples, odometer
  kSentenceSatellites,  // positions 4 and 5 are "SV": satellites in view, any talker
  kSentenceMinimum,     // position 3 is "R": speed and heading
};

SentenceKind ClassifySentence(const char* sentence, LONG length);

// Fields 2 to 7 into the record; an unreadable field stores 0.
void DecodeSensorSentence(const char* sentence, LONG length, SensorRecord* sensor);
// Message 1, 2 or 3 fills slots 0-3, 4-7 or 8-11; an unreadable value stays.
void DecodeSatellitesInView(const char* sentence, LONG length, LONG* prn, LONG* snr);
// The four satellites of one satellites-in-view message, whatever its message number: prn[j]
// and snr[j] (j = 0..3) of the message's j-th group; an unreadable value stays.
void DecodeSatelliteGroups(const char* sentence, LONG length, LONG* prn, LONG* snr);
// Speed from field 7, heading from field 8; an unreadable value stays.
void DecodeMinimumSentence(const char* sentence, LONG length, float* speed, float* heading);

// Classifies and decodes into `readings`; returns the kind, which tells the window what to
// redraw.
SentenceKind DecodeSentence(const char* sentence, LONG length, GpsReadings* readings);
