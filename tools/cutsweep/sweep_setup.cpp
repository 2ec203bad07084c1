// The work folder, the extracted images, the starting flash and the learning run.
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "ce_file.h"
#include "flash_session.h"
#include "nand_bus_attach.h"
#include "nand_image.h"
#include "platform/sys/clock.h"
#include "platform/sys/debug_log.h"
#include "platform/sys/device_profile.h"
#include "package_trust.h"
#include "region_reader.h"
#include "security_record.h"
#include "sweep.h"
#include "unzip_dialog.h"
#include "update_engine.h"

namespace cutsweep {
namespace {

// The speed is set process-wide in Workspace::open(), so it holds for prior updates, the learning
// run and the sweep alike.
constexpr double kClockSpeed = 1e6;  // the engine's few waits pass at once

// Both ends belong to the area.
struct AreaBlocks {
  Area area;
  uint32_t first, last;
};
// The marker area is whatever lies between the two NK slots, so its bounds follow theirs. A block
// in none of these ranges is kOther.
constexpr AreaBlocks kAreas[] = {
    {Area::kBootBlock, 0, 0},        {Area::kMboot, kMbootRegion.firstBlock, kMbootRegion.lastBlock},
    {Area::kBootlogo, kBootlogoRegion.firstBlock, kBootlogoRegion.lastBlock},
    {Area::kEmergency, kEmergencyRegion.firstBlock, kEmergencyRegion.lastBlock},
    {Area::kNkFirst, kNkFirstRegion.firstBlock, kNkFirstRegion.lastBlock},
    {Area::kMarkerArea, kNkFirstRegion.lastBlock + 1, kNkSecondRegion.firstBlock - 1},
    {Area::kNkSecond, kNkSecondRegion.firstBlock, kNkSecondRegion.lastBlock},
};

// Log lines that open a phase, and the name the report gives it.
struct PhaseLine {
  const char* text;
  const char* name;
};
// learn() looks for these texts anywhere in a log line, so rewording the engine's log would lose
// the phase.
constexpr PhaseLine kPhaseLines[] = {
    {"NANDUpdate", "NAND.NB0"},       {"MBOOTUpdate", "MBOOT"},       {"BOOTLOGOUpdate", "BOOTLOGO"},
    {"EMERGENCYLOGOUpdate", "EMERGENCY"}, {"OSIMAGEUpdate", "NK"},    {"Read-back", "read-back"},
};

// Leaves `out` unset when the file cannot be opened. An image the package lacks thus stays absent
// from images_, and MatchesPackage() does not ask for it.
bool ReadAll(const fs::path& path, std::optional<std::vector<uint8_t>>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.emplace(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The caller gives the screen up with Release(), on failure paths too.
CCeUnzipDialog* NewScreen() {
  auto* screen = new CCeUnzipDialog();
  screen->LoadTexts();
  screen->updateFlags = UPDATE_OS;
  screen->progressStart = 0;
  screen->progressEnd = 40;
  return screen;
}

}  // namespace

// Indexed by the enum value, so the names must stay in the order of Area.
const char* AreaName(Area a) {
  static const char* const names[] = {"boot block", "MBOOT", "BOOTLOGO", "EMERGENCY", "NK 1st", "marker area", "NK 2nd", "other"};
  return names[static_cast<int>(a)];
}

Area AreaOfBlock(uint32_t block) {
  for (const AreaBlocks& a : kAreas)
    if (block >= a.first && block <= a.last) return a.area;
  return Area::kOther;
}

// Sets are joined and read flips appended. A power cut in `more` replaces the one in `base`, the
// larger poll count wins (3 and 5 give 5), and a flag set on either side stays set.
sim::nand::NandFaults MergeFaults(sim::nand::NandFaults base, const sim::nand::NandFaults& more) {
  base.factory_bad.insert(more.factory_bad.begin(), more.factory_bad.end());
  base.erase_fail.insert(more.erase_fail.begin(), more.erase_fail.end());
  base.program_fail.insert(more.program_fail.begin(), more.program_fail.end());
  base.read_flips.insert(base.read_flips.end(), more.read_flips.begin(), more.read_flips.end());
  if (more.power_cut_after) base.power_cut_after = more.power_cut_after;
  base.busy_polls = std::max(base.busy_polls, more.busy_polls);
  base.never_ready = base.never_ready || more.never_ready;
  base.write_protect = base.write_protect || more.write_protect;
  return base;
}

// Prepares what the runs share: the device folder, the extracted images and before.img. Returning
// null destroys the half-built workspace, which also removes a work folder made here.
std::unique_ptr<Workspace> Workspace::open(const Options& options, std::string* error) {
  std::unique_ptr<Workspace> ws(new Workspace());
  ws->options_ = options;
  for (auto [path, faults] : {std::pair{options.faults, &ws->faults_}, std::pair{options.recovery_faults, &ws->recovery_faults_}}) {
    if (path.empty()) continue;
    if (!sim::nand::load_faults(path, *faults, error)) return nullptr;
    // update() merges these faults into each run, so a cut from the file would also stop the
    // learning run.
    if (faults->power_cut_after) {
      *error = path.string() + ": power_cut is the sweep's own";
      return nullptr;
    }
  }
  if (options.work.empty()) {
    // mkdtemp writes the real name over the X's, so `pattern` is the folder's path afterwards.
    std::string pattern = (fs::temp_directory_path() / "cutsweep-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      *error = "cannot make a work folder in " + fs::temp_directory_path().string();
      return nullptr;
    }
    ws->dir_ = pattern;
    ws->remove_dir_ = true;
  } else {
    ws->dir_ = options.work;
    fs::create_directories(ws->dir_);
  }
  auto profile = plat::DeviceProfile::open(ws->dir_ / "device", error);
  if (!profile) return nullptr;
  plat::profile::set(profile);
  plat::debug_log::set_quiet(true);
  plat::clock::set_speed(kClockSpeed);
  std::error_code ec;
  fs::create_directories(profile->fs_root() / "SD Card", ec);
  // Only this result is tested. The call resets `ec`, and a folder that could not be made shows up
  // here as a failed copy.
  fs::copy_file(options.package, profile->fs_root() / "SD Card" / "KXMT50FWDATA.FWD",
                fs::copy_options::overwrite_existing, ec);
  if (ec) {
    *error = "cannot copy " + options.package.string() + ": " + ec.message();
    return nullptr;
  }

  CCeUnzipDialog* screen = NewScreen();
  CCeFile package;
  package.Open(kPackagePath, u"rb");
  package.Read(&screen->packageHeader, sizeof screen->packageHeader, 1);
  package.Close();
  PackageSections sections;
  if (!options.keyring.empty()) {
    // The device's own check, with the keyring where the device keeps it.
    fs::create_directories(profile->fs_root() / "Windows", ec);
    // A failed copy is reported further down: `ec` skips the trust check and supplies the message.
    fs::copy_file(options.keyring, profile->fs_root() / "Windows" / "fwkeyring.pem",
                  fs::copy_options::overwrite_existing, ec);
    std::string reason;
    // Keeps the first "package: " line only, without its line ending, as the reason to report. The
    // handler refers to a local string, so it must be unsubscribed before this block ends.
    int sub = plat::debug_log::subscribe([&reason](const std::string& line) {
      if (line.rfind("package: ", 0) == 0 && reason.empty()) reason = line.substr(0, line.find_last_not_of("\r\n") + 1);
    });
    sim::nand::detach_from_bus();
    PackageTrust trust;
    // A passing result is not enough by itself; the check must also have set `checked`.
    int trusted = !ec && CheckPackageTrust(screen, &sections, &trust) && trust.checked;
    plat::debug_log::unsubscribe(sub);
    if (!trusted) {
      screen->Release();
      *error = options.package.string() + ": not taken with the keyring " + options.keyring.string() + ": " +
               (ec ? ec.message() : reason);
      return nullptr;
    }
    ws->security_version_ = trust.securityVersion;
  }
  // The OS images come from the verified bytes when the signature was checked.
  int extracted = ExtractOsImages(screen, &sections.os, &ws->flags_);
  screen->Release();
  // No flags means there is nothing to program, which counts as a failure.
  if (!extracted || ws->flags_ == 0) {
    *error = options.package.string() + ": its OS images cannot be extracted";
    return nullptr;
  }
  const fs::path temp = profile->fs_root() / "NAND Flash";
  ReadAll(temp / "NK.NB0", ws->images_.nk);
  ReadAll(temp / "MBOOT.NB0", ws->images_.mboot);
  ReadAll(temp / "BOOTLOGO.NB0", ws->images_.bootlogo);
  ReadAll(temp / "EMERGENCY.NB0", ws->images_.emergency);

  // The starting flash. Prior updates write into this file; after them, update() and
  // attach_before() open it copy-on-write, so each run begins from the same contents.
  ws->base_ = ws->dir_ / "before.img";
  const fs::path given = options.device / "nand.img";
  if (!options.device.empty() && fs::exists(given)) {
    fs::copy_file(given, ws->base_, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      *error = "cannot copy " + given.string() + ": " + ec.message();
      return nullptr;
    }
  } else if (!sim::nand::NandImage::create(ws->base_, error)) {
    return nullptr;
  }
  // These updates change before.img itself. They get only the factory-bad blocks of the fault
  // file, since those belong to the chip from the start; the other faults wait for the sweep.
  for (int i = 0; i < options.prior_updates; ++i) {
    sim::nand::detach_from_bus();
    sim::nand::NandChip::Options o;
    o.faults.factory_bad = ws->faults_.factory_bad;
    auto chip = sim::nand::NandChip::open(ws->base_, o, error);
    if (!chip || !sim::nand::attach_chip(chip)) return nullptr;
    int ok = ws->program();
    // The next round and the sweep open the file again, so the update must have reached it first.
    chip->sync();
    sim::nand::detach_from_bus();
    if (!ok) {
      *error = "update " + std::to_string(i + 1) + " before the sweep failed";
      return nullptr;
    }
  }
  return ws;
}

// The chip goes before the folder that holds its image. Errors are dropped, as a destructor has
// nobody to report them to.
Workspace::~Workspace() {
  sim::nand::detach_from_bus();
  std::error_code ec;
  if (remove_dir_) fs::remove_all(dir_, ec);
}

// Runs one update on a fresh copy-on-write view of before.img and returns 0 if it fails or the
// chip cannot be attached. The chip stays on the bus afterwards, so survey() and snapshot() can
// read the result.
int Workspace::update(const sim::nand::NandFaults& faults, std::function<void(const sim::nand::FlashOperation&)> observe,
                      std::function<void(const std::string&)> on_power_cut, std::shared_ptr<sim::nand::NandChip>* chip,
                      std::function<void(uint64_t, sim::nand::NandFaults&)> before) {
  sim::nand::detach_from_bus();
  sim::nand::NandChip::Options o;
  o.copy_on_write = true;
  o.faults = MergeFaults(faults_, faults);
  o.on_operation = std::move(observe);
  o.before_operation = std::move(before);
  o.on_power_cut = std::move(on_power_cut);
  std::string error;
  auto opened = sim::nand::NandChip::open(base_, std::move(o), &error);
  if (!opened || !sim::nand::attach_chip(opened)) return 0;
  // Handed over before programming starts, so the caller has the chip even when the update fails.
  if (chip) *chip = opened;
  return program();
}

// The part shared by first, prior and recovery updates; it works on whatever chip is attached. A
// recorded version above the package's stops it before the images are programmed: record 5 refuses
// package 4, but takes 5 again.
int Workspace::program() const {
  CCeUnzipDialog* screen = NewScreen();
  int ok = 1;
  if (checks_signature() && ReadSecurityRecord() > security_version_) {
    NKDbgPrintfW(u"package: signature: the recorded security version is above the package's\r\n");
    ok = 0;
  }
  ok = ok && ProgramOsImages(screen, flags_);
  // Written last, so an update that fails while programming does not raise the recorded version.
  if (ok && checks_signature()) ok = WriteSecurityRecord(screen, security_version_);
  screen->Release();
  return ok;
}

// Puts the starting flash on the bus without updating it, for a snapshot of the state before.
bool Workspace::attach_before() {
  sim::nand::detach_from_bus();
  sim::nand::NandChip::Options o;
  o.copy_on_write = true;
  o.faults = faults_;
  std::string error;
  auto chip = sim::nand::NandChip::open(base_, std::move(o), &error);
  return chip && sim::nand::attach_chip(chip);
}

// Opens no new chip, so a recovery carries on from the flash as the cut left it.
int Workspace::update_attached() { return program(); }

nandimg::Survey Workspace::survey() const {
  std::string error;
  auto flash = nandimg::FlashSession::attached(&error);
  if (!flash) return {};
  return nandimg::survey_flash(*flash, &images_);
}

// An area that cannot be read stays unset, and AreaClasses() then calls it damaged. Without a
// flash session the result is empty and `surveyed` is left untouched.
Snapshot Workspace::snapshot(nandimg::Survey* surveyed) const {
  Snapshot s;
  std::string error;
  auto flash = nandimg::FlashSession::attached(&error);
  if (!flash) return s;
  const nandimg::Survey survey = nandimg::survey_flash(*flash, &images_);
  if (surveyed) *surveyed = survey;
  s.boot_slot = survey.boot_slot;
  s.bootable = survey.bootable;
  // The same index picks the region here and the Area in AreaClasses(), so both orders must agree.
  for (int a = 0; a < kSingleCopyAreas; ++a) {
    std::vector<uint8_t> bytes;
    bool whole = true;
    if (nandimg::read_region(*flash, survey, nandimg::kRegions[a], bytes, &whole, nullptr)) s.areas[a] = std::move(bytes);
  }
  return s;
}

// Records the operations of one update and where its phases begin. The operation count at the time
// of a log line is the index of the next operation: a line logged after 120 operations opens a
// phase at 120. A line naming the phase already open adds nothing.
bool learn(Workspace& ws, Learnt& out, std::string* error) {
  out = Learnt{};
  int sub = plat::debug_log::subscribe([&out](const std::string& line) {
    for (const PhaseLine& p : kPhaseLines)
      if (line.find(p.text) != std::string::npos &&
          (out.phases.empty() || out.phases.back().name != p.name))
        out.phases.push_back({out.ops.size(), p.name});
  });
  int ok = ws.update({}, [&out](const sim::nand::FlashOperation& op) { out.ops.push_back(op); }, nullptr, nullptr);
  // The handler writes into `out`, so it must not outlive this call.
  plat::debug_log::unsubscribe(sub);
  if (!ok) {
    *error = "the update without faults fails";
    return false;
  }
  // The marker and checksum records: the operations in the marker area.
  const uint32_t checksumBlock = kMarkerAreaAddress / (64 * 2048) + kChecksumFirstOffset;
  bool marker = false, checksum = false;
  for (size_t i = 0; i < out.ops.size(); ++i) {
    // A row is a page number and a block has 64 pages: row 200 lies in block 3.
    const uint32_t block = out.ops[i].row / 64;
    Area a = AreaOfBlock(block);
    // The last NK slot touched is taken as the target.
    if (a == Area::kNkFirst || a == Area::kNkSecond) out.target = a;
    if (a != Area::kMarkerArea) continue;
    if (!marker) out.phases.push_back({i, "marker"});
    marker = true;
    // If the first operation in the marker area is already at or past the checksum block, both
    // phases start at the same index.
    if (block >= checksumBlock && !checksum) out.phases.push_back({i, "checksum"});
    checksum = checksum || block >= checksumBlock;
  }
  // The marker phases were appended after those from the log. A stable sort puts them in place and
  // keeps the order of phases that start at the same operation.
  std::stable_sort(out.phases.begin(), out.phases.end(),
                   [](const Phase& a, const Phase& b) { return a.first_op < b.first_op; });
  return true;
}

}  // namespace cutsweep
