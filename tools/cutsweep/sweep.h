// The power-cut sweep: one update learnt operation by operation, then replayed with a cut
// after operation k for many k, each result checked with nandimg's boot model and a recovery
// update; and the same update with a program or erase failure at each block it writes.
#pragma once

#include <cstdint>
#include <filesystem>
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
  fs::path json, png, work;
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

  // Runs one update on a fresh copy-on-write chip over the starting flash with `faults`.
  // `observe` sees every operation. Returns ProgramOsImages's result.
  int update(const sim::nand::NandFaults& faults, std::function<void(const sim::nand::FlashOperation&)> observe,
             std::function<void(const std::string&)> on_power_cut, std::shared_ptr<sim::nand::NandChip>* chip);
  // Puts a copy-on-write chip over the starting flash on the bus.
  bool attach_before();
  // One more update on the chip already on the bus (the recovery after a cut).
  int update_attached();
  // The state of the chip now on the bus.
  Snapshot snapshot() const;
  nandimg::Survey survey() const;

 private:
  Workspace() = default;
  Options options_;
  fs::path dir_, base_;
  uint32_t flags_ = 0;
  nandimg::PackageImages images_;
  bool remove_dir_ = false;
};

// One update with every operation and the phases it went through.
bool learn(Workspace& ws, Learnt& out, std::string* error);

// The runs, each in a process of its own (they call _exit): a JSON object each.
nlohmann::json run_cut(Workspace& ws, const Learnt& learnt, const Snapshot& before, const Snapshot& after, uint64_t k);
nlohmann::json run_block_fault(Workspace& ws, uint32_t block, bool erase);

// Runs task(i) for i in `tasks` in up to `jobs` child processes; their results in order.
std::vector<nlohmann::json> run_parallel(const std::vector<uint64_t>& tasks, int jobs,
                                         const std::function<nlohmann::json(uint64_t)>& task, const char* what);

std::string Outcome(const Learnt& learnt, const Snapshot& before, const nlohmann::json& cut);
nlohmann::json summarise(const Options& o, const Learnt& learnt, const Snapshot& before,
                         const std::vector<nlohmann::json>& cuts, const std::vector<nlohmann::json>& faults);
// The picture into `file`: SVG when `svg` is set or the name ends in .svg, else PNG.
bool draw_picture(const nlohmann::json& report, const Learnt& learnt, const std::vector<nlohmann::json>& cuts,
                  const fs::path& file, bool svg, std::string* error);

}  // namespace cutsweep
