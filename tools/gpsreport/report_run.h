// One run of the tool after its command line: read the log, compute, print, draw, judge.
#pragma once

#include <cstdio>
#include <string>

#include "recording.h"
#include "verdict.h"

namespace gpsreport {

constexpr int kAllPass = 0;
constexpr int kCheckFailed = 1;
constexpr int kCannotReport = 2;

struct RunOptions {
  std::string log;
  std::string png;  // empty: no picture
  bool json = false;
  Thresholds thresholds;
};

// Reads the log file in pieces; false with `error` when it cannot.
bool ReadLog(const std::string& path, Recording* recording, std::string* error);

// Returns the exit status.
int Run(const RunOptions& options, std::FILE* out, std::FILE* err);

}  // namespace gpsreport
