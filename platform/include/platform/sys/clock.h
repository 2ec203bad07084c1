// The platform clock: one time base for Sleep, GetTickCount, timers, serial time-outs and the
// simulated devices. Platform time runs `speed` times as fast as real time.
#pragma once

#include <chrono>
#include <cstdint>

namespace plat::clock {

using RealClock = std::chrono::steady_clock;

// Sets the speed factor (> 0). Platform time stays continuous across the change.
void set_speed(double speed);
double speed();

// Milliseconds of platform time since the clock started (or was last reset).
uint64_t now_ms();

// Real duration of `ms` platform milliseconds.
RealClock::duration real_duration(double ms);
// The real time point at which `ms` platform milliseconds from now have passed.
RealClock::time_point deadline_after(double ms);

// Sleeps `ms` of platform time.
void sleep_ms(double ms);

// Restarts platform time at 0 with speed 1 (tests).
void reset();

// A function run after every change of the speed (set_speed, reset), on the thread that made
// it, so that a thread waiting until a real deadline can work out its deadline again. Adding
// the same function twice keeps one.
using SpeedListener = void (*)();
void add_speed_listener(SpeedListener listener);

}  // namespace plat::clock
