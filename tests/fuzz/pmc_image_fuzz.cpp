// Any bytes as the controller image \SD Card\PMC_APP.bin: ctlwright's preparation of it (the
// header's size and CRC-32 patched, 1024-byte blocks, the last one padded, each framed with
// escapes and checksum) as SendImage sends it, into the simulated controller in download
// mode. Whatever the image holds, every frame must arrive good, and an image of more than one
// block must be accepted exactly as patched.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_profile.h"
#include "pmc_model.h"
#include "pmc_protocol.h"

namespace {

constexpr char kModeSwitch[] = "$KXMT,9*07\r\n";

void Send(sim::pmc::PmcModel& pmc, BYTE command, const BYTE* data, DWORD length) {
  ControllerFrame frame;
  DWORD n = PmcProtocol::BuildFrame(command, data, length, &frame);
  if (n == 0) __builtin_trap();  // a block always fits a frame
  for (DWORD i = 0; i < n; ++i) pmc.receive(frame.bytes[i], true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz_support::FuzzProfile& profile = [] () -> fuzz_support::FuzzProfile& {
    fuzz_support::quiet_fast_platform();
    return fuzz_support::FuzzProfile::get();
  }();
  if (size == 0 || size > 64 * PMC_BLOCK_SIZE) return 0;
  sim::pmc::PmcOptions options;
  options.received_path = profile.host("pmc-received.bin");
  sim::pmc::PmcModel pmc(options);
  for (const char* c = kModeSwitch; *c; ++c) pmc.receive(static_cast<uint8_t>(*c), true);
  if (pmc.status().mode != sim::pmc::PmcMode::kDownload) __builtin_trap();

  std::vector<BYTE> image(data, data + size);
  DWORD total = static_cast<DWORD>(size);
  DWORD blocks = total / PMC_BLOCK_SIZE + (total % PMC_BLOCK_SIZE ? 1 : 0);
  DWORD pos = 0;
  BOOL patched = 0;
  for (DWORD block = 0; block < blocks; ++block) {
    if (total - pos <= PMC_BLOCK_SIZE) {
      BYTE last[PMC_BLOCK_SIZE];
      std::memset(last, 0xFF, sizeof last);
      std::memcpy(last, image.data() + pos, total - pos);
      Send(pmc, CMD_DATA_LAST, last, PMC_BLOCK_SIZE);
    } else {
      if (!patched) patched = PmcProtocol::PatchImageHeader(image.data(), total);
      Send(pmc, CMD_DATA, image.data() + pos, PMC_BLOCK_SIZE);
      pos += PMC_BLOCK_SIZE;
    }
  }
  const sim::pmc::PmcStatus& status = pmc.status();
  if (status.bad_frames != 0) __builtin_trap();
  if (blocks > 1) {
    if (status.images_received != 1) __builtin_trap();
    if (status.last_image != image) __builtin_trap();
  }
  return 0;
}
