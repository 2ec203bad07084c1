// Fault injection for the simulated chip: read from the profile's nand.faults file (format in
// README.md) or set by tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sim::nand {

struct BitFlip {
  uint32_t page = 0;  // row address (block x 64 + page in block)
  uint32_t byte = 0;  // column, 0 .. 2111 (spare bytes included)
  uint8_t bit = 0;    // 0 = least significant
  bool operator==(const BitFlip&) const = default;
};

struct NandFaults {
  std::set<uint32_t> factory_bad;   // marked in the spare area; erase and program fail
  std::set<uint32_t> erase_fail;    // erase reports failure and changes nothing
  std::set<uint32_t> program_fail;  // program reports failure and changes nothing
  std::vector<BitFlip> read_flips;  // the bit reads inverted on every page read
  // After this many erase and program operations the next one is cut half-way and the
  // power goes (the program ends as a power-off).
  std::optional<uint64_t> power_cut_after;
  uint32_t busy_polls = 0;          // status reads that report busy after each operation
  bool never_ready = false;         // the chip never reports ready
  bool write_protect = false;       // erase and program fail whatever control line 134 says

  bool operator==(const NandFaults&) const = default;
};

// Parses the text of a nand.faults file. On an error, `error` names the line and the fault
// and false is returned.
bool parse_faults(std::string_view text, NandFaults& out, std::string* error);
// Reads a nand.faults file; a missing file means no faults.
bool load_faults(const std::filesystem::path& path, NandFaults& out, std::string* error);

}  // namespace sim::nand
