// Received bytes through the GPS test program's splitter and decoders, and the values they
// give into the views' lines. Each sentence is decoded from a heap copy of exactly its
// length, so a read past the sentence is caught.
#include <cstdint>
#include <cstring>
#include <vector>

#include "sentence_decoder.h"
#include "sentence_line.h"
#include "sentence_splitter.h"
#include "signal_bars.h"
#include "status_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SentenceSplitter splitter;
  GpsReadings readings{};
  for (size_t i = 0; i < size; ++i) {
    if (!splitter.Feed(data[i])) continue;
    std::vector<char> sentence(splitter.Sentence(), splitter.Sentence() + splitter.Length());
    std::vector<WCHAR> line(kSentenceLineChars);
    FormatSentenceLine(sentence.data(), static_cast<LONG>(sentence.size()), line.data());
    DecodeSentence(sentence.data(), static_cast<LONG>(sentence.size()), &readings);
  }
  WCHAR lines[kStatusLines][kStatusLineChars];
  FormatStatusLines(readings, lines);
  for (int slot = 0; slot < kSatelliteSlots; ++slot) {
    WCHAR label[kSatelliteLabelChars];
    FormatSatelliteLabel(readings.prn[slot], readings.snr[slot], label);
    if (SignalBarWidth(readings.snr[slot]) > 300) __builtin_trap();  // wider than the bar bitmap
  }
  return 0;
}
