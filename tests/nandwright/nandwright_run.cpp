/*
 * Backs the nandwright tests: it builds packages, lays out a throwaway device folder, runs the
 * real program on it through the shell, and checks what is left behind. Data passes between the
 * steps as files, so a run is judged by its exit status, its log, the device's folders and the
 * regions read back out of the flash image. The sample and crafted packages are made once per
 * process and shared by the tests, which work on copies. Failures inside the helpers are mostly
 * EXPECTs, so a helper still returns a value after one and the test carries on.
 */
#include "nandwright_run.h"

#include "program_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace nandwright_test {

// A file that cannot be opened reads as an empty string, so a caller may poll for a log before it
// exists.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Keys are paths relative to "fs", and a folder gets a marker as its contents so that empty
// folders count too. The flash image lies beside "fs" and is not covered.
Snapshot snapshot(const Device& device) {
  Snapshot files;
  const fs::path root = device.root() / "fs";
  for (const auto& e : fs::recursive_directory_iterator(root))
    files[fs::relative(e.path(), root).string()] = e.is_directory() ? "<folder>" : read_file(e.path());
  return files;
}

std::string command_output(const std::string& command, int* status) {
  testing_support::ProgramRun run = testing_support::RunProgram(command);
  if (status) *status = run.status;
  return run.out;
}

namespace {

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

}  // namespace

// Built on the first call and kept until the process ends. `dir` is declared before `package`, so
// the folder exists before anything is written into it. Tests share these files and must not
// change them; patched_package() works on a copy.
const Package& sample_package() {
  static testing_support::TempDir dir;
  static Package package = [] {
    Package p{dir.path() / "os", dir.path() / "app", dir.path() / "KXMT50FWDATA.FWD"};
    int status = -1;
    command_output("python3 " SAMPLE_IMAGES " " + quoted(p.os_dir) + " " + quoted(p.app_dir) +
                       " --nk-size 1048576 --app-files 4",
                   &status);
    EXPECT_EQ(status, 0) << "sample images";
    // A known time on one application file, to see it arrive on the device.
    command_output("touch -d '2021-03-04 05:06:07 UTC' " + quoted(p.app_dir / "KR" / "textres_kor.txt"));
    // Packing comes after the touch, or the package could not carry the known time. Error output
    // is joined to `out` so that a failed EXPECT shows it.
    std::string out = command_output(FWDPACK " create " + quoted(p.file) + " --os " + quoted(p.os_dir) +
                                         " --app " + quoted(p.app_dir) + " --version TEST-1 2>&1",
                                     &status);
    EXPECT_EQ(status, 0) << out;
    return p;
  }();
  return package;
}

fs::path crafted(const std::string& name) {
  static testing_support::TempDir dir;
  static bool written = [] {
    int status = -1;
    std::string out = command_output("python3 " CRAFTED_PACKAGES " '" + dir.path().string() + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    return status == 0;
  }();
  // The script runs only once, so its own EXPECTs fail only in the first test to get here; this
  // one repeats the failure in each later test.
  EXPECT_TRUE(written);
  return dir.path() / (name + ".fwd");
}

// Overwrites bytes in place: a 4-byte patch at offset 16 replaces bytes 16 to 19 and the length
// stays the same. The offset must lie within the package, or replace() throws. A second call with
// the same `dir` overwrites the first result.
fs::path patched_package(const fs::path& dir, size_t offset, const std::string& patch) {
  std::string bytes = read_file(sample_package().file);
  bytes.replace(offset, patch.size(), patch);
  fs::path out = dir / "patched.fwd";
  std::ofstream(out, std::ios::binary) << bytes;
  return out;
}

// A removed card keeps its folder, package included, outside "fs", so the device has no "SD Card"
// at all; an empty card has the folder but no package. An empty `package` path also copies
// nothing.
Device::Device(Card card, const fs::path& package) : root_(dir_.path() / "device") {
  fs::create_directories(root_ / "fs" / "NAND Flash");
  fs::path card_dir = card == Card::kRemoved ? root_ / "sdcard" : root_ / "fs" / "SD Card";
  fs::create_directories(card_dir);
  if (card != Card::kEmpty && !package.empty()) fs::copy_file(package, card_dir / "KXMT50FWDATA.FWD");
}

void Device::write_faults(const std::string& lines) const { std::ofstream(root_ / "nand.faults") << lines; }

Outcome Device::run(const std::string& script, double speed) const { return run_after("", script, speed); }

// `shell` is put before the command as it stands, so it must end in a separator, as "ulimit -f
// 102400; " does. Log and script lie beside the device folder, not in it, so they never show up
// among the device's files.
Outcome Device::run_after(const std::string& shell, const std::string& script, double speed) const {
  fs::path log = dir_.path() / "run.log";
  std::string command = shell + "timeout 600 " NANDWRIGHT " --display headless --device " + quoted(root_) +
                        " --speed " + std::to_string(speed) + " --log " + quoted(log);
  if (!script.empty()) {
    fs::path file = dir_.path() / "run.script";
    std::ofstream(file) << script;
    command += " --input " + quoted(file);
  }
  Outcome r;
  command_output(command, &r.status);
  r.log = read_file(log);
  return r;
}

// Output that is not JSON gives a discarded value instead of an exception.
nlohmann::json Device::info() const {
  int status = -1;
  std::string out = command_output(NANDIMG " info --json " + quoted(root_ / "nand.img"), &status);
  EXPECT_EQ(status, 0) << out;
  return nlohmann::json::parse(out, nullptr, false);
}

std::string Device::region(const std::string& name) const {
  fs::path out = dir_.path() / (name + ".bin");
  int status = -1;
  command_output(NANDIMG " read " + quoted(root_ / "nand.img") + " " + name + " -o " + quoted(out), &status);
  EXPECT_EQ(status, 0) << name;
  return read_file(out);
}

}  // namespace nandwright_test

