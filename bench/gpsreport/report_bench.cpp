// The report of a one-hour log at 9600 baud, stage by stage: the simulated board's live cycle
// filled up to the line's 960 bytes a second with the sentences a receiver adds (the board's
// answer, VTG, GLL, ZDA, GST, GBS, GLONASS satellites), about 3.4 MB.
//
//   gpsreport_bench                    the stages (Google Benchmark)
//   gpsreport_bench --write-log=FILE   writes the log, for bench/gpsreport/compare.py
#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "figures.h"
#include "live_cycle.h"
#include "nmea_sentence.h"
#include "recording.h"
#include "report_plot.h"
#include "report_text.h"
#include "verdict.h"

namespace {

// Builds an hour of receiver output in memory and times the report stages on it. HourLog joins
// each second's live cycle with as many Filler sentences as fit on the line, and keeps the result
// in a static string that the stages share. The stages after reading prepare their inputs before
// the timed loop, so each measures its own work alone. With the write option, main saves the same
// log to a file and runs no benchmark.
constexpr int kSeconds = 3600;
constexpr size_t kLineBytesPerSecond = 960;  // 9600 baud, ten bit times a byte
// Must stay at midnight of the date written in the GPZDA sentence: Filler works out its clock
// times from k alone.
constexpr int64_t kFirstSecond = 1766275200;  // 2025-12-21 00:00:00 UTC

// The extra sentences of second k, one after another, until the second is full.
std::string Filler(int k, const std::string& cycle) {
  using sim::gps::format;
  using sim::gps::nmea_sentence;
  // For k = 3599 this gives 00:59:59.
  int h = k / 3600, m = k / 60 % 60, s = k % 60;
  std::string out;
  size_t answer = cycle.find("$KXMTS,C,");
  if (answer != std::string::npos) {
    // Takes the text between '$' and '*'. The first eight characters, "KXMTS,C,", are then
    // replaced, so "KXMTS,C,-3,2045" becomes "KXMTS,A0,-3,2045".
    std::string body = cycle.substr(answer + 1, cycle.find('*', answer) - answer - 1);
    out += nmea_sentence("KXMTS,A0," + body.substr(8));
  }
  // The factor 1.0 turns the integer course into the double that %.1f needs.
  out += nmea_sentence(format("GPVTG,%.1f,T,,M,%.1f,N,%.1f,K,A", k % 360 * 1.0, 12.5, 23.1));
  out += nmea_sentence(format("GPGLL,3733.9900,N,12658.6800,E,%02d%02d%02d.00,A,A", h, m, s));
  out += nmea_sentence(format("GPZDA,%02d%02d%02d.00,21,12,2025,00,00", h, m, s));
  out += nmea_sentence(format("GPGST,%02d%02d%02d.00,11,,,,0.70,0.49,1.1", h, m, s));
  out += nmea_sentence("GLGSA,A,3,65,66,67,68,69,70,71,72,,,,,1.71,1.01,1.38");
  out += nmea_sentence(format("GPGBS,%02d%02d%02d.00,0.7,0.5,1.1,,,,", h, m, s));
  // Ten satellites spread over three messages as 4, 4 and 2: message 2 carries numbers 69 to 72,
  // and message 3 only 73 and 74.
  for (int msg = 1; msg <= 3; ++msg) {
    std::string gsv = format("GLGSV,3,%d,10", msg);
    for (int j = 0; j < 4 && (msg - 1) * 4 + j < 10; ++j)
      gsv += format(",%02d,%02d,%03d,%02d", 65 + (msg - 1) * 4 + j, 20 + j * 15, (k + j * 40) % 360, 25 + j * 5);
    out += nmea_sentence(gsv);
  }
  return out;
}

// The log is built once, on the first call, and returned by reference afterwards.
const std::string& HourLog() {
  static const std::string log = [] {
    sim::gps::BoardOptions options;
    sim::gps::LiveCycle live(options, kFirstSecond);
    std::string all;
    for (int k = 0; k < kSeconds; ++k) {
      std::string second = live.next();
      std::string filler = Filler(k, second);
      // Whole sentences only, as many as the second has room for.
      size_t room = kLineBytesPerSecond - second.size(), end = 0;
      // Moves end past each sentence that still fits. With room for 100 bytes and newlines at 39,
      // 79 and 119, end goes to 40, then 80, and stops there because 120 is too many.
      for (size_t next; (next = filler.find('\n', end)) != std::string::npos && next + 1 <= room;) end = next + 1;
      all += second + filler.substr(0, end);
    }
    return all;
  }();
  return log;
}

void BM_ReadRecording(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(gpsreport::ReadRecording(HourLog()));
  state.SetBytesProcessed(static_cast<int64_t>(HourLog().size()) * state.iterations());
}
BENCHMARK(BM_ReadRecording)->Unit(benchmark::kMillisecond);

// The same thresholds supply the levels for the figures and the limits for the verdict, so both
// calls must get the same t.
void BM_FiguresAndVerdict(benchmark::State& state) {
  gpsreport::Recording r = gpsreport::ReadRecording(HourLog());
  gpsreport::Thresholds t;
  for (auto _ : state) {
    gpsreport::Figures f = gpsreport::ComputeFigures(r, t.levels);
    benchmark::DoNotOptimize(gpsreport::Judge(f, t));
  }
}
BENCHMARK(BM_FiguresAndVerdict)->Unit(benchmark::kMillisecond);

void BM_Json(benchmark::State& state) {
  gpsreport::Recording r = gpsreport::ReadRecording(HourLog());
  gpsreport::Thresholds t;
  gpsreport::Figures f = gpsreport::ComputeFigures(r, t.levels);
  std::vector<gpsreport::Verdict> v = gpsreport::Judge(f, t);
  // Writing to /dev/null leaves the cost of formatting in the timing but keeps the disk out of it.
  std::FILE* sink = std::fopen("/dev/null", "w");
  for (auto _ : state) gpsreport::WriteJson(sink, "hour.log", r, f, v);
  std::fclose(sink);
}
BENCHMARK(BM_Json)->Unit(benchmark::kMillisecond);

void BM_Png(benchmark::State& state) {
  gpsreport::Recording r = gpsreport::ReadRecording(HourLog());
  gpsreport::Thresholds t;
  gpsreport::Figures f = gpsreport::ComputeFigures(r, t.levels);
  std::vector<gpsreport::Verdict> v = gpsreport::Judge(f, t);
  // A writable array, because mkstemp replaces the X characters in place. Only the name is needed
  // afterwards, so the descriptor is closed at once, and every iteration rewrites the same file.
  char path[] = "/tmp/gpsreport_benchXXXXXX";
  int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  std::string error;
  for (auto _ : state)
    if (!gpsreport::WriteReportPng(path, "hour.log", r, f, t, v, &error)) state.SkipWithError(error.c_str());
  std::remove(path);
}
BENCHMARK(BM_Png)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // sizeof counts the terminating zero, hence the - 1: twelve characters are compared, and the
  // file name starts right after them.
  constexpr const char kWrite[] = "--write-log=";
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], kWrite, sizeof kWrite - 1) == 0) {
      std::ofstream out(argv[i] + sizeof kWrite - 1, std::ios::binary);
      out << HourLog();
      return out ? 0 : 1;
    }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
