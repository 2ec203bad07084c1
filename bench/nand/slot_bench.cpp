// A whole 18 MiB OS slot through the driver and the chip model: erase its blocks, then for
// every sector write, read back and compare, as the updater programs a region. Reports
// sectors per second of host time and the device time the same operations take on a chip.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "nand_bus_attach.h"
#include "nand_driver.h"
#include "platform/sys/debug_log.h"

namespace {

// Runs the flash driver against a chip model whose image lives in a temporary directory. Flash
// sets up the chip, the bus and the driver for the whole benchmark. Each iteration then erases the
// slot and passes the same random image through it sector by sector, while the chip's counters add
// up the device time separately from the host time.
constexpr DWORD kSlotBytes = 0x1200000;
constexpr DWORD kSectorBytes = 2048;
constexpr DWORD kSectorsPerBlock = 64;
// 9216 sectors, which make 144 blocks.
constexpr DWORD kSlotSectors = kSlotBytes / kSectorBytes;
// Sector 2048, the start of block 32. The slot has to begin on a block boundary because it is
// erased in whole blocks.
constexpr DWORD kSlotFirstSector = 0x400000 / kSectorBytes;

struct Flash {
  std::filesystem::path dir;
  std::shared_ptr<sim::nand::NandChip> chip;

  Flash() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nand-bench-XXXXXX").string();
    dir = mkdtemp(pattern.data());
    std::string error;
    chip = sim::nand::NandChip::open(dir / "nand.img", {}, &error);
    // The order matters: the driver can initialise only once a chip answers on the bus.
    if (!chip || !sim::nand::attach_chip(chip) || !FMD_InitOffset0(nullptr, nullptr, nullptr))
      std::abort();
  }
  ~Flash() {
    // The chip leaves the bus and this reference is dropped before the directory with its image is
    // deleted.
    sim::nand::detach_from_bus();
    chip.reset();
    std::filesystem::remove_all(dir);
  }
};

void BM_Slot18MiBWriteReadCompare(benchmark::State& state) {
  plat::debug_log::set_quiet(true);
  Flash flash;
  std::vector<uint8_t> image(kSlotBytes);
  std::mt19937 rng(1);
  for (auto& b : image) b = static_cast<uint8_t>(rng());
  std::vector<uint8_t> back(kSectorBytes);
  uint64_t device_ns = 0;

  for (auto _ : state) {
    // Without the reset, the device time added below would count earlier iterations again.
    flash.chip->reset_counters();
    // NAND programming can only clear bits, so every block is erased before its sectors are
    // written.
    for (DWORD b = 0; b < kSlotSectors / kSectorsPerBlock; ++b)
      if (!FMD_EraseBlock(kSlotFirstSector / kSectorsPerBlock + b)) state.SkipWithError("erase");
    for (DWORD s = 0; s < kSlotSectors; ++s) {
      LPBYTE sector = image.data() + s * kSectorBytes;
      if (!FMD_WriteSector(kSlotFirstSector + s, sector, nullptr, 1) ||
          !FMD_ReadSector(kSlotFirstSector + s, back.data(), nullptr, 1) ||
          std::memcmp(sector, back.data(), kSectorBytes) != 0) {
        state.SkipWithError("sector did not read back");
        break;
      }
    }
    device_ns += flash.chip->counters().device_time_ns;
  }
  const double slots = static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSlotSectors);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSlotBytes);
  // If two iterations took 20 s of device time, this reports 10 s per slot, and the next counter
  // 921.6 sectors per second.
  state.counters["device_s_per_slot"] = static_cast<double>(device_ns) / 1e9 / slots;
  state.counters["device_sectors_per_s"] =
      kSlotSectors / (static_cast<double>(device_ns) / 1e9 / slots);
}

BENCHMARK(BM_Slot18MiBWriteReadCompare)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
