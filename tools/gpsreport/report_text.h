// The report as text (figures, then one line per check) and as JSON (figures, series and
// verdicts; the keys are stable).
#pragma once

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "figures.h"
#include "recording.h"
#include "verdict.h"

namespace gpsreport {

void PrintText(std::FILE* out, const std::string& log, const Recording& r, const Figures& f,
               const std::vector<Verdict>& verdicts);

// Written as it goes: memory does not grow with the recording's length beyond its cycles.
void WriteJson(std::FILE* out, const std::string& log, const Recording& r, const Figures& f,
               const std::vector<Verdict>& verdicts);

}  // namespace gpsreport
