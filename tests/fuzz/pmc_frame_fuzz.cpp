// Any bytes on the simulated controller's line: the mode-switch sentence matcher in
// application mode, then the frame parser (escapes, checksum, lengths), the replies, and the
// image collector's check of size and CRC-32 at the last block.
#include <cstdint>

#include "fuzz_profile.h"
#include "pmc_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz_support::FuzzProfile& profile = [] () -> fuzz_support::FuzzProfile& {
    fuzz_support::quiet_fast_platform();
    return fuzz_support::FuzzProfile::get();
  }();
  sim::pmc::PmcOptions options;
  options.received_path = profile.host("pmc-received.bin");
  sim::pmc::PmcModel pmc(options);
  for (size_t i = 0; i < size; ++i) pmc.receive(data[i], true);
  return 0;
}
