// Runs nandwright on a temporary device and looks at the result.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "temp_profile.h"

namespace nandwright_test {

namespace fs = std::filesystem;

// Sample images and the package made from them, once per test binary.
struct Package {
  fs::path os_dir, app_dir, file;
};
const Package& sample_package();
// A package of crafted_packages.py by its case name (all written once per test binary).
fs::path crafted(const std::string& name);
// A copy of the package with `patch` applied at byte `offset`.
fs::path patched_package(const fs::path& dir, size_t offset, const std::string& patch);

struct Outcome {
  int status = -1;
  std::string log;
  bool logged(const std::string& text) const { return log.find(text) != std::string::npos; }
};

// A device profile folder of its own, with the package on its card (or waiting outside).
class Device {
 public:
  // kEmpty: a card without the package.
  enum class Card { kInserted, kRemoved, kEmpty };
  explicit Device(Card card = Card::kInserted, const fs::path& package = sample_package().file);
  const fs::path& root() const { return root_; }
  fs::path fs_path(const std::string& relative) const { return root_ / "fs" / relative; }
  void write_faults(const std::string& lines) const;
  // Runs the program with scripted input (empty: none) at the given clock speed. Scripts
  // give their waits in platform time: at speed 100 the default 10 s of an until is 0.1 s.
  Outcome run(const std::string& script = "", double speed = 100) const;
  // The same, with shell commands run first in the program's shell (e.g. "ulimit -f N; ").
  Outcome run_after(const std::string& shell, const std::string& script, double speed = 100) const;
  nlohmann::json info() const;
  // A region read back with nandimg (mboot, bootlogo, emergency, nk1, nk2).
  std::string region(const std::string& name) const;

 private:
  testing_support::TempDir dir_;
  fs::path root_;
};

std::string read_file(const fs::path& path);

// Every folder and file below the device's fs/ with its contents.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const Device& device);
std::string command_output(const std::string& command, int* status = nullptr);

// Platform milliseconds: long enough in real time at every speed the tests use (a guard
// against a hang, ended at once by the line awaited).
constexpr const char* kLong = " 100000000";
// The message boxes of a refused package: the OS archive's stage and the application's.
constexpr const char* kNoFileBox = "SD카드에 업그레이드 파일이";
constexpr const char* kFailBox = "오류: 업그레이드에 실패하였습니다. (buttons on)";

// The names that differ between two snapshots (" -gone ~changed +new").
std::string changes(const Snapshot& before, const Snapshot& after);
// Whether one "package: ..." line names the reason.
bool reason_logged(const Outcome& r, const std::string& reason);
// A device as the program leaves it once started (the profile's folders made).
void prepare(const Device& device);
// Runs the device until the box is shown, then quits; the log.
std::string run_to(const Device& device, const std::string& box, Outcome* outcome);
// fwdpack verify refuses the package with the reason in its one line.
void expect_verify_refuses(const fs::path& package, const std::string& reason);
// A fresh device updated from a package of the sample images (whatever archives carry them):
// both updates done, the flash regions and \NAND Flash (the application files, nothing else)
// byte for byte.
void expect_sample_update(const fs::path& package);
// Runs the prepared device until the box: the reason in a "package: " line, no success, and
// neither the flash nor any of the device's files touched.
void expect_refused_untouched(const Device& device, const std::string& box, const std::string& reason);

}  // namespace nandwright_test

namespace nandwright_test {
// A package of the given OS images (file name -> contents), written with fwdpack.
std::filesystem::path make_package(const std::filesystem::path& dir,
                                   const std::vector<std::pair<std::string, std::string>>& images);
}  // namespace nandwright_test
