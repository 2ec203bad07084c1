// Any bytes as the extracted NK.NB0: the table-of-contents pointer and the start address
// read from it, and BootCfg in block 0 of the simulated chip patched with them, as the OS
// image programming does before it writes the slot.
#include <cstdint>

#include "flash_reset.h"
#include "fuzz_profile.h"
#include "nand_driver.h"
#include "unzip_dialog.h"
#include "update_engine.h"

namespace {

struct Device {
  Device() : profile(fuzz_support::FuzzProfile::get()), flash(profile.profile()) {
    fuzz_support::quiet_fast_platform();
    screen = new CCeUnzipDialog();
  }
  fuzz_support::FuzzProfile& profile;
  fuzz_support::FlashReset flash;
  CCeUnzipDialog* screen;
};

Device* device;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  device = new Device();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  device->flash.reset();
  device->profile.write("NAND Flash/NK.NB0", data, size);
  CCeUnzipDialog* screen = device->screen;
  if (!FMD_InitOffset0(nullptr, nullptr, nullptr)) __builtin_trap();
  FlashInfo info;
  if (!FMD_GetInfo(&info)) __builtin_trap();
  screen->sectorSize = info.wDataBytesPerSector;
  screen->blockSize = info.dwBytesPerBlock;
  screen->blockCount = info.dwNumBlocks;
  screen->sectorsPerBlock = screen->blockSize / screen->sectorSize;
  PatchBootCfg(screen);
  return 0;
}
