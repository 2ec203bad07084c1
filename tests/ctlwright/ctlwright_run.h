// Runs the ctlwright program on a temporary device, headless, with scripted input and the
// simulated PMC behind --com3 sim, and looks at the result.
#pragma once

#include <filesystem>
#include <string>

#include "temp_profile.h"

namespace ctlwright_test {

struct Outcome {
  int status = -1;
  std::string log;
  std::string errors;  // what the program wrote to stderr
  bool logged(const std::string& text) const { return log.find(text) != std::string::npos; }
};

class Device {
 public:
  Device();
  const std::filesystem::path& Root() const { return root_; }
  // Puts an image of `size` bytes on the card; returns what it holds.
  std::string PutImage(size_t size) const;
  // The profile's pmc.faults.
  void Faults(const std::string& lines) const;
  std::string Received() const;
  bool HasReceived() const;
  // Runs the program with `script` at clock speed 20.
  Outcome Run(const std::string& script) const;

 private:
  testing_support::TempDir dir_;
  std::filesystem::path root_;
};

// The image as the PMC must receive it: size and CRC-32 in bytes 8..15.
std::string Patched(std::string image);

// Enter Download Mode until the version shows.
constexpr char kEnterDownloadMode[] =
    "press 1002\n"
    "expect 1005 \"Port Open Success\"\n"
    "expect 1005 \"Entering Download Mode\"\n"
    "expect 1005 \"OK\"\n"
    "expect 1006 \"PMCSIM01\"\n";

}  // namespace ctlwright_test
