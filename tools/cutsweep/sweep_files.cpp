// The sweep over the device's file operations: a full update (the OS images and the
// application data) runs once, and before its k-th write-type file operation a child takes
// it over with its own copy of the device's files, where the file system's power goes. The
// child then checks the boot model, that app_upgrade.dat tells of a copy that did not finish,
// and that one more full update leaves every application file and folder as the package has
// them.
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "ce_file.h"
#include "nand_geometry.h"
#include "package_sections.h"
#include "platform/sys/debug_log.h"
#include "platform/sys/device_profile.h"
#include "platform/sys/file_power.h"
#include "sweep.h"
#include "unzip_dialog.h"
#include "update_engine.h"

namespace cutsweep {
namespace {

using nlohmann::json;

// Runs full updates on a profile's file tree and a simulated flash, with a hook called before each
// write-type file operation. The device's files are saved first; LearnFiles then runs an uncut
// update to number the operations and record the wanted end state. For the sweep the files are put
// back and the update runs again, forking a child at each chosen operation; the child loses power,
// goes through CheckFileCut and sends its JSON back through ChildPool. FileOutcome and
// SummariseFiles turn the results into the report. The profile, the flash and the hooks are
// process-wide, so the order of restoring, resetting and running matters.
const fs::path kMarker = fs::path("NAND Flash") / "KR" / "app_upgrade.dat";
const fs::path kCard = "SD Card";  // the package: read, never written, so shared by hard links
// CopyTree carries both over to a copied file, but ReadTree keeps the first alone, so a difference
// in the second does not count against a recovery.
constexpr const char* kXattrs[] = {"user.device.attributes", "user.device.creation"};
constexpr uint32_t kFileOperationRow = sim::nand::kBlocks * 64;  // no block: the area "other"

// A file or folder of the device's files, as far as the package decides it.
struct Entry {
  // All four fields take part in the comparison: a file with the right bytes but another read-only
  // state or attribute differs. For a folder, bytes stays empty.
  bool folder = false;
  bool read_only = false;
  std::string bytes, attributes;
  bool operator==(const Entry&) const = default;
};
using Tree = std::map<std::string, Entry>;

// A missing attribute, a failed read and an empty value all give an empty string; so does a value
// longer than the 64 bytes of the buffer, for which getxattr reports an error.
std::string Xattr(const fs::path& p, const char* name) {
  char value[64];
  ssize_t n = getxattr(p.c_str(), name, value, sizeof value);
  return n > 0 ? std::string(value, static_cast<size_t>(n)) : std::string();
}

// Compares the whole first component: "SD Card/a" is under the card, "SD Cards/a" is not. The
// empty test keeps begin() from being read on a path without components.
bool UnderCard(const fs::path& relative) { return !relative.empty() && *relative.begin() == kCard; }

// Keys are paths relative to root, so the tree of a child's profile compares directly with the one
// learnt in the parent's.
Tree ReadTree(const fs::path& root) {
  Tree tree;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path relative = it->path().lexically_relative(root);
    if (UnderCard(relative)) continue;
    Entry e;
    e.folder = it->is_directory();
    e.read_only = (fs::status(it->path()).permissions() & fs::perms::owner_write) == fs::perms::none;
    e.attributes = Xattr(it->path(), kXattrs[0]);
    if (!e.folder) {
      std::ifstream in(it->path(), std::ios::binary);
      e.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    tree[relative.generic_string()] = std::move(e);
  }
  return tree;
}

// `from` into `to` with the attributes kept in extended attributes; the card by hard links.
bool CopyTree(const fs::path& from, const fs::path& to, std::string* error) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path relative = it->path().lexically_relative(from), target = to / relative;
    // The walk reaches a folder before what is in it, so the target folder exists by the time its
    // files are copied.
    if (it->is_directory()) {
      fs::create_directories(target, ec);
      continue;
    }
    if (UnderCard(relative)) {
      // When RestoreTree copies onto a card left in place, the link already exists and this call
      // fails; the increment that follows clears ec, so the copy goes on.
      fs::create_hard_link(it->path(), target, ec);
      continue;
    }
    fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, ec);
    // Leaves the loop at once, because the next increment would clear ec and the failed copy would
    // go unreported.
    if (ec) break;
    const fs::perms perms = fs::status(it->path()).permissions();
    // Setting an extended attribute needs write permission on the file, so a read-only copy is
    // made writable for the moment; its real permissions come back after the loop.
    fs::permissions(target, perms | fs::perms::owner_write, ec);
    for (const char* name : kXattrs) {
      char value[64];
      ssize_t n = getxattr(it->path().c_str(), name, value, sizeof value);
      if (n > 0) setxattr(target.c_str(), name, value, static_cast<size_t>(n), 0);
    }
    fs::permissions(target, perms, ec);
  }
  if (ec && error) *error = "cannot copy " + from.string() + " to " + to.string() + ": " + ec.message();
  return !ec;
}

