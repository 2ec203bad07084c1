// The image behind the NAND window of the register bus, read through the updater's own
// driver (so reads are ECC-checked and corrected as the device reads them).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "nand_chip.h"
#include "nand_driver.h"

namespace nandimg {

class FlashSession {
 public:
  // Opens `image` read-only. Null with `error` filled when it cannot be opened.
  static std::unique_ptr<FlashSession> open(const std::filesystem::path& image, std::string* error);
  // Reads the chip already on the bus (the sweep's); the chip stays attached afterwards.
  static std::unique_ptr<FlashSession> attached(std::string* error);
  ~FlashSession();

  const FlashInfo& info() const { return info_; }
  uint32_t block_of(uint32_t address) const { return address / info_.dwBytesPerBlock; }
  uint32_t first_sector(uint32_t block) const { return block * info_.wSectorsPerBlock; }
  // One sector through the driver; false when its ECC check rejects it.
  bool read_sector(uint32_t sector, std::vector<uint8_t>& data) const;

 private:
  FlashSession() = default;
  std::shared_ptr<sim::nand::NandChip> chip_;
  bool owns_chip_ = true;
  FlashInfo info_{};
};

}  // namespace nandimg
