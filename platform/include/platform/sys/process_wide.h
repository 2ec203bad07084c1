// State of the platform that any thread may reach until the process ends. It is made on first
// use and never destroyed: a thread still running while the static objects are destroyed at
// exit (the reader thread of a port a program left open) finds it whole. Tests reset it with
// each piece's own reset call, never by destroying it.
#pragma once

namespace plat {

template <class State>
State& process_wide() {
  static State* const state = new State();
  return *state;
}

}  // namespace plat