// The device's files as `pristine` has them (the card left as it is).
bool RestoreTree(const fs::path& root, const fs::path& pristine, std::string* error) {
  // Removing the old files first matters: CopyTree only adds and overwrites, so a file created by
  // the last run would otherwise stay for the next.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(root, ec))
    if (entry.path().filename() != kCard) fs::remove_all(entry.path(), ec);
  return CopyTree(pristine, root, error);
}

// One update as the updater's worker runs it with both archives.
int FullUpdate() {
  auto* screen = new CCeUnzipDialog();
  screen->LoadTexts();
  screen->updateFlags = UPDATE_OS | UPDATE_APP;
  screen->progressStart = screen->progressEnd = 0;
  CCeFile package;
  package.Open(kPackagePath, u"rb");
  package.Read(&screen->packageHeader, sizeof screen->packageHeader, 1);
  package.Close();
  PackageSections sections;
  // The first step gets the sections and the second works from their app part, so the order is
  // fixed; when the OS images fail, && skips the application data.
  int ok = UpdateOsImages(screen, &sections) && UpdateApplicationData(screen, &sections.app);
  screen->Release();
  return ok;
}

// The update without cuts, file operation by file operation.
struct FileLearnt {
  // An index into this list is the operation number k that the cuts, phases and results use.
  std::vector<std::string> ops;
  uint64_t copy_first = 0;      // the first operation of the application copy
  uint64_t marker_created = 0;  // the operation that creates app_upgrade.dat
  uint64_t entries_first = 0;   // the first operation on an application file
  Tree reference;               // the device's files after it
  Learnt picture;               // the operations as the picture shows them
};

// Looked up on every call, because a child switches to its own profile and must from then on read
// and repair its own files.
fs::path FsRoot() { return plat::profile::current()->fs_root(); }

