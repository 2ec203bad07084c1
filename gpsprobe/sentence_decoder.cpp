/*
 * Recognises a sentence by single characters at fixed positions and stores its numbers in the
 * readings. DecodeSentence classifies first, then passes the text to the decoder for that kind,
 * which picks comma-separated fields by number through SentenceFields. Sensor values that cannot
 * be read become 0, whereas satellite, speed and heading values keep what they had. The functions
 * hold no state between calls.
 */
#include "sentence_decoder.h"

#include "sentence_fields.h"

namespace {

constexpr LONG kSensorFirstField = 2;
constexpr LONG kSatelliteMessageField = 2;
constexpr LONG kSatelliteFirstPrnField = 4;
constexpr LONG kSatelliteSnrOffset = 3;  // snr follows prn, elevation, azimuth
constexpr LONG kFieldsPerSatellite = 4;
constexpr LONG kSatellitesPerMessage = 4;
constexpr LONG kSatelliteMessages = 3;
constexpr LONG kSpeedField = 7;
constexpr LONG kHeadingField = 8;

// The length test comes first, so a sentence too short for the position simply does not match.
bool CharAt(const char* s, LONG length, LONG position, char c) { return position < length && s[position] == c; }

}  // namespace

// The first match wins. In "$GPGSV" positions 4 and 5 are S and V; in "$GPRMC" position 3 is R.
SentenceKind ClassifySentence(const char* s, LONG length) {
  if (CharAt(s, length, 1, kSensorPrefix[0])) return kSentenceSensor;
  if (CharAt(s, length, 4, 'S') && CharAt(s, length, 5, 'V')) return kSentenceSatellites;
  if (CharAt(s, length, 3, 'R')) return kSentenceMinimum;
  return kSentenceOther;
}

void DecodeSensorSentence(const char* s, LONG length, SensorRecord* sensor) {
  SentenceFields fields(s, length);
  LONG* values[] = {&sensor->value2, &sensor->value3,   &sensor->value4,
                    &sensor->counts, &sensor->odometer, &sensor->samples};
  LONG k = kSensorFirstField;
  for (LONG* value : values) {
    // The field number advances even when a read fails, so the later values still come from their
    // own fields.
    if (!fields.ReadInt(k++, value)) *value = 0;
  }
}

void DecodeSatellitesInView(const char* s, LONG length, LONG* prn, LONG* snr) {
  SentenceFields fields(s, length);
  LONG message = 0;
  if (!fields.ReadInt(kSatelliteMessageField, &message)) return;
  // The message number comes from the sentence and selects array slots, so it is checked before
  // use. Message 3 starts at slot 8 and ends at 11, the last one; higher numbers are ignored.
  if (message < 1 || message > kSatelliteMessages) return;
  LONG first = (message - 1) * kSatellitesPerMessage;
  DecodeSatelliteGroups(s, length, &prn[first], &snr[first]);
}

void DecodeSatelliteGroups(const char* s, LONG length, LONG* prn, LONG* snr) {
  SentenceFields fields(s, length);
  for (LONG j = 0; j < kSatellitesPerMessage; ++j) {
    // The satellite numbers are in fields 4, 8, 12 and 16, and their signal values in 7, 11, 15
    // and 19.
    LONG k = kSatelliteFirstPrnField + kFieldsPerSatellite * j;
    // A lone field after the last group is the signal id of newer receivers, not a
    // satellite; a group cut short still carries its satellite number.
    if (k >= fields.Count()) break;
    fields.ReadInt(k, &prn[j]);
    fields.ReadInt(k + kSatelliteSnrOffset, &snr[j]);
  }
}

void DecodeMinimumSentence(const char* s, LONG length, float* speed, float* heading) {
  SentenceFields fields(s, length);
  // The two reads are independent: an empty heading field does not stop the speed from being
  // updated.
  fields.ReadFloat(kSpeedField, speed);
  fields.ReadFloat(kHeadingField, heading);
}

SentenceKind DecodeSentence(const char* s, LONG length, GpsReadings* readings) {
  SentenceKind kind = ClassifySentence(s, length);
  switch (kind) {
    case kSentenceSensor:
      DecodeSensorSentence(s, length, &readings->sensor);
      break;
    case kSentenceSatellites:
      DecodeSatellitesInView(s, length, readings->prn, readings->snr);
      break;
    case kSentenceMinimum:
      DecodeMinimumSentence(s, length, &readings->speed, &readings->heading);
      break;
    case kSentenceOther:
      break;
  }
  return kind;
}
