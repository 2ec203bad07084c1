// How the program ends (power-off, reboot) and what it launched; tests observe both.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace plat::process {

// Ends the program: runs the exit hooks, logs the reason, and exits with `status`.
// A test can install a handler instead; it is called in place of the exit, and then exit
// returns to its caller.
void exit(int status, const std::string& reason);
using ExitHandler = std::function<void(int status, const std::string& reason)>;
void set_exit_handler(ExitHandler handler);  // an empty handler restores the real exit
// Hooks run before the process ends (screenshots, flushing the flash image).
int add_exit_hook(std::function<void()> hook);
void remove_exit_hook(int id);

// Held while a file is written for the user (a shot, a report): exit() lets every Busy of
// the other threads end before the process does, and a Busy made after that never begins
// (its thread waits for the end). So a scripted quit or a reboot never cuts a file short.
class Busy {
 public:
  Busy();
  ~Busy();
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
};

// True once exit() has begun to wait for the files under way (tests).
bool ending();

// Programs started with CreateProcessW, as UTF-8 device paths, in order.
std::vector<std::string> launched();
void clear_launched();

}  // namespace plat::process
