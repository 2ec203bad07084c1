// Platform time: real steady time scaled by the speed factor.
#include "platform/sys/clock.h"

#include <mutex>
#include <thread>

#include "platform/core.h"

namespace plat::clock {
namespace {

struct State {
  std::mutex mutex;
  RealClock::time_point base_real = RealClock::now();
  double base_ms = 0;  // platform time at base_real
  double speed = 1.0;
};

State& state() {
  static State s;
  return s;
}

double now_locked(State& s) {
  std::chrono::duration<double, std::milli> real = RealClock::now() - s.base_real;
  return s.base_ms + real.count() * s.speed;
}

}  // namespace

void set_speed(double speed) {
  if (!(speed > 0)) return;
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.base_ms = now_locked(s);
  s.base_real = RealClock::now();
  s.speed = speed;
}

double speed() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.speed;
}

uint64_t now_ms() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return static_cast<uint64_t>(now_locked(s));
}

RealClock::duration real_duration(double ms) {
  if (ms < 0) ms = 0;
  std::chrono::duration<double, std::milli> real(ms / speed());
  return std::chrono::duration_cast<RealClock::duration>(real);
}

RealClock::time_point deadline_after(double ms) { return RealClock::now() + real_duration(ms); }

void sleep_ms(double ms) { std::this_thread::sleep_for(real_duration(ms)); }

void reset() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.base_real = RealClock::now();
  s.base_ms = 0;
  s.speed = 1.0;
}

}  // namespace plat::clock

DWORD GetTickCount() { return static_cast<DWORD>(plat::clock::now_ms()); }

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  plat::clock::sleep_ms(milliseconds);
}
