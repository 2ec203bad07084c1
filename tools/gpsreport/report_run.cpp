/*
 * Turns one log into a report and an exit status. Run loads the file through ReadLog, computes the
 * figures, judges them against the thresholds, draws the PNG if one is asked for and then prints
 * text or JSON. The cycles sit in a store that can spill to a scratch file, so the spill is
 * checked once the figures are computed and again once the report is written.
 */
#include "report_run.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "figures.h"
#include "recording.h"
#include "report_plot.h"
#include "report_text.h"

namespace gpsreport {

// Reads the log in pieces: memory holds its cycles, not its bytes.
bool ReadLog(const std::string& path, Recording* r, std::string* error) {
  std::error_code ec;
  // On POSIX systems fopen can open a folder and only the read fails, so folders get their own
  // message. A missing path gives false here and is reported by fopen's errno.
  if (std::filesystem::is_directory(path, ec)) {
    *error = path + " is a folder, not a log file";
    return false;
  }
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  RecordingReader reader;
  std::vector<char> buffer(1 << 20);
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) reader.Feed(std::string_view(buffer.data(), n));
  // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and must
  // be asked before fclose.
  bool failed = std::ferror(in);
  std::fclose(in);
  if (failed) {
    *error = "cannot read " + path;
    return false;
  }
  *r = reader.Finish();
  return true;
}

namespace {

// False, with the reason on `err`, when a chunk of the scratch file could not be read back;
// a chunk that could not be written stayed in memory and is only noted.
bool SpillSound(const Spill& spill, std::FILE* err, bool* noted) {
  std::string write_error = spill.write_error();
  if (!write_error.empty() && !*noted) {
    std::fprintf(err, "gpsreport: note: %s; the rest of the log is held in memory\n", write_error.c_str());
    *noted = true;
  }
  if (!spill.read_failed()) return true;
  std::fprintf(err, "gpsreport: %s: no report\n", spill.read_error().c_str());
  return false;
}

}  // namespace

int Run(const RunOptions& options, std::FILE* out, std::FILE* err) {
  std::string error;
  Recording r;
  if (!ReadLog(options.log, &r, &error)) {
    std::fprintf(err, "gpsreport: %s\n", error.c_str());
    return kCannotReport;
  }
  if (r.scan.good == 0) {
    std::fprintf(err,
                 "gpsreport: %s is not an NMEA 0183 log: no sentence with a right checksum in %llu bytes "
                 "(%llu lines, %llu that start like a sentence)\n",
                 options.log.c_str(), static_cast<unsigned long long>(r.scan.bytes),
                 static_cast<unsigned long long>(r.scan.lines), static_cast<unsigned long long>(r.scan.sentences));
    return kCannotReport;
  }
  Figures f = ComputeFigures(r, options.thresholds.levels);
  const Spill& spill = *r.cycles.spill();
  // Both SpillSound calls share this flag, so a failed write is noted once.
  bool noted = false;
  if (!SpillSound(spill, err, &noted)) return kCannotReport;
  std::vector<Verdict> verdicts = Judge(f, options.thresholds);
  if (!options.png.empty()) {
    std::string title = std::filesystem::path(options.log).filename().string();
    if (!WriteReportPng(options.png, title, r, f, options.thresholds, verdicts, &error)) {
      std::fprintf(err, "gpsreport: %s\n", error.c_str());
      return kCannotReport;
    }
  }
  if (options.json) {
    WriteJson(out, options.log, r, f, verdicts);
  } else {
    PrintText(out, options.log, r, f, verdicts);
  }
  // The output reads cycles back, and WriteJson stores its own times in the same spill, so a read
  // can fail after the first check. The report is already on out by then; the status and the
  // message on err disown it.
  if (!SpillSound(spill, err, &noted)) return kCannotReport;
  return AllPass(verdicts) ? kAllPass : kCheckFailed;
}

}  // namespace gpsreport
