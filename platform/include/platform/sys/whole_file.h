// Files written for the user whole or not at all: filled under a temporary name beside the
// target and renamed into place only when complete. A failed write (a full
// disk, a file size limit, a writer that gave up) leaves neither the target nor the
// temporary file.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/sys/process.h"

namespace plat::whole_file {

// Fills the file at `temp` (it exists, empty); false with the reason in `error`.
using Writer = std::function<bool(const std::filesystem::path& temp, std::string* error)>;

// kToDisk: the bytes are flushed to the disk before the rename (a package that must outlive
// a power cut of the host); kRenamed: the rename alone (pictures, reports, simulated
// peers' files, where a flush would only slow the writer).
enum class Durability { kRenamed, kToDisk };

// A file under way, for writers that cannot be put in a Writer: the temporary file is made
// at once (empty), filled through temp(), and becomes `path` by commit(); without a commit
// it is removed. A quit or a reboot waits for it.
class Pending {
 public:
  Pending(const std::filesystem::path& path, Durability durability = Durability::kRenamed);
  ~Pending();
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;

  // False, with "cannot write PATH: reason" in `error`, when no temporary file could be made.
  bool ok(std::string* error) const;
  const std::filesystem::path& temp() const { return temp_; }
  // `filled`: the writer's verdict, with its reason in `why` when false. True when the file
  // is now `path`; else `error` is "cannot write PATH: reason" and nothing is left.
  bool commit(bool filled, const std::string& why, std::string* error);

 private:
  process::Busy busy_;
  std::filesystem::path path_;
  std::filesystem::path temp_;
  Durability durability_;
  std::string problem_;  // why no temporary file was made
  bool done_ = false;
};

// Runs `fill` on a new temporary file next to `path` and renames it to `path` when `fill`
// succeeded. On failure `error` is "cannot write PATH: reason" and nothing is left behind.
bool write(const std::filesystem::path& path, const Writer& fill, std::string* error,
           Durability durability = Durability::kRenamed);

// The same for bytes in memory.
bool write_bytes(const std::filesystem::path& path, std::string_view bytes, std::string* error);

// Empty when a file can be written at `path` (its folder exists and may be written in, and
// `path` is not a folder), else the reason: "no such folder: F", "cannot write in F",
// "P is a folder". For checking an output option before the work starts. With
// `folder_may_be_made`, a missing folder that output_folder_problem accepts is taken too.
std::string output_problem(const std::filesystem::path& path, bool folder_may_be_made = false);

// Empty when `folder` can hold a program's output: a folder that may be written in, or a
// missing one whose nearest existing parent folder may be; else the reason.
std::string output_folder_problem(const std::filesystem::path& folder);

}  // namespace plat::whole_file
