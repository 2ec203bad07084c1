// Puts the simulated chip behind the NAND interface registers (physical 0x9C000000) of the
// register bus. The program launchers and tests call this; the platform itself never names
// the simulation.
#pragma once

#include <memory>

#include "nand_chip.h"
#include "platform/sys/device_profile.h"

namespace sim::nand {

// Serves the NAND window with the chip of `profile`: its nand.img (created erased when
// missing) with the faults of its nand.faults. The chip is opened when the window is first
// mapped; a nand.faults that does not parse is logged and the window then cannot be mapped.
void attach_to_bus(std::shared_ptr<plat::DeviceProfile> profile);

// Serves the NAND window with `chip` from now on (tests, tools). False when the window is
// already served by another device.
bool attach_chip(std::shared_ptr<NandChip> chip);

// The chip behind the window, opened now if it was still due; null when there is none.
std::shared_ptr<NandChip> attached_chip();

// Removes the chip and the pending attachment from the window.
void detach_from_bus();

}  // namespace sim::nand
