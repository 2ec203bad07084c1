// A 256 KiB controller download through the serial link against the simulated PMC at clock
// speed 1, beside the lower bound the protocol itself fixes: per block the 100 ms pause, the
// frame's bytes at 115200 baud and the one-byte acknowledgement. The ratio is what the link,
// the pty and the PMC's thread add. Also the frame assembly alone.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "ce_serial.h"
#include "platform/sys/clock.h"
#include "platform/sys/comm_ports.h"
#include "platform/sys/debug_log.h"
#include "platform/sys/device_profile.h"
#include "pmc_on_port.h"
#include "pmc_protocol.h"
#include "pmc_wire.h"

namespace {

constexpr DWORD kImageBytes = 256 * 1024;
constexpr double kPauseMs = 100;

std::vector<BYTE> Image(DWORD size) {
  std::vector<BYTE> image(size);
  DWORD x = 2463534242u;
  for (BYTE& b : image) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<BYTE>(x);
  }
  return image;
}

// The protocol's own time for sending `image` (already patched): every frame and every
// acknowledgement on the wire at 115200 baud, and the pause after each block.
double LowerBoundMs(const std::vector<BYTE>& image) {
  double bytes = 0;
  double blocks = 0;
  for (size_t pos = 0; pos < image.size(); pos += PMC_BLOCK_SIZE) {
    std::vector<BYTE> block(PMC_BLOCK_SIZE, 0xFF);
    size_t n = std::min<size_t>(PMC_BLOCK_SIZE, image.size() - pos);
    std::copy(image.begin() + pos, image.begin() + pos + n, block.begin());
    BYTE command = image.size() - pos <= PMC_BLOCK_SIZE ? CMD_DATA_LAST : CMD_DATA;
    ControllerFrame frame;
    bytes += PmcProtocol::BuildFrame(command, block.data(), PMC_BLOCK_SIZE, &frame) + 1;
    ++blocks;
  }
  return bytes * sim::pmc::byte_ms(sim::pmc::kDownloadBaud) + blocks * kPauseMs;
}

struct Bench {
  std::filesystem::path dir;
  CCeSerial link{nullptr};

  Bench() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pmc-bench-XXXXXX").string();
    dir = mkdtemp(pattern.data());
    std::string error;
    plat::profile::set(plat::DeviceProfile::open(dir / "device", &error));
    plat::debug_log::set_quiet(true);
    plat::comm::install();
    SetSerialProfile(kCtlwrightSerialProfile);
    if (!sim::pmc::start_pmc_on_port(3, {}, &error)) std::fprintf(stderr, "pmc: %s\n", error.c_str());
  }
  ~Bench() {
    if (link.IsOpen()) link.Close();
    sim::pmc::stop_pmc_on_port();
    std::filesystem::remove_all(dir);
  }
};

void BM_Download256KiB(benchmark::State& state) {
  plat::clock::set_speed(1);
  Bench bench;
  if (PmcProtocol::SwitchToDownloadMode(&bench.link, nullptr) != PMC_SWITCH_READY || !PmcProtocol::Sync(&bench.link)) {
    state.SkipWithError("the simulated PMC did not answer");
    return;
  }
  std::vector<BYTE> image;
  double measured_ms = 0;
  for (auto _ : state) {
    image = Image(kImageBytes);
    auto start = std::chrono::steady_clock::now();
    BOOL ok = PmcProtocol::SendImage(&bench.link, image.data(), kImageBytes, nullptr);
    measured_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!ok) state.SkipWithError("the transfer failed");
  }
  double bound_ms = LowerBoundMs(image);
  state.counters["measured_ms"] = measured_ms;
  state.counters["bound_ms"] = bound_ms;
  state.counters["ratio"] = measured_ms / bound_ms;
  state.counters["images_received"] = static_cast<double>(sim::pmc::pmc_on_port()->status().images_received);
}
BENCHMARK(BM_Download256KiB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildFrame(benchmark::State& state) {
  plat::debug_log::set_quiet(true);
  std::vector<BYTE> block = Image(PMC_BLOCK_SIZE);
  ControllerFrame frame;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PmcProtocol::BuildFrame(CMD_DATA, block.data(), PMC_BLOCK_SIZE, &frame));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * PMC_BLOCK_SIZE);
}
BENCHMARK(BM_BuildFrame);

}  // namespace

BENCHMARK_MAIN();
