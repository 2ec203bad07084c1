// One cut point, or one failing block: the update, the boot model's verdict, and for a cut
// the recovery update that follows when the power comes back.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>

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

// One update after the power came back, and whether it completed without writing over the
// only verified slot (`verified`: the slots verified when it began).
json Recover(Workspace& ws, int verified) {
  SlotLine line;
  int ok = ws.update_attached();
  const nandimg::Survey recovered = ws.survey();
  json r = {{"ok", ok != 0}, {"target", SlotJson(line.slot)}, {"complete", ok != 0 && MatchesPackage(ws, recovered, line.slot)}};
  const bool only = verified == 1 || verified == 2;
  r["target_only_verified"] = only && line.slot && (1 << static_cast<int>(*line.slot)) == verified;
  return r;
}

// The second cut, during the recovery: what the boot loader finds, then one more update.
json CheckSecondCut(Workspace& ws, uint64_t k2) {
  if (auto chip = sim::nand::attached_chip()) chip->restore_power();
  const nandimg::Survey survey = ws.survey();
  const int verified = VerifiedMask(survey);
  return {{"k2", k2}, {"boot", SlotJson(survey.boot_slot)}, {"verified", verified}, {"final", Recover(ws, verified)}};
}

// The power comes back after a cut: what the boot loader finds, then the recovery update
// (during which `during_recovery` may cut again).
json CheckCut(Workspace& ws, const Learnt& learnt, const Snapshot& before, const Snapshot& after, uint64_t k,
              const std::function<void()>& during_recovery, const std::function<json()>& after_recovery) {
  json result = {{"k", k}};
  result["area"] = AreaName(AreaOfBlock(learnt.ops[k].row / 64));
  if (auto chip = sim::nand::attached_chip()) {
    chip->restore_power();
    chip->set_faults(MergeFaults(chip->faults(), ws.recovery_faults()));
  }
  nandimg::Survey survey;
  const Snapshot now = ws.snapshot(&survey);
  const int verified = VerifiedMask(survey);
  result["boot"] = SlotJson(survey.boot_slot);
  result["bootable"] = survey.bootable;
  result["verified"] = verified;
  result["areas"] = AreaClasses(now, before, after);
  if (ws.checks_signature()) result["security_record"] = ReadSecurityRecord();
  during_recovery();
  result["recovery"] = Recover(ws, verified);
  if (ws.checks_signature()) result["security_record_after"] = ReadSecurityRecord();
  json repeated = after_recovery();
  if (!repeated.is_null()) result["repeated"] = repeated;
  return result;
}

json CheckBlockFault(Workspace& ws, const SlotLine& line, int ok, uint32_t block, bool erase) {
  const nandimg::Survey s = ws.survey();
  const bool matches = MatchesPackage(ws, s, line.slot);
  return {{"block", block},
          {"fault", erase ? "erase_fail" : "program_fail"},
          {"area", AreaName(AreaOfBlock(block))},
          {"success", ok != 0},
          {"matches_package", matches},
          {"success_with_wrong_region", ok != 0 && !matches}};
}

// Where a child takes over the update, and what it does there.
struct Takeover {
  enum Kind { kCut, kProgramFail, kEraseFail } kind;
  uint64_t op;       // the operation it takes over before
  uint64_t task;     // k, or the block
  size_t index;      // in the pool
};

}  // namespace

SweepResults run_sweep(Workspace& ws, const Learnt& learnt, const Snapshot& before, const Snapshot& after,
                       const std::vector<uint64_t>& cuts, const std::vector<uint32_t>& fault_blocks, int jobs,
                       uint64_t recovery_stride) {
  std::vector<Takeover> plan;
  for (uint64_t k : cuts) plan.push_back({Takeover::kCut, k, k, plan.size()});
  std::map<uint32_t, uint64_t> firstOp;  // the first operation on each block
  for (const auto& op : learnt.ops) firstOp.emplace(op.row / 64, op.index);
  for (uint32_t b : fault_blocks)
    for (Takeover::Kind kind : {Takeover::kProgramFail, Takeover::kEraseFail})
      plan.push_back({kind, firstOp.at(b), b, plan.size()});
  std::stable_sort(plan.begin(), plan.end(), [](const Takeover& a, const Takeover& b) { return a.op < b.op; });

  ChildPool pool(plan.size(), jobs, "runs");
  std::optional<Takeover> mine;  // set in a child
  size_t next = 0;
  // A cut child's recovery, cut again by grandchildren one at a time: at every
  // recovery_stride-th of its operations, from an offset that varies with k.
  std::unique_ptr<ChildPool> second;
  uint64_t recoveryFirst = 0, offset = 0;
  size_t secondCount = 0;
  std::optional<uint64_t> mine2;  // set in a grandchild
  auto takeOver = [&](uint64_t index, sim::nand::NandFaults& faults) {
    if (second) {
      if (!mine2 && index >= recoveryFirst && (index - recoveryFirst) % recovery_stride == offset &&
          second->fork_child(secondCount++, index - recoveryFirst)) {
        mine2 = index - recoveryFirst;
        faults.power_cut_after = index;
      }
      return;
    }
    while (!mine && next < plan.size() && plan[next].op == index) {
      const Takeover& t = plan[next++];
      if (!pool.fork_child(t.index, t.task)) continue;
      mine = t;
      if (t.kind == Takeover::kCut) faults.power_cut_after = index;
      if (t.kind == Takeover::kProgramFail) faults.program_fail.insert(static_cast<uint32_t>(t.task));
      if (t.kind == Takeover::kEraseFail) faults.erase_fail.insert(static_cast<uint32_t>(t.task));
    }
  };
  auto duringRecovery = [&]() {
    if (!recovery_stride) return;
    recoveryFirst = mine->task + 1;  // the cut operation counted
    offset = (mine->task * 7919) % recovery_stride;
    second = std::make_unique<ChildPool>(0, 1, nullptr);
  };
  auto afterRecovery = [&]() -> json {
    if (!second) return nullptr;
    std::vector<json> pairs = second->finish();
    second.reset();
    return pairs;
  };
  auto cut = [&](const std::string&) {
    if (mine2) ChildPool::exit_with(CheckSecondCut(ws, *mine2));
    if (mine) ChildPool::exit_with(CheckCut(ws, learnt, before, after, mine->task, duringRecovery, afterRecovery));
  };
  SlotLine line;
  int ok = ws.update({}, nullptr, cut, nullptr, takeOver);
  if (mine && mine->kind == Takeover::kCut) ChildPool::exit_with({{"k", mine->task}, {"no_cut", true}, {"ok", ok != 0}});
  if (mine) ChildPool::exit_with(CheckBlockFault(ws, line, ok, static_cast<uint32_t>(mine->task), mine->kind == Takeover::kEraseFail));
  std::vector<json> all = pool.finish();
  SweepResults r;
  r.cuts.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(cuts.size()));
  r.faults.assign(all.begin() + static_cast<std::ptrdiff_t>(cuts.size()), all.end());
  return r;
}

}  // namespace cutsweep
