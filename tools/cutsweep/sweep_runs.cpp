// One cut point, or one failing block: the update, the boot model's verdict, and for a cut
// the recovery update that follows when the power comes back.
#include <unistd.h>

#include <cstdio>

#include "nand_bus_attach.h"
#include "platform/sys/debug_log.h"
#include "security_record.h"
#include "sweep.h"

namespace cutsweep {
namespace {

using nlohmann::json;

json SlotJson(const std::optional<nandimg::Slot>& s) {
  return s ? json(nandimg::SlotName(*s)) : json(nullptr);
}

int VerifiedMask(const nandimg::Survey& s) {
  int mask = 0;
  for (int i = 0; i < 2; ++i)
    if (s.checksums[i] && s.checksums[i]->match()) mask |= 1 << i;
  return mask;
}

// old, new or damaged, for each single-copy area.
json AreaClasses(const Snapshot& now, const Snapshot& before, const Snapshot& after) {
  json out = json::object();
  for (int a = 0; a < kSingleCopyAreas; ++a) {
    const char* c = "damaged";
    if (now.areas[a] && after.areas[a] && *now.areas[a] == *after.areas[a])
      c = "new";
    else if (now.areas[a] && before.areas[a] && *now.areas[a] == *before.areas[a])
      c = "old";
    out[AreaName(static_cast<Area>(a))] = c;
  }
  return out;
}

// The slot the recovery update chose, from its log.
struct SlotLine {
  std::optional<nandimg::Slot> slot;
  int id = 0;
  SlotLine() {
    id = plat::debug_log::subscribe([this](const std::string& line) {
      if (line.find("writing slot 1st") != std::string::npos) slot = nandimg::Slot::kFirst;
      if (line.find("writing slot 2nd") != std::string::npos) slot = nandimg::Slot::kSecond;
    });
  }
  ~SlotLine() { plat::debug_log::unsubscribe(id); }
};

// Every region of the package as its reader reads it, and the slot just written started.
bool MatchesPackage(const Workspace& ws, const nandimg::Survey& s, const std::optional<nandimg::Slot>& written) {
  using nandimg::RegionState;
  const nandimg::PackageImages& p = ws.images();
  if (p.nk && (s.regions.boot_cfg != RegionState::kIntact || !written || s.boot_slot != written)) return false;
  return (!p.mboot || s.regions.mboot == RegionState::kIntact) &&
         (!p.bootlogo || s.regions.bootlogo == RegionState::kIntact) &&
         (!p.emergency || s.regions.emergency == RegionState::kIntact);
}

[[noreturn]] void Finish(const json& result) {
  std::string text = result.dump() + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  _exit(0);
}

}  // namespace

json run_cut(Workspace& ws, const Learnt& learnt, const Snapshot& before, const Snapshot& after, uint64_t k) {
  json result = {{"k", k}};
  const sim::nand::FlashOperation& op = learnt.ops[k];
  result["area"] = AreaName(AreaOfBlock(op.row / 64));
  std::shared_ptr<sim::nand::NandChip> chip;
  sim::nand::NandFaults faults;
  faults.power_cut_after = k;
  auto cut = [&](const std::string&) {
    // The power comes back: what the boot loader finds, then the recovery update.
    chip->restore_power();
    const nandimg::Survey survey = ws.survey();
    const Snapshot now = ws.snapshot();
    const int verified = VerifiedMask(survey);
    result["boot"] = SlotJson(survey.boot_slot);
    result["bootable"] = survey.bootable;
    result["verified"] = verified;
    result["areas"] = AreaClasses(now, before, after);
    if (ws.checks_signature()) result["security_record"] = ReadSecurityRecord();
    SlotLine line;
    int ok = ws.update_attached();
    const nandimg::Survey recovered = ws.survey();
    if (ws.checks_signature()) result["security_record_after"] = ReadSecurityRecord();
    result["recovery"] = {{"ok", ok != 0},
                          {"target", SlotJson(line.slot)},
                          {"complete", ok != 0 && MatchesPackage(ws, recovered, line.slot)}};
    const bool only = verified == 1 || verified == 2;
    result["recovery"]["target_only_verified"] =
        only && line.slot && (1 << static_cast<int>(*line.slot)) == verified;
    Finish(result);
  };
  int ok = ws.update(faults, nullptr, cut, &chip);
  result["no_cut"] = true;
  result["ok"] = ok != 0;
  return result;
}

json run_block_fault(Workspace& ws, uint32_t block, bool erase) {
  sim::nand::NandFaults faults;
  (erase ? faults.erase_fail : faults.program_fail).insert(block);
  SlotLine line;
  int ok = ws.update(faults, nullptr, nullptr, nullptr);
  const nandimg::Survey s = ws.survey();
  const bool matches = MatchesPackage(ws, s, line.slot);
  return {{"block", block},
          {"fault", erase ? "erase_fail" : "program_fail"},
          {"area", AreaName(AreaOfBlock(block))},
          {"success", ok != 0},
          {"matches_package", matches},
          {"success_with_wrong_region", ok != 0 && !matches}};
}

}  // namespace cutsweep
