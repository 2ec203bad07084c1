// The faults of the simulated PMC from the device profile's pmc.faults file (format in
// README.md), so that a program run can meet a PMC that misbehaves.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "pmc_faults.h"

namespace sim::pmc {

// Parses the text of a pmc.faults file. On an error, `error` names the line and false is
// returned.
bool parse_pmc_faults(std::string_view text, PmcFaults& out, std::string* error);
// Reads a pmc.faults file; a missing file means no faults.
bool read_pmc_faults(const std::filesystem::path& path, PmcFaults& out, std::string* error);

}  // namespace sim::pmc
