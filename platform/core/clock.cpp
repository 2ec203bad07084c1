// Platform time: real steady time scaled by the speed factor.
#include "platform/sys/clock.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core.h"
#include "platform/sys/process_wide.h"

namespace plat::clock {
namespace {

int64_t ns_of(RealClock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// Readers take no lock: the three values are published under a sequence number that is odd
// while a writer changes them (writers, which are rare, still serialise on the mutex).
struct State {
  std::mutex writer;  // also guards listeners
  std::vector<SpeedListener> listeners;
  std::atomic<uint64_t> sequence{0};
  std::atomic<int64_t> base_real_ns{ns_of(RealClock::now())};
  std::atomic<double> base_ms{0};  // platform time at base_real
  std::atomic<double> speed{1.0};
};

State& state() {
  return process_wide<State>();
}

struct Base {
  int64_t real_ns;
  double ms;
  double speed;
};

// Retries while the sequence is odd or has moved, so the three values returned belong to one
// publication and not to a mix of two.
Base read_base(const State& s) {
  for (;;) {
    const uint64_t before = s.sequence.load(std::memory_order_acquire);
    Base b{s.base_real_ns.load(std::memory_order_relaxed), s.base_ms.load(std::memory_order_relaxed),
           s.speed.load(std::memory_order_relaxed)};
    // Keeps the value loads above ahead of the second look at the sequence; without it a change
    // midway could go unseen.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (!(before & 1) && s.sequence.load(std::memory_order_relaxed) == before) return b;
  }
}

// From a base of 1000 ms at speed 2, 500 ms of real time later gives 1000 + 500 * 2 = 2000 ms.
double platform_ms(const Base& b, RealClock::time_point real) {
  const double real_ms = static_cast<double>(ns_of(real) - b.real_ns) * 1e-6;
  return b.ms + real_ms * b.speed;
}

// Sets a new base with the writer mutex held.
void publish_locked(State& s, RealClock::time_point real, double ms, double speed) {
  // Makes the sequence odd, which turns readers back; the fence keeps the stores below from
  // showing before it. The last increment makes it even again and publishes them.
  s.sequence.fetch_add(1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  s.base_real_ns.store(ns_of(real), std::memory_order_relaxed);
  s.base_ms.store(ms, std::memory_order_relaxed);
  s.speed.store(speed, std::memory_order_relaxed);
  s.sequence.fetch_add(1, std::memory_order_release);
}

// Runs the listeners outside the writer mutex.
void notify(State& s) {
  // Works on a copy, so a listener may itself set the speed or add a listener without deadlocking
  // on the mutex.
  std::vector<SpeedListener> listeners;
  {
    std::lock_guard lock(s.writer);
    listeners = s.listeners;
  }
  for (SpeedListener l : listeners) l();
}

}  // namespace

void set_speed(double speed) {
  // Written this way round so that NaN is refused along with zero and negatives; real_duration
  // divides by the speed.
  if (!(speed > 0)) return;
  State& s = state();
  {
    std::lock_guard lock(s.writer);
    const RealClock::time_point real = RealClock::now();
    // The new base is the platform time reached at this instant under the old speed, so time runs
    // on without a jump and only its rate changes.
    publish_locked(s, real, platform_ms(read_base(s), real), speed);
  }
  notify(s);
}

void add_speed_listener(SpeedListener listener) {
  State& s = state();
  std::lock_guard lock(s.writer);
  // A listener added twice is called once.
  if (std::find(s.listeners.begin(), s.listeners.end(), listener) == s.listeners.end())
    s.listeners.push_back(listener);
}

double speed() { return read_base(state()).speed; }

uint64_t now_ms() { return static_cast<uint64_t>(platform_ms(read_base(state()), RealClock::now())); }

RealClock::duration real_duration(double ms) {
  if (ms < 0) ms = 0;
  // 100 ms of platform time at speed 2 is 50 ms of real time. The speed is read once, so a later
  // change does not move a deadline already computed.
  std::chrono::duration<double, std::milli> real(ms / speed());
  return std::chrono::duration_cast<RealClock::duration>(real);
}

RealClock::time_point deadline_after(double ms) { return RealClock::now() + real_duration(ms); }

void sleep_ms(double ms) { std::this_thread::sleep_for(real_duration(ms)); }

void reset() {
  State& s = state();
  {
    std::lock_guard lock(s.writer);
    // Platform time drops back to 0 here, unlike in set_speed.
    publish_locked(s, RealClock::now(), 0, 1.0);
  }
  notify(s);
}

}  // namespace plat::clock

// Keeps the low 32 bits, so the count wraps to 0 after about 49.7 days of platform time.
DWORD GetTickCount() { return static_cast<DWORD>(plat::clock::now_ms()); }

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  plat::clock::sleep_ms(milliseconds);
}