// Returns false if the uncut update fails, copies no application data or leaves the marker behind,
// since the cuts could not be judged against such a run.
bool LearnFiles(Workspace& ws, const fs::path& pristine, FileLearnt& out, std::string* error) {
  if (!RestoreTree(FsRoot(), pristine, error) || !ws.attach_before()) return false;
  // Both note ops.size() when their log line appears, which is the number of the operation still
  // to come: after 40 operations that is 40. They stay unset if the line never turns up.
  std::optional<uint64_t> copyFirst, entriesFirst;
  int sub = plat::debug_log::subscribe([&](const std::string& line) {
    // The application copy logs its entry count with the size: "numentries = N, SIZE".
    if (!copyFirst && line.find("numentries = ") != std::string::npos && line.find(',') != std::string::npos)
      copyFirst = out.ops.size();
    // Each entry is logged before its file is touched: "Deflate = PATH".
    if (copyFirst && !entriesFirst && line.find("Deflate = ") != std::string::npos) entriesFirst = out.ops.size();
  });
  plat::file_power::Options o;
  o.before_operation = [&](uint64_t, const char* what) { out.ops.push_back(what); };
  plat::file_power::reset();
  plat::file_power::configure(std::move(o));
  const int ok = FullUpdate();
  // The log callback and the operation hook refer to this function's locals and its out parameter,
  // so both are taken away before any return.
  plat::debug_log::unsubscribe(sub);
  plat::file_power::configure({});
  if (!ok || !copyFirst || !entriesFirst) {
    *error = ok ? "the update copies no application data (the package needs both archives)" : "the full update without cuts fails";
    return false;
  }
  out.copy_first = *copyFirst;
  out.entries_first = *entriesFirst;
  // The first "create" from the start of the application copy on is taken for the marker's;
  // starting there passes over the files that the OS part creates.
  out.marker_created = out.copy_first;
  while (out.marker_created < out.ops.size() && out.ops[out.marker_created] != "create") ++out.marker_created;
  out.reference = ReadTree(FsRoot());
  if (out.reference.count(kMarker.generic_string())) {
    *error = "the full update without cuts leaves app_upgrade.dat";
    return false;
  }
  // The picture is drawn from flash operations, so one is made up for each file operation;
  // file_kinds holds its real kind at the same index.
  for (uint64_t i = 0; i < out.ops.size(); ++i) out.picture.ops.push_back({i, false, kFileOperationRow, true, 0});
  out.picture.file_kinds = out.ops;
  out.picture.phases = {{0, "OS images"}, {out.copy_first, "application copy"}, {out.marker_created, "app_upgrade.dat"},
                        {out.entries_first, "entries"}};
  // The last operation of a good update counts as the marker's deletion: with 500 operations this
  // phase begins at 499.
  if (!out.ops.empty()) out.picture.phases.push_back({out.ops.size() - 1, "its deletion"});
  return true;
}

// What a cut before operation k left, and the update after it.
json CheckFileCut(Workspace& ws, const FileLearnt& learnt, uint64_t k, const fs::path& dir) {
  json r = {{"k", k}, {"op", learnt.ops[k]}, {"area", AreaName(Area::kOther)}};
  // The flash and the marker are examined before the recovery below, which rewrites both.
  const nandimg::Survey survey = ws.survey();
  r["boot"] = survey.boot_slot ? json(nandimg::SlotName(*survey.boot_slot)) : json(nullptr);
  r["bootable"] = survey.bootable;
  // The comparison below is strict: with entries_first at 120, a cut at 120 needs no marker, as no
  // entry has been touched yet, while one at 121 does.
  r["marker"] = fs::exists(FsRoot() / kMarker);
  // Once an application file may have changed, and until the update's last operation.
  r["marker_required"] = k > learnt.entries_first;
  // Clearing the hooks as well lets the recovery run uncut and keeps the cut handler from starting
  // this check again.
  plat::file_power::restore_power();
  plat::file_power::configure({});
  const int ok = FullUpdate();
  const Tree now = ReadTree(FsRoot());
  // The reference holds no marker, LearnFiles having refused one, so this walk cannot notice a
  // marker left behind; markerLeft looks for it separately.
  size_t differing = 0;
  for (const auto& [path, entry] : learnt.reference) {
    auto it = now.find(path);
    if (it == now.end() || !(it->second == entry)) ++differing;
  }
  const bool markerLeft = now.count(kMarker.generic_string()) != 0;
  r["recovery"] = {{"ok", ok != 0}, {"entries_differing", differing}, {"marker_left", markerLeft},
                   {"complete", ok != 0 && differing == 0 && !markerLeft}};
  std::error_code ec;
  // The child's device files lie inside dir, so it is removed only after the last look at them.
  fs::remove_all(dir, ec);
  return r;
}

// One broken condition is enough for "fail". A flash that did not boot before the update may still
// not boot after the cut: that gives "nothing", not a failure.
std::string FileOutcome(const json& cut, bool bootedBefore) {
  // Has to come first: these results can lack "recovery", and the const lookup below needs the key
  // to exist.
  if (cut.value("crashed", false) || cut.value("no_cut", false)) return "fail";
  if (!cut["recovery"].value("complete", false)) return "fail";
  if (cut.value("marker_required", false) && !cut.value("marker", false)) return "fail";
  if (bootedBefore && !cut.value("bootable", false)) return "fail";
  return cut.value("bootable", false) ? "boots" : "nothing";
}

