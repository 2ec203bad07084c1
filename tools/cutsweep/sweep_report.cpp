// The sweep's figures: outcomes, the A/B part, the recovery updates, the exposure windows of
// the single-copy regions and the block failures.
#include "sweep.h"

namespace cutsweep {
namespace {

using nlohmann::json;

// Goes by the area recorded with the cut itself. A record without one, such as that of a crashed
// child, reads as an empty name.
bool InAbPart(const Learnt& learnt, const json& cut) {
  const std::string area = cut.value("area", "");
  return area == AreaName(learnt.target) || area == AreaName(Area::kMarkerArea);
}

// With nothing to count the share is 100, not 0, so read it beside its count: 3 of 4 gives 75, 0
// of 0 gives 100.
double Percent(size_t part, size_t whole) { return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 100.0; }

}  // namespace

// fail: the recovery did not complete, it wrote over the only verified slot, or a cut in the
// A/B part left nothing booting where an image booted before; exposed: a single-copy region
// damaged; boots: bootable; nothing: nothing to boot yet (the first image is not recorded).
std::string Outcome(const Learnt& learnt, const Snapshot& before, const json& cut) {
  // Must stay first: the record the pool makes for a crashed child holds just task, crashed and
  // status, and the lookups below need keys it lacks.
  if (cut.value("crashed", false) || cut.value("no_cut", false)) return "fail";
  const json& r = cut["recovery"];
  if (!r.value("complete", false) || r.value("target_only_verified", false)) return "fail";
  // One bad pair fails the whole cut. The crash test comes before the reads of "final", which a
  // crashed pair may not have.
  for (const json& pair : cut.value("repeated", json::array()))
    if (pair.value("crashed", false) || !pair["final"].value("complete", false) ||
        pair["final"].value("target_only_verified", false))
      return "fail";
  // Where nothing booted before the update, a null boot is no failure here and the cut goes on to
  // the tests below.
  if (InAbPart(learnt, cut) && before.boot_slot && cut["boot"].is_null()) return "fail";
  // Damage outranks booting: a cut that still boots with a damaged region counts as exposed.
  for (const auto& [area, state] : cut["areas"].items())
    if (state == "damaged") return "exposed";
  return cut.value("bootable", false) ? "boots" : "nothing";
}

json summarise(const Options& o, const Learnt& learnt, const Snapshot& before, const std::vector<json>& cuts,
               const std::vector<json>& faults) {
  json report;
  const uint64_t n = learnt.ops.size();
  report["package"] = o.package.string();
  report["device"] = o.device.empty() ? json(nullptr) : json(o.device.string());
  report["prior_updates"] = o.prior_updates;
  report["faults"] = o.faults.empty() ? json(nullptr) : json(o.faults.string());
  report["recovery_faults"] = o.recovery_faults.empty() ? json(nullptr) : json(o.recovery_faults.string());
  report["operations"] = n;
  // The last operation's clock reading serves as the total, in nanoseconds: 2 500 000 000 becomes
  // 2500.0 ms.
  report["device_ms"] = n ? static_cast<double>(learnt.ops.back().device_time_ns) / 1e6 : 0.0;
  report["stride"] = o.stride;
  report["nk_slot"] = AreaName(learnt.target);
  report["booted_before"] = before.boot_slot ? json(nandimg::SlotName(*before.boot_slot)) : json(nullptr);
  json phases = json::array();
  for (const Phase& p : learnt.phases) phases.push_back({{"name", p.name}, {"first_op", p.first_op}});
  report["phases"] = phases;

  // Seeded with each name Outcome can return, so that unseen outcomes show as 0 and the get<int>()
  // below finds a number; a new outcome needs its key here, or that call throws on null.
  json outcomes = {{"boots", 0}, {"exposed", 0}, {"nothing", 0}, {"fail", 0}};
  size_t ab = 0, abBoot = 0, recoveries = 0, complete = 0, onlyVerified = 0;
  for (const json& c : cuts) {
    outcomes[Outcome(learnt, before, c)] = outcomes[Outcome(learnt, before, c)].get<int>() + 1;
    if (InAbPart(learnt, c)) {
      ++ab;
      if (!c.value("boot", json(nullptr)).is_null()) ++abBoot;
    }
    // A cut without a recovery record leaves this percentage's base altogether and shows up under
    // the fail outcomes instead.
    if (c.contains("recovery")) {
      ++recoveries;
      if (c["recovery"].value("complete", false)) ++complete;
      if (c["recovery"].value("target_only_verified", false)) ++onlyVerified;
    }
  }
  report["cuts"] = {{"points", cuts.size()}, {"outcomes", outcomes}};
  report["ab_part"] = {{"cuts", ab}, {"booting", abBoot}, {"percent", Percent(abBoot, ab)},
                       {"note", before.boot_slot ? "an image booted before the update"
                                                 : "nothing booted before the update: no image to fall back to"}};
  size_t pairs = 0, pairsComplete = 0, pairsOnlyVerified = 0;
  for (const json& c : cuts)
    for (const json& pair : c.value("repeated", json::array())) {
      // Counted before "final" is looked for, so a crashed pair lowers the percentage, unlike a
      // crashed cut in the recovery figures.
      ++pairs;
      if (pair.contains("final") && pair["final"].value("complete", false)) ++pairsComplete;
      if (pair.contains("final") && pair["final"].value("target_only_verified", false)) ++pairsOnlyVerified;
    }
  if (o.recovery_stride)
    report["repeated_cuts"] = {{"recovery_stride", o.recovery_stride}, {"pairs", pairs}, {"complete", pairsComplete},
                               {"percent", Percent(pairsComplete, pairs)}, {"targeted_only_verified_slot", pairsOnlyVerified}};
  report["recovery"] = {{"updates", recoveries}, {"complete", complete}, {"percent", Percent(complete, recoveries)},
                        {"targeted_only_verified_slot", onlyVerified}};

  json exposure = json::object();
  for (int a = 0; a < kSingleCopyAreas; ++a) {
    const Area area = static_cast<Area>(a);
    std::optional<uint64_t> first, last;
    for (uint64_t i = 0; i < n; ++i)
      if (AreaOfBlock(learnt.ops[i].row / 64) == area) {
        if (!first) first = i;
        last = i;
      }
    size_t damaged = 0;
    for (const json& c : cuts)
      if (c.contains("areas") && c["areas"].value(AreaName(area), "") == "damaged") ++damaged;
    // The window spans everything from the first to the last write of the area, other areas'
    // operations included: writes at 10, 11 and 15 give 6 operations.
    json e = {{"operations", first ? *last - *first + 1 : 0}, {"damaged_cuts", damaged}};
    if (first) {
      // Each clock reading is taken as the end of its operation, so the window opens at the
      // reading before its first one, or at 0 for operation 0. With readings of 1, 3 and 7 ms, a
      // window over operations 1 and 2 lasts 7 - 1 = 6 ms.
      const uint64_t start = *first ? learnt.ops[*first - 1].device_time_ns : 0;
      e["first_op"] = *first;
      e["last_op"] = *last;
      e["device_ms"] = static_cast<double>(learnt.ops[*last].device_time_ns - start) / 1e6;
    } else {
      // first_op and last_op stay absent for an unwritten area; the picture tests for first_op to
      // print its note in place of a bar.
      e["device_ms"] = 0.0;
    }
    exposure[AreaName(area)] = e;
  }
  report["exposure"] = exposure;

  if (!faults.empty()) {
    size_t ok = 0, wrong = 0, crashed = 0;
    json wrongList = json::array(), failedList = json::array();
    for (const json& f : faults) {
      if (f.value("crashed", false)) ++crashed;
      if (!f.value("success", false) && !f.value("crashed", false))
        failedList.push_back({{"block", f.value("block", 0)}, {"fault", f.value("fault", "")}, {"area", f.value("area", "")}});
      if (f.value("success", false)) ++ok;
      // Tested apart from success, so one run can count under both.
      if (f.value("success_with_wrong_region", false)) {
        ++wrong;
        wrongList.push_back(f);
      }
    }
    // Failures are what remains: 10 runs with 7 successes and 1 crash give 2. This holds as long
    // as no run is marked both crashed and successful.
    report["block_faults"] = {{"runs", faults.size()}, {"reported_success", ok}, {"reported_failure", faults.size() - ok - crashed},
                              {"crashed", crashed}, {"success_with_wrong_region", wrong}, {"wrong", wrongList},
                              {"failed", failedList}};
  }
  json points = json::array();
  for (const json& c : cuts) {
    json p = c;
    // The pictures read this field back from the points and match it by name to their colours; a
    // name they don't know is drawn as fail.
    p["outcome"] = Outcome(learnt, before, c);
    points.push_back(p);
  }
  report["points"] = points;
  return report;
}

}  // namespace cutsweep
