// The chip on the register bus.
#include "nand_bus_attach.h"

#include "nand_geometry.h"
#include "platform/sys/debug_log.h"
#include "platform/sys/register_bus.h"

namespace sim::nand {

// Clears the window first, so that neither an earlier chip nor an earlier factory stays behind.
// The lambda holds its own reference to the profile, which keeps it alive until the chip is
// opened.
void attach_to_bus(std::shared_ptr<plat::DeviceProfile> profile) {
  detach_from_bus();
  plat::register_bus().set_factory(
      kRegisterBase, kRegisterWindow, [profile]() -> std::shared_ptr<plat::BusDevice> {
        std::string error;
        NandChip::Options options;
        if (!load_faults(profile->nand_faults(), options.faults, &error)) {
          plat::debug_log::write_line("[nand] " + error);
          return nullptr;
        }
        auto chip = NandChip::open(profile->nand_image(), std::move(options), &error);
        if (!chip) plat::debug_log::write_line("[nand] " + error);
        return chip;
      });
}

bool attach_chip(std::shared_ptr<NandChip> chip) {
  return plat::register_bus().attach(kRegisterBase, kRegisterWindow, std::move(chip));
}

std::shared_ptr<NandChip> attached_chip() {
  uint32_t offset = 0;
  auto device = plat::register_bus().device_at(kRegisterBase, kRegisterWindow, &offset);
  // Gives null both for an empty window and for a device of another type.
  return std::dynamic_pointer_cast<NandChip>(device);
}

void detach_from_bus() {
  // The factory goes first, so that a lookup between the two calls cannot open a new chip.
  plat::register_bus().set_factory(kRegisterBase, kRegisterWindow, nullptr);
  plat::register_bus().detach(kRegisterBase);
}

}  // namespace sim::nand
