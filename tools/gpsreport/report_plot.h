// The report as one PNG page, drawn with PLplot (cairo): the verdict on top, then strips over
// the recording's time: fix, satellites in view / in use / strong, speed, heading, the sensor
// board's counts, samples, voltage and odometer, and one strip per satellite with its SNR.
#pragma once

#include <string>
#include <vector>

#include "figures.h"
#include "recording.h"
#include "verdict.h"

namespace gpsreport {

constexpr int kPageWidth = 1400;

// False with `error` when the file cannot be written.
bool WriteReportPng(const std::string& path, const std::string& title, const Recording& r, const Figures& f,
                    const Thresholds& t, const std::vector<Verdict>& verdicts, std::string* error);

// The page height for a recording: the fixed strips and one per satellite.
int PageHeight(const Recording& r);

}  // namespace gpsreport
