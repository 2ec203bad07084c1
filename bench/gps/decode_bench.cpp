// Sentence decoding: sentences per second through the splitter, the text view line and the
// decoders, over every recording in the test data played one after another.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "nmea_log.h"
#include "sentence_decoder.h"
#include "sentence_line.h"
#include "sentence_splitter.h"

namespace {

// Measures NMEA decoding at two scales. One benchmark feeds the joined recordings byte by byte to
// a splitter, then formats and decodes each sentence it completes; the other decodes a single
// fixed sentence over and over, with no splitting or formatting. The recordings are read on the
// first call and kept in a static string, which the benchmark fetches before its loop so that file
// access is not timed.
const std::string& RecordedStream() {
  static const std::string stream = [] {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(NMEA_TESTDATA)) {
      if (entry.path().extension() != ".log") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream data;
      data << in.rdbuf();
      all += sim::gps::replay_bytes(sim::gps::split_nmea_log(data.str()));
    }
    return all;
  }();
  return stream;
}

// One sentence of each kind the program decodes, and one it only shows.
const char* const kSentences[] = {
    "$GPGSV,3,2,11,05,40,083,46,06,17,308,33,07,07,344,,08,66,093,31*7A",
    "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A",
    "$KXMTS,C,-3,2045,312,265764,5,100*1B",
    "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47",
};

void BM_ReceiveRecordedStream(benchmark::State& state) {
  const std::string& stream = RecordedStream();
  int64_t sentences = 0;
  for (auto _ : state) {
    // A new splitter for each pass keeps an unfinished sentence at the end of the stream from
    // running into the start of the next pass.
    SentenceSplitter splitter;
    GpsReadings readings{};
    for (char c : stream) {
      if (!splitter.Feed(static_cast<BYTE>(c))) continue;
      WCHAR line[kSentenceLineChars];
      FormatSentenceLine(splitter.Sentence(), splitter.Length(), line);
      // Nothing else reads the line, so without this the compiler could drop the formatting.
      benchmark::DoNotOptimize(line);
      DecodeSentence(splitter.Sentence(), splitter.Length(), &readings);
      ++sentences;
    }
    benchmark::DoNotOptimize(readings);
  }
  // The count already spans all iterations, while the stream size below has to be multiplied by
  // them.
  state.SetItemsProcessed(sentences);
  state.SetBytesProcessed(static_cast<int64_t>(stream.size()) * state.iterations());
  state.SetLabel("items = sentences");
}
BENCHMARK(BM_ReceiveRecordedStream)->Unit(benchmark::kMillisecond);

void BM_DecodeSentence(benchmark::State& state) {
  const std::string sentence = kSentences[state.range(0)];
  GpsReadings readings{};
  for (auto _ : state) {
    DecodeSentence(sentence.data(), static_cast<LONG>(sentence.size()), &readings);
    benchmark::DoNotOptimize(readings);
  }
  state.SetItemsProcessed(state.iterations());
  // Skips the '$' and takes the five-character sentence name, such as GPRMC.
  state.SetLabel(sentence.substr(1, 5));
}
// The range is inclusive and indexes kSentences, so it must grow with that array.
BENCHMARK(BM_DecodeSentence)->DenseRange(0, 3);

}  // namespace

BENCHMARK_MAIN();
