/*
 * Puts a chip behind the flash driver and reads sectors through it. open() attaches an image of
 * its own, while attached() uses the chip already on the bus; `owns_chip_` records which, and the
 * destructor detaches only in the first case.
 */
#include "flash_session.h"

#include "nand_bus_attach.h"

namespace nandimg {

std::unique_ptr<FlashSession> FlashSession::open(const std::filesystem::path& image,
                                                 std::string* error) {
  sim::nand::NandChip::Options options;
  options.read_only = true;
  auto chip = sim::nand::NandChip::open(image, options, error);
  if (!chip) return nullptr;
  std::unique_ptr<FlashSession> session(new FlashSession());
  session->chip_ = chip;
  // The chip must be on the bus before the driver is initialised, as the driver looks for it
  // there. On failure the session's destructor detaches it.
  if (!sim::nand::attach_chip(chip) || !FMD_InitOffset0(nullptr, nullptr, nullptr) ||
      !FMD_GetInfo(&session->info_)) {
    if (error) *error = "the flash driver cannot reach " + image.string();
    return nullptr;
  }
  return session;
}

std::unique_ptr<FlashSession> FlashSession::attached(std::string* error) {
  std::unique_ptr<FlashSession> session(new FlashSession());
  // Cleared before the first return, or a failure would detach a chip that belongs to the caller.
  session->owns_chip_ = false;
  if (!FMD_InitOffset0(nullptr, nullptr, nullptr) || !FMD_GetInfo(&session->info_)) {
    if (error) *error = "the flash driver reaches no chip";
    return nullptr;
  }
  return session;
}

FlashSession::~FlashSession() {
  if (owns_chip_) sim::nand::detach_from_bus();
}

bool FlashSession::read_sector(uint32_t sector, std::vector<uint8_t>& data) const {
  // Sized to one data sector before the driver fills it; after false the contents are not to be
  // used.
  data.resize(info_.wDataBytesPerSector);
  return FMD_ReadSector(sector, data.data(), nullptr, 1) != 0;
}

}  // namespace nandimg
