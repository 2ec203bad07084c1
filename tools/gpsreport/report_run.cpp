#include "report_run.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "figures.h"
#include "recording.h"
#include "report_plot.h"
#include "report_text.h"

namespace gpsreport {

bool ReadLogFile(const std::string& path, std::string* data, std::string* error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    *error = path + " is a folder, not a log file";
    return false;
  }
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  data->clear();
  char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) data->append(buffer, n);
  bool failed = std::ferror(in);
  std::fclose(in);
  if (failed) *error = "cannot read " + path;
  return !failed;
}

int Run(const RunOptions& options, std::FILE* out, std::FILE* err) {
  std::string data, error;
  if (!ReadLogFile(options.log, &data, &error)) {
    std::fprintf(err, "gpsreport: %s\n", error.c_str());
    return kCannotReport;
  }
  Recording r = ReadRecording(data);
  if (r.scan.good == 0) {
    std::fprintf(err,
                 "gpsreport: %s is not an NMEA 0183 log: no sentence with a right checksum in %llu bytes "
                 "(%llu lines, %llu that start like a sentence)\n",
                 options.log.c_str(), static_cast<unsigned long long>(r.scan.bytes),
                 static_cast<unsigned long long>(r.scan.lines), static_cast<unsigned long long>(r.scan.sentences));
    return kCannotReport;
  }
  Figures f = ComputeFigures(r, options.thresholds.levels);
  std::vector<Verdict> verdicts = Judge(f, options.thresholds);
  if (!options.png.empty()) {
    std::string title = std::filesystem::path(options.log).filename().string();
    if (!WriteReportPng(options.png, title, r, f, options.thresholds, verdicts, &error)) {
      std::fprintf(err, "gpsreport: %s\n", error.c_str());
      return kCannotReport;
    }
  }
  if (options.json) {
    std::string text = ToJson(options.log, r, f, verdicts).dump(1);
    std::fprintf(out, "%s\n", text.c_str());
  } else {
    PrintText(out, options.log, r, f, verdicts);
  }
  return AllPass(verdicts) ? kAllPass : kCheckFailed;
}

}  // namespace gpsreport
