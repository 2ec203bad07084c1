// Runs a program of the project as a separate process and looks at what it printed.
// A report of a sanitizer (ASan, UBSan, LSan, TSan) in its output fails the calling test:
// a program that misbehaved under a sanitizer must not pass because its exit status was 0.
#pragma once

#include <string>

namespace testing_support {

struct ProgramRun {
  int status = -1;  // exit status; -1 when it did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs `command` with /bin/sh, its output captured (the command itself redirects nothing).
ProgramRun RunProgram(const std::string& command);

// The first line of a sanitizer report in `text`, or "" when there is none.
std::string SanitizerReport(const std::string& text);

// Fails the calling test when `text` holds a sanitizer report; `what` names the program.
void ExpectNoSanitizerReport(const std::string& text, const std::string& what);

}  // namespace testing_support
