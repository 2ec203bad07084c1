// Operation counters of the simulated chip, with the device time they add up to.
#pragma once

#include <cstdint>

namespace sim::nand {

struct NandCounters {
  uint64_t page_reads = 0;
  uint64_t page_programs = 0;      // attempted, failed ones included
  uint64_t block_erases = 0;       // attempted, failed ones included
  uint64_t program_failures = 0;
  uint64_t erase_failures = 0;
  uint64_t resets = 0;
  uint64_t status_reads = 0;       // status bytes read after Read Status
  uint64_t command_cycles = 0;
  uint64_t address_cycles = 0;
  uint64_t data_bytes_in = 0;      // bytes written to the data register
  uint64_t data_bytes_out = 0;     // bytes read from the data register
  uint64_t protocol_errors = 0;    // cycles the chip did not expect (each one is logged)
  uint64_t device_time_ns = 0;     // what the operations above take on a real chip
};

}  // namespace sim::nand