namespace nandwright_test {

// Images left in `dir` by an earlier call stay in its "os" folder, so use a fresh `dir` for each
// package.
fs::path make_package(const fs::path& dir, const std::vector<std::pair<std::string, std::string>>& images) {
  fs::path os = dir / "os";
  fs::create_directories(os);
  for (const auto& [name, bytes] : images) std::ofstream(os / name, std::ios::binary) << bytes;
  fs::path out = dir / "custom.fwd";
  int status = -1;
  std::string text = command_output(FWDPACK " create '" + out.string() + "' --os '" + os.string() + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << text;
  return out;
}

}  // namespace nandwright_test

namespace nandwright_test {

// The names that differ between two snapshots.
std::string changes(const Snapshot& before, const Snapshot& after) {
  // Before {a:1, b:2} and after {b:3, c:4} give " -a ~b +c"; equal snapshots give "", which is
  // what callers compare with.
  std::string out;
  for (const auto& [name, contents] : before) {
    auto it = after.find(name);
    if (it == after.end()) out += " -" + name;
    else if (it->second != contents) out += " ~" + name;
  }
  for (const auto& [name, contents] : after)
    if (!before.count(name)) out += " +" + name;
  return out;
}

// Whether one "package: ..." line names the reason.
bool reason_logged(const Outcome& r, const std::string& reason) {
  // The prefix must open the line, so the same reason elsewhere in the log does not count.
  std::istringstream lines(r.log);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("package: ", 0) == 0 && line.find(reason) != std::string::npos) return true;
  return false;
}

// A device as the program leaves it once started (the profile's folders made).
void prepare(const Device& device) { fs::create_directories(device.fs_path("Windows")); }

std::string run_to(const Device& device, const std::string& box, Outcome* outcome) {
  *outcome = device.run("until \"" + box + "\"" + kLong + "\nquit\n");
  return outcome->log;
}

// fwdpack verify runs the same checks: the same reason, in its one line.
void expect_verify_refuses(const fs::path& package, const std::string& reason) {
  int status = -1;
  std::string out = command_output(FWDPACK " verify " + quoted(package) + " 2>&1", &status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find(reason), std::string::npos) << out;
}

void expect_sample_update(const fs::path& package) {
  const Package& sample = sample_package();
  Device device(Device::Card::kInserted, package);
  Outcome r = device.run();
  EXPECT_TRUE(r.logged("OS Update done")) << r.log;
  EXPECT_TRUE(r.logged("Thread Func App Update: 1")) << r.log;
  const struct {
    const char* region;
    const char* image;
  } images[] = {{"mboot", "MBOOT.NB0"}, {"bootlogo", "BOOTLOGO.BIN"}, {"emergency", "EMERGENCY.BIN"},
                {"nk1", "NK.NB0"}};
  for (const auto& image : images) {
    const std::string expected = read_file(sample.os_dir / image.image);
    // Only the image's own length is compared, as the region read back may be longer.
    EXPECT_EQ(device.region(image.region).compare(0, expected.size(), expected), 0) << image.image;
  }
  // No temporary image, no marker, nothing from outside "Application Data/".
  Snapshot expected;
  for (const auto& e : fs::recursive_directory_iterator(sample.app_dir))
    expected[(fs::path("NAND Flash") / fs::relative(e.path(), sample.app_dir)).string()] =
        e.is_directory() ? "<folder>" : read_file(e.path());
  Snapshot flash;
  // The trailing slash leaves out the "NAND Flash" folder itself, which has no entry in
  // `expected`, along with the SD card's files.
  for (const auto& [name, contents] : snapshot(device))
    if (name.rfind("NAND Flash/", 0) == 0) flash[name] = contents;
  EXPECT_EQ(changes(expected, flash), "") << "files below \\NAND Flash";
}

void expect_refused_untouched(const Device& device, const std::string& box, const std::string& reason) {
  // Taken before the run, to be compared with the state after it.
  const Snapshot before = snapshot(device);
  Outcome r;
  run_to(device, box, &r);
  EXPECT_EQ(r.status, 0) << r.log;
  // Shows only the log's tail: of 5000 characters, those from 2000 on.
  EXPECT_TRUE(reason_logged(r, reason)) << r.log.substr(r.log.size() > 3000 ? r.log.size() - 3000 : 0);
  EXPECT_FALSE(r.logged("Exit : Thread Func")) << "reported as success";
  EXPECT_FALSE(r.logged("NANDUpdate") || r.logged("MBOOTUpdate")) << "programming started";
  // Needs its own check, since snapshot() looks only below "fs".
  EXPECT_FALSE(fs::exists(device.root() / "nand.img")) << "the flash was never even opened";
  EXPECT_EQ(changes(before, snapshot(device)), "") << "the device's files are as they were";
}

}  // namespace nandwright_test