// Fills in the keys that main also reads from the flash sweep's report, such as ab_part and
// recovery. What has no meaning for file cuts gets a neutral figure: no device time, no A/B cuts,
// no exposure.
json SummariseFiles(const Options& o, const FileLearnt& learnt, const Snapshot& before, const std::vector<json>& cuts) {
  json report;
  report["mode"] = "file cuts";
  report["package"] = o.package.string();
  report["device"] = o.device.empty() ? json(nullptr) : json(o.device.string());
  report["prior_updates"] = o.prior_updates;
  report["operations"] = learnt.ops.size();
  report["device_ms"] = 0.0;
  report["stride"] = o.stride;
  report["files_and_folders"] = learnt.reference.size();
  report["booted_before"] = before.boot_slot ? json(nandimg::SlotName(*before.boot_slot)) : json(nullptr);
  json phases = json::array();
  for (const Phase& p : learnt.picture.phases) phases.push_back({{"name", p.name}, {"first_op", p.first_op}});
  report["phases"] = phases;
  // "exposed" stays 0, as FileOutcome does not return it.
  json outcomes = {{"boots", 0}, {"exposed", 0}, {"nothing", 0}, {"fail", 0}};
  size_t required = 0, present = 0, complete = 0, bootable = 0;
  json points = json::array();
  for (const json& c : cuts) {
    const std::string outcome = FileOutcome(c, before.bootable);
    outcomes[outcome] = outcomes[outcome].get<int>() + 1;
    if (c.value("marker_required", false)) {
      ++required;
      if (c.value("marker", false)) ++present;
    }
    if (c.value("bootable", false)) ++bootable;
    if (c.contains("recovery") && c["recovery"].value("complete", false)) ++complete;
    json p = c;
    p["outcome"] = outcome;
    points.push_back(p);
  }
  // With nothing to count the share is 100: if no cut needed the marker, none lacked it. 3 of 4
  // gives 75.
  auto percent = [](size_t part, size_t whole) { return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 100.0; };
  report["cuts"] = {{"points", cuts.size()}, {"outcomes", outcomes}, {"bootable", bootable}};
  report["marker"] = {{"required", required}, {"present", present}, {"percent", percent(present, required)}};
  report["recovery"] = {{"updates", cuts.size()}, {"complete", complete}, {"percent", percent(complete, cuts.size())},
                        {"targeted_only_verified_slot", 0}};
  report["ab_part"] = {{"cuts", 0}, {"booting", 0}, {"percent", 100.0}, {"note", "the file cuts write no flash"}};
  json exposure = json::object();
  for (int a = 0; a < kSingleCopyAreas; ++a)
    exposure[AreaName(static_cast<Area>(a))] = {{"operations", 0}, {"device_ms", 0.0}, {"damaged_cuts", 0}};
  report["exposure"] = exposure;
  report["points"] = points;
  return report;
}

}  // namespace

