// The sweep's report and pictures, written as the options say.
#include <cstdio>

#include "platform/sys/whole_file.h"
#include "sweep.h"

namespace cutsweep {

bool write_outputs(const Options& o, const nlohmann::json& report, const Learnt& learnt, std::string* error) {
  const auto cuts = report["points"].get<std::vector<nlohmann::json>>();
  // An empty path means that picture is not wanted. The first picture that fails ends the call, so
  // the JSON is then neither saved nor printed.
  for (const auto& [file, as_svg] : {std::pair{o.png, false}, std::pair{o.svg, true}})
    if (!file.empty() && !draw_picture(report, learnt, cuts, file, as_svg, error)) return false;
  // Standard output gets the report only when no JSON path was given.
  if (!o.json.empty()) return plat::whole_file::write_bytes(o.json, report.dump(2) + "\n", error);
  std::printf("%s\n", report.dump(2).c_str());
  return true;
}

}  // namespace cutsweep
