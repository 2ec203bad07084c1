/*
 * Runs a shell command with its two output streams sent to files in a temporary folder, then reads
 * them back. Both texts are searched for the marks of a sanitizer report, and a hit fails the
 * calling test whatever the exit status was. The folder goes when RunProgram() returns, so the
 * result carries the texts themselves.
 */
#include "program_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "temp_profile.h"

namespace testing_support {
namespace {

// The first line of every report the sanitizer runtimes print.
constexpr const char* kReportMarks[] = {
    "ERROR: AddressSanitizer",
    "ERROR: LeakSanitizer",
    "WARNING: ThreadSanitizer",
    "runtime error:",
};

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

}  // namespace

std::string SanitizerReport(const std::string& text) {
  size_t first = std::string::npos;
  // npos is the largest size_t, so a mark that is absent never wins and the earliest one found
  // does.
  for (const char* mark : kReportMarks) first = std::min(first, text.find(mark));
  if (first == std::string::npos) return "";
  // Widened to the whole line, as other text may stand before the mark.
  size_t begin = text.rfind('\n', first);
  begin = begin == std::string::npos ? 0 : begin + 1;
  size_t end = text.find('\n', first);
  return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

void ExpectNoSanitizerReport(const std::string& text, const std::string& what) {
  std::string report = SanitizerReport(text);
  EXPECT_EQ(report, "") << what << " printed a sanitizer report:\n" << text;
}

ProgramRun RunProgram(const std::string& command) {
  TempDir dir;
  std::filesystem::path out = dir.path() / "out", err = dir.path() / "err";
  // The parentheses make the redirections cover all of a command such as "a; b", not just its last
  // part.
  int raw = std::system(("(" + command + ") >" + Quoted(out) + " 2>" + Quoted(err)).c_str());
  ProgramRun r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = Slurp(out);
  r.err = Slurp(err);
  ExpectNoSanitizerReport(r.err + r.out, command);
  return r;
}

}  // namespace testing_support
