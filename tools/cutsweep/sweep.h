// The power-cut sweep: one update learnt operation by operation, then run once more while
// child processes take it over and cut it at operation k for many k, each result checked with
// nandimg's boot model and a recovery update; and the same update with a program or erase
// failure at each block it writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "flash_survey.h"
#include "nand_chip.h"

namespace cutsweep {

namespace fs = std::filesystem;

// What an operation's block belongs to.
enum class Area { kBootBlock, kMboot, kBootlogo, kEmergency, kNkFirst, kMarkerArea, kNkSecond, kOther };
constexpr int kSingleCopyAreas = 4;  // block 0, MBOOT, BOOTLOGO, EMERGENCY (the first four)
const char* AreaName(Area a);
Area AreaOfBlock(uint32_t block);

struct Phase {
  uint64_t first_op;  // operations done when the phase began
  std::string name;
};

// The update without faults, as the chip saw it.
struct Learnt {
  std::vector<sim::nand::FlashOperation> ops;
  std::vector<Phase> phases;
  Area target = Area::kOther;  // the NK slot written
  // The file cuts: each operation's kind ("create", "write", ...); empty for the flash's.
  std::vector<std::string> file_kinds;
};

// Region contents of one flash state, to tell old from new after a cut.
struct Snapshot {
  std::optional<std::vector<uint8_t>> areas[kSingleCopyAreas];  // none when unreadable
  std::optional<nandimg::Slot> boot_slot;
  bool bootable = false;
};

struct Options {
  fs::path package;
  fs::path device;         // profile folder; its nand.img is the flash before the update
  int prior_updates = 0;   // good updates applied to that flash first
  uint64_t stride = 1;
  uint64_t from = 0, to = UINT64_MAX;  // the operations to cut after, from..to
  int jobs = 1;
  bool block_faults = false;
  uint32_t block_stride = 1;
  uint64_t recovery_stride = 0;  // cut each recovery again at every N-th of its operations
  // nand.faults files: the flash's own faults (its factory bad blocks from before the prior
  // updates on, the rest from the sweep's update on), and those added when the power comes back.
  fs::path faults, recovery_faults;
  fs::path json, png, svg, work;
  fs::path keyring;  // the device's keyring: the package's signature checked, its version recorded
  bool file_cuts = false;  // cut the device's file operations of a full update instead
};

class Workspace {
 public:
  // Makes the work folder, extracts the package's images and prepares the starting flash.
  static std::unique_ptr<Workspace> open(const Options& options, std::string* error);
  ~Workspace();

  const fs::path& base_image() const { return base_; }
  uint32_t image_flags() const { return flags_; }
  const nandimg::PackageImages& images() const { return images_; }
  const Options& options() const { return options_; }
  // With --keyring: the verified package's security version, recorded by each update.
  bool checks_signature() const { return !options_.keyring.empty(); }
  uint64_t security_version() const { return security_version_; }
  const sim::nand::NandFaults& recovery_faults() const { return recovery_faults_; }

  // Runs one update on a fresh copy-on-write chip over the starting flash with `faults`.
  // `observe` sees every operation, `before` each one before it runs (NandChip::Options).
  // Returns ProgramOsImages's result.
  int update(const sim::nand::NandFaults& faults, std::function<void(const sim::nand::FlashOperation&)> observe,
             std::function<void(const std::string&)> on_power_cut, std::shared_ptr<sim::nand::NandChip>* chip,
             std::function<void(uint64_t, sim::nand::NandFaults&)> before = nullptr);
  // Puts a copy-on-write chip over the starting flash on the bus.
  bool attach_before();
  // One more update on the chip already on the bus (the recovery after a cut).
  int update_attached();
  // The state of the chip now on the bus (and the survey it was taken from).
  Snapshot snapshot(nandimg::Survey* survey = nullptr) const;
  nandimg::Survey survey() const;

 private:
  Workspace() = default;
  // The device's update of the flash on the bus: with a keyring the record is checked first
  // and written after success, as the updater's worker does.
  int program() const;
  Options options_;
  uint64_t security_version_ = 0;
  fs::path dir_, base_;
  uint32_t flags_ = 0;
  nandimg::PackageImages images_;
  sim::nand::NandFaults faults_, recovery_faults_;
  bool remove_dir_ = false;
};

// `more` added to `base` (the power cut of `more` when it has one).
sim::nand::NandFaults MergeFaults(sim::nand::NandFaults base, const sim::nand::NandFaults& more);

// One update with every operation and the phases it went through.
bool learn(Workspace& ws, Learnt& out, std::string* error);

// Child processes, up to `jobs` at a time, each giving one JSON object (the result of a task).
class ChildPool {
 public:
  ChildPool(size_t tasks, int jobs, const char* what);
  ~ChildPool();
  // Waits for a free place and forks. True in the child, whose stdout goes to the parent:
  // it ends with exit_with. A child that ends otherwise counts as crashed.
  bool fork_child(size_t index, uint64_t task);
  [[noreturn]] static void exit_with(const nlohmann::json& result);
  // Waits for every child; the results by index.
  std::vector<nlohmann::json> finish();

 private:
  struct Child {
    size_t index;
    uint64_t task;
    int fd;
    std::string text;
  };
  void collect(int timeout_ms);
  std::vector<nlohmann::json> results_;
  std::map<int, Child> running_;
  int jobs_;
  const char* what_;
  size_t done_ = 0, reported_ = 0;
  bool reported_all_ = false, child_ = false;
};

// One update that runs once: before operation k (for every k in `cuts`) a child process takes
// over its state and the power goes during that operation; before the first operation on a
// block of `fault_blocks` two children take over, one with the block failing to program and
// one with it failing to erase. Each child then checks what it left behind (the boot model, a
// recovery update after a cut). The results: the cuts in order, then the block faults.
struct SweepResults {
  std::vector<nlohmann::json> cuts, faults;
};
// With `recovery_stride`, each cut's recovery is cut again at every recovery_stride-th of its
// operations (from an offset that depends on k), each such second cut followed by one more
// update: the pairs go to the cut's "repeated".
SweepResults run_sweep(Workspace& ws, const Learnt& learnt, const Snapshot& before, const Snapshot& after,
                       const std::vector<uint64_t>& cuts, const std::vector<uint32_t>& fault_blocks, int jobs,
                       uint64_t recovery_stride = 0);

// The file cuts: before every stride-th file operation (from..to) of a full update with both
// archives a child takes it over and the file system's power goes; each child checks the boot
// model and app_upgrade.dat, then runs one more full update. `picture` gets the file
// operations as draw_picture shows them.
bool run_file_sweep(Workspace& ws, nlohmann::json& report, Learnt& picture, std::string* error);
// run_file_sweep with the report and picture written as the options say; the exit status.
int file_sweep(Workspace& ws);

std::string Outcome(const Learnt& learnt, const Snapshot& before, const nlohmann::json& cut);
nlohmann::json summarise(const Options& o, const Learnt& learnt, const Snapshot& before,
                         const std::vector<nlohmann::json>& cuts, const std::vector<nlohmann::json>& faults);
// The pictures (--png, --svg) and the JSON report (--json, else stdout) as the options say,
// each file whole or not at all; false with the reason.
bool write_outputs(const Options& o, const nlohmann::json& report, const Learnt& learnt, std::string* error);
// The picture into `file`: SVG when `svg` is set or the name ends in .svg, else PNG.
bool draw_picture(const nlohmann::json& report, const Learnt& learnt, const std::vector<nlohmann::json>& cuts,
                  const fs::path& file, bool svg, std::string* error);

}  // namespace cutsweep