bool run_file_sweep(Workspace& ws, json& report, Learnt& picture, std::string* error) {
  const Options& o = ws.options();
  if (o.block_faults || o.recovery_stride) {
    *error = "--file-cuts takes neither --block-faults nor --recovery-cuts";
    return false;
  }
  const fs::path work = ws.base_image().parent_path(), pristine = work / "fs-before";
  std::error_code ec;
  // A work folder used before may still hold an older copy, whose files must not mix with this
  // one.
  fs::remove_all(pristine, ec);
  fs::create_directories(pristine, ec);
  if (!CopyTree(FsRoot(), pristine, error)) return false;
  FileLearnt learnt;
  if (!LearnFiles(ws, pristine, learnt, error)) return false;
  std::fprintf(stderr, "cutsweep: the update takes %zu file operations (the application copy from %llu), %zu files and folders\n",
               learnt.ops.size(), static_cast<unsigned long long>(learnt.copy_first), learnt.reference.size());
  // The learning run changed the flash and the files. A new chip here and RestoreTree below give
  // the second run the same start, so that its operations carry the learnt numbers.
  if (!ws.attach_before()) return false;
  const Snapshot before = ws.snapshot();

  // Rises strictly, so the hook can work through it with the single position next.
  std::vector<uint64_t> ks;
  const uint64_t last = std::min<uint64_t>(o.to, learnt.ops.size() - 1);
  for (uint64_t k = o.from; k <= last && !learnt.ops.empty(); k += o.stride) ks.push_back(k);
  if (!RestoreTree(FsRoot(), pristine, error)) return false;

  ChildPool pool(ks.size(), o.jobs, "file cuts");
  // Tells the processes apart: unset in the parent, and in a child the operation it was forked
  // for.
  std::optional<uint64_t> mine;
  fs::path childDir;
  size_t next = 0;
  plat::file_power::Options p;
  p.before_operation = [&](uint64_t index, const char*) {
    // A child has mine set and so forks no children of its own.
    while (!mine && next < ks.size() && ks[next] == index) {
      const size_t i = next++;
      // The child's own device files, copied before the parent goes on to change its own.
      const fs::path dir = work / ("cut-" + std::to_string(index));
      std::string why;
      auto profile = plat::DeviceProfile::open(dir / "device", &why);
      const bool copied = profile && CopyTree(FsRoot(), profile->fs_root(), &why);
      // The fork takes place even when the copy failed, so that the cut still gets a result: the
      // child reports itself as crashed with the reason, while the parent prints it and carries on
      // with its update.
      if (!pool.fork_child(i, index)) {
        if (!copied) std::fprintf(stderr, "cutsweep: %s\n", why.c_str());
        continue;
      }
      if (!copied) ChildPool::exit_with({{"k", index}, {"crashed", true}, {"error", why}});
      mine = index;
      childDir = dir;
      // From here on the child's file operations land in its own copy. The switch has to come
      // before the update resumes, or the child would write into the files the parent is still
      // updating.
      plat::profile::set(profile);
      // Set from inside the hook of this very operation: the child goes on with the running update
      // in place and need not repeat what came before.
      plat::file_power::set_cut_after(index);
    }
  };
  p.on_power_cut = [&](const std::string&) {
    // exit_with does not return, so the child never gets back into the update that the cut
    // interrupted.
    if (mine) ChildPool::exit_with(CheckFileCut(ws, learnt, *mine, childDir));
  };
  // LearnFiles resets before its run too, so the index passed to the hook counts the same way in
  // both; the cut points rely on that.
  plat::file_power::reset();
  plat::file_power::configure(std::move(p));
  const int ran = FullUpdate();
  // A child gets here only if its update ended without a cut. It has to leave now, or it would
  // carry on as a second parent and collect results.
  if (mine) ChildPool::exit_with({{"k", *mine}, {"no_cut", true}});
  if (!ran || next < ks.size()) std::fprintf(stderr, "cutsweep: the update with the file cuts %s after %zu of %zu cut points\n",
                                             ran ? "ended" : "failed", next, ks.size());
  plat::file_power::configure({});
  std::vector<json> cuts = pool.finish();
  for (size_t i = 0; i < cuts.size(); ++i)
    if (cuts[i].is_null()) cuts[i] = {{"k", ks[i]}, {"no_cut", true}};  // the update ended before it
  report = SummariseFiles(o, learnt, before, cuts);
  picture = learnt.picture;
  return true;
}

int file_sweep(Workspace& ws) {
  const Options& o = ws.options();
  json report;
  Learnt picture;
  std::string error;
  bool ok = run_file_sweep(ws, report, picture, &error);
  if (ok) ok = write_outputs(o, report, picture, &error);
  if (!ok) {
    std::fprintf(stderr, "cutsweep: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "cutsweep: file cuts %d of %d without failure; app_upgrade.dat present after %.1f %% of the cuts that need it; "
               "recovery %.1f %% complete\n",
               report["cuts"]["points"].get<int>() - report["cuts"]["outcomes"]["fail"].get<int>(), report["cuts"]["points"].get<int>(),
               report["marker"]["percent"].get<double>(), report["recovery"]["percent"].get<double>());
  // Failed cuts do not change the status: 1 means that the sweep could not run or its outputs
  // could not be written.
  return 0;
}

}  // namespace cutsweep
