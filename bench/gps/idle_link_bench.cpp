// CPU time of the GPS test program's link while it is connected and nothing arrives, per
// minute of platform time: the reader thread must block in WaitCommEvent, not poll. The
// clock runs fast so the minute passes in a second; a poller would still wake as often per
// platform minute and show up here.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "ce_serial.h"
#include "platform/sys/clock.h"
#include "platform/sys/comm_ports.h"
#include "platform/sys/port_map.h"
#include "pty_pair.h"

namespace {

constexpr double kSpeed = 60;
constexpr double kMinuteMs = 60000;

double ProcessCpuMs() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void BM_IdleConnectedMinute(benchmark::State& state) {
  plat::comm::install();
  std::string error;
  auto pty = sim::gps::PtyPair::open(&error);
  if (!pty) {
    state.SkipWithError(error.c_str());
    return;
  }
  plat::ports::set(3, pty->slave_path());
  plat::clock::set_speed(kSpeed);
  double cpu_ms = 0;
  for (auto _ : state) {
    CCeSerial link(nullptr);
    if (!link.Open(3, 9600, 0, 8, 0, 0)) {
      state.SkipWithError("COM3 did not open");
      break;
    }
    double before = ProcessCpuMs();
    plat::clock::sleep_ms(kMinuteMs);
    cpu_ms += ProcessCpuMs() - before;
    link.Close();
  }
  state.counters["cpu_ms_per_idle_minute"] = benchmark::Counter(cpu_ms / state.iterations());
  plat::clock::reset();
  plat::ports::clear();
}
BENCHMARK(BM_IdleConnectedMinute)->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
