// NandEcc::Compute beside a plain 32-bit XOR reduction of the same 512-byte parts; prints the
// throughput ratio at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "nand_ecc.h"

namespace {

// Runs the ECC and a simple XOR over the same buffer, one 512-byte part at a time, so that their
// rates can be compared. RatioReporter notes each run's rate while it prints the usual table. The
// ratio has to wait until all runs are over, because the XOR benchmark it divides by is registered
// last.
constexpr size_t kBufferBytes = 64 * 1024;  // 128 parts: stays in the first-level cache
constexpr size_t kPart = NandEcc::kPartBytes;

const std::vector<uint8_t>& Buffer() {
  static std::vector<uint8_t> buffer = [] {
    // The spare bytes let the run at offset 1 read its last part, which ends one byte past 64 KiB.
    std::vector<uint8_t> b(kBufferBytes + 4);
    // A fixed seed gives the same bytes in every run.
    std::mt19937 rng(1);
    for (auto& v : b) v = static_cast<uint8_t>(rng());
    return b;
  }();
  return buffer;
}

uint32_t XorReduce(const uint8_t* part) {
  uint32_t x = 0;
  for (size_t i = 0; i < kPart; i += 4) {
    uint32_t w;
    // memcpy reads a word without requiring alignment. The loop relies on the part size being a
    // multiple of 4.
    std::memcpy(&w, part + i, 4);
    x ^= w;
  }
  return x;
}

void BM_NandEccCompute(benchmark::State& state) {
  const uint8_t* data = Buffer().data() + state.range(0);
  BYTE ecc[3];
  for (auto _ : state) {
    for (size_t off = 0; off < kBufferBytes; off += kPart) {
      NandEcc::Compute(ecc, data + off);
      benchmark::DoNotOptimize(ecc);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBufferBytes));
}

void BM_Xor32Reduce(benchmark::State& state) {
  const uint8_t* data = Buffer().data();
  for (auto _ : state) {
    for (size_t off = 0; off < kBufferBytes; off += kPart) {
      uint32_t x = XorReduce(data + off);
      benchmark::DoNotOptimize(x);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBufferBytes));
}

BENCHMARK(BM_NandEccCompute)->Arg(0)->ArgName("offset");
BENCHMARK(BM_NandEccCompute)->Arg(1)->ArgName("offset");
BENCHMARK(BM_Xor32Reduce);

// Console output plus the bytes per second of every run, for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      auto it = r.counters.find("bytes_per_second");
      // The name includes the argument, as in BM_NandEccCompute/offset:1, so the two offsets get
      // separate entries.
      if (it != r.counters.end()) rates_[r.benchmark_name()] = it->second.value;
    }
  }
  void PrintRatio() const {
    auto xor32 = rates_.find("BM_Xor32Reduce");
    // Without an XOR rate, for example when a filter left that benchmark out, there is nothing to
    // divide by and no ratio is printed.
    if (xor32 == rates_.end() || xor32->second <= 0) return;
    for (const auto& [name, rate] : rates_) {
      // rfind from position 0 tests whether the name starts with this prefix, whatever argument
      // follows.
      if (name.rfind("BM_NandEccCompute", 0) != 0) continue;
      std::printf("%s: %.0f MB/s = %.1f %% of the XOR reduction (%.0f MB/s)\n", name.c_str(),
                  rate / 1e6, 100.0 * rate / xor32->second, xor32->second / 1e6);
    }
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio();
  benchmark::Shutdown();
  return 0;
}
