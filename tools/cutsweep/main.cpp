// cutsweep: an update with a power cut during each of its flash operations.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <algorithm>
#include <set>
#include <thread>

#include "platform/sys/command_line.h"
#include "platform/sys/whole_file.h"
#include "security_record.h"
#include "sweep.h"

// Parses the options, opens the workspace and runs one of two sweeps: over the device's file
// operations with --file-cuts, or over the flash operations of an update. The flash sweep first
// runs a good update for the "after" snapshot, learns the update's operations, and goes back to
// the starting flash for the "before" snapshot; run_sweep gets all three with the chosen cut
// points. Its results become one JSON report, written with the pictures, and a line on stderr.
// Snapshots read whichever chip is on the bus, so the order of these steps matters.
int main(int argc, char** argv) {
  cutsweep::Options o;
  // Half the hardware threads, kept within 1 to 6: 8 threads give 4 jobs, 32 give 6, and an
  // unknown count, reported as 0, gives 1.
  o.jobs = static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 6u));
  auto app = plat::cli::make_app("cutsweep", plat::cli::kToolsVersion,
                                 "Runs a firmware update on the simulated flash and cuts the power during each of its flash "
                                 "operations (a child process takes over the running update there), checks every result with nandimg's boot model and a recovery update, and "
                                 "writes a JSON report and a picture (PNG or SVG).");
  app->add_option("PACKAGE", o.package, "Firmware package (KXMT50FWDATA.FWD)")->required()->check(CLI::ExistingFile);
  app->add_option("--device", o.device, "Device profile whose nand.img is the flash before the update (default: a fresh flash)")
      ->check(CLI::ExistingDirectory);
  app->add_option("--prior-updates", o.prior_updates, "Good updates with the package applied to that flash first")
      ->capture_default_str()->check(CLI::Range(0, 16));
  app->add_option("--stride", o.stride, "Cut after every N-th operation (1: every operation)")
      ->capture_default_str()->check(CLI::PositiveNumber);
  app->add_option("--from", o.from, "First operation to cut after")->capture_default_str();
  app->add_option("--to", o.to, "Last operation to cut after (default: the update's last)");
  app->add_option("-j,--jobs", o.jobs, "Runs at the same time")->capture_default_str()->check(CLI::Range(1, 256));
  app->add_flag("--block-faults", o.block_faults, "Also run the update with a program and an erase failure at each block it writes");
  app->add_option("--block-stride", o.block_stride, "Only every N-th of those blocks")->capture_default_str()->check(CLI::PositiveNumber);
  app->add_option("--recovery-cuts", o.recovery_stride,
                  "Cut each recovery update again at every N-th of its operations, each followed by one more update")
      ->check(CLI::PositiveNumber);
  app->add_option("--faults", o.faults,
                  "nand.faults of the flash: its bad blocks from the start, the rest from the sweep's update on")
      ->check(CLI::ExistingFile);
  app->add_option("--recovery-faults", o.recovery_faults, "nand.faults added when the power comes back after a cut")
      ->check(CLI::ExistingFile);
  app->add_flag("--file-cuts", o.file_cuts,
                "Cut the device's file operations of a full update (OS images and application data) instead; after each "
                "cut the boot model, app_upgrade.dat and one more full update are checked");
  app->add_option("--json", o.json, "Report file (default: stdout)")->check(plat::cli::writable_file());
  app->add_option("--png", o.png, "Picture of the sweep: a PNG, or an SVG when the name ends in .svg")
      ->check(plat::cli::writable_file());
  app->add_option("--svg", o.svg, "Picture of the sweep as SVG")->check(plat::cli::writable_file());
  app->add_option("--work", o.work, "Work folder (default: a temporary one, removed at the end)")
      ->check(plat::cli::writable_folder());
  app->add_option("--keyring", o.keyring,
                  "Device keyring (PEM): the signed package is checked as the device checks it, and every update "
                  "checks and records its security version")
      ->check(CLI::ExistingFile);
  app->footer("Exit status: 0 the sweep ran (its figures are in the report), 1 failure, 2 usage error (a\n"
              "missing package or an output that cannot be written included).");
  // A status of 0 or more ends the program here; a negative one lets the run go on.
  if (int status = plat::cli::parse_or_exit(*app, argc, argv); status >= 0) return status;

  std::string error;
  auto ws = cutsweep::Workspace::open(o, &error);
  if (!ws) {
    std::fprintf(stderr, "cutsweep: %s\n", error.c_str());
    return 1;
  }
  // The file sweep writes its own report and gives the exit status, so none of the flash steps
  // below run for it.
  if (o.file_cuts) return cutsweep::file_sweep(*ws);
  // The flash before and after a good update, to tell old from new.
  if (!ws->update({}, nullptr, nullptr, nullptr)) {
    std::fprintf(stderr, "cutsweep: the update without faults fails\n");
    return 1;
  }
  // Has to come before attach_before puts the starting flash back on the bus, or it would show the
  // old state as the new one.
  cutsweep::Snapshot after = ws->snapshot();
  cutsweep::Learnt learnt;
  if (!cutsweep::learn(*ws, learnt, &error)) {
    std::fprintf(stderr, "cutsweep: %s\n", error.c_str());
    return 1;
  }
  // Gives the bus a chip with the starting flash again, so that the snapshot and the security
  // record read next are those from before the update.
  ws->attach_before();
  cutsweep::Snapshot before = ws->snapshot();
  const uint64_t recordBefore = ws->checks_signature() ? ReadSecurityRecord() : 0;
  // The last operation's device time stands for the whole update; dividing nanoseconds by 1e6
  // gives milliseconds. An empty list has no last operation, hence the 0.0.
  std::fprintf(stderr, "cutsweep: the update takes %zu flash operations (%.1f ms on the device)\n", learnt.ops.size(),
               learnt.ops.empty() ? 0.0 : static_cast<double>(learnt.ops.back().device_time_ns) / 1e6);

  std::vector<uint64_t> ks;
  // Operations count from 0, so --to is capped at size - 1. On an empty list that subtraction
  // wraps to a huge number, which is why the loop also tests for empty. With 1000 operations,
  // --from 10 and --stride 300 the cuts are 10, 310, 610 and 910.
  const uint64_t last = std::min<uint64_t>(o.to, learnt.ops.size() - 1);
  for (uint64_t k = o.from; k <= last && !learnt.ops.empty(); k += o.stride) ks.push_back(k);
  std::vector<uint32_t> faultBlocks;
  if (o.block_faults) {
    // The set holds each block once and in rising order, however many operations touch it. Rows
    // run 64 to a block, so row 130 belongs to block 2.
    std::set<uint32_t> blocks;
    for (const auto& op : learnt.ops) blocks.insert(op.row / 64);
    // Counts positions in the set, not block numbers: with a block stride of 3 the 1st, 4th and
    // 7th block touched are kept.
    uint32_t i = 0;
    for (uint32_t b : blocks)
      if (i++ % o.block_stride == 0) faultBlocks.push_back(b);
  }
  auto [cuts, faults] = cutsweep::run_sweep(*ws, learnt, before, after, ks, faultBlocks, o.jobs, o.recovery_stride);
  nlohmann::json report = cutsweep::summarise(o, learnt, before, cuts, faults);
  if (ws->checks_signature()) {
    // After each cut the record holds the old or the new version, and the recovery records the new one.
    int atOld = 0, atNew = 0, other = 0, recorded = 0;
    for (const auto& c : cuts) {
      // A result without the field enters none of the counts, so old, new and other together can
      // be fewer than the cuts.
      if (!c.contains("security_record")) continue;
      // The old version is compared first: if the package has the version already recorded, the
      // cut counts as old and cuts_new stays 0.
      uint64_t v = c["security_record"];
      (v == recordBefore ? atOld : v == ws->security_version() ? atNew : other)++;
      if (c.value("security_record_after", uint64_t{0}) == ws->security_version()) ++recorded;
    }
    report["security_record"] = {{"before", recordBefore}, {"package", ws->security_version()},
                                 {"cuts_old", atOld}, {"cuts_new", atNew}, {"cuts_other", other},
                                 {"recoveries_recorded", recorded}};
  }
  if (!cutsweep::write_outputs(o, report, learnt, &error)) {
    std::fprintf(stderr, "cutsweep: %s\n", error.c_str());
    return 1;
  }
  const auto& r = report;
  // A sweep whose cuts all fall outside the A/B part says so, not "100.0 % booting".
  const int ab_cuts = r["ab_part"]["cuts"].get<int>();
  const std::string ab = ab_cuts == 0 ? std::string("no cut in the A/B part")
                                      : "A/B part " + std::to_string(r["ab_part"]["booting"].get<int>()) + " of " +
                                            std::to_string(ab_cuts) + " cuts booting";
  // Goes to stderr because the JSON report takes stdout when no --json is given.
  std::fprintf(stderr, "cutsweep: %s; recovery %.1f %% complete, %d on the only verified slot\n", ab.c_str(),
               r["recovery"]["percent"].get<double>(), r["recovery"]["targeted_only_verified_slot"].get<int>());
  return 0;
}
