// A program built with a sanitizer ends without cutting a report short or hiding one.
#pragma once

namespace plat::sanitizers {

// Called just before the process ends with `status`: waits while a report is being printed
// (the runtime then ends the process itself), runs the leak check of an ASan build, and
// returns the status to end with: `status`, or kReportedStatus when a report was printed.
int settle(int status);

// The exit status of a program that printed a sanitizer report (ASan's and TSan's default).
constexpr int kReportedStatus = 66;

}  // namespace plat::sanitizers
