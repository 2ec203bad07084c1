// The report as one PNG page, drawn with PLplot (cairo): the verdict and the figures an engineer
// looks for first (fix type, dilution, position, satellites per system, the receiver's own
// words) on top, then strips over the recording's time (in seconds, minutes or hours, and UTC):
// fix, satellites in view / in use / strong, speed, heading, the sensor board's counts, samples,
// voltage and odometer, and one strip per satellite with its SNR. A long recording is drawn per
// time bucket: the median, with the lowest to highest value shaded.
#pragma once

#include <string>
#include <vector>

#include "figures.h"
#include "recording.h"
#include "verdict.h"

namespace gpsreport {

constexpr int kPageWidth = 1400;

// A text the page drew: where, in pixels from the top left, and what.
struct TextBox {
  double x0, y0, x1, y1;
  std::string text;
};

// False with `error` when the file cannot be written. `boxes`, when given, gets every text's box.
bool WriteReportPng(const std::string& path, const std::string& title, const Recording& r, const Figures& f,
                    const Thresholds& t, const std::vector<Verdict>& verdicts, std::string* error,
                    std::vector<TextBox>* boxes = nullptr);

// The page height for a recording: the header, the fixed strips and one per satellite.
int PageHeight(const Recording& r, const Figures& f, size_t verdicts);

}  // namespace gpsreport
