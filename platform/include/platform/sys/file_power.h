// The power cut of the device's file system: after the N-th write-type file operation
// (create, write, set end, close, rename, delete, create or remove a folder, set attributes
// or times) the power goes, as the flash chip's power_cut does for erase and program. The
// operation that would come next is not done; a file still open for writing keeps only the
// length it had when it was opened (after any truncation) or last flushed, and the program
// ends as a power-off (or a handler sees it). Configured from the profile's fs.faults
// ("power_cut N"), or set by tests and tools; reset() puts everything back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace plat::file_power {

struct Options {
  std::optional<uint64_t> cut_after;  // write-type operations done before the power goes
  // Before each write-type operation, with its index (0, 1, ...): may call set_cut_after().
  std::function<void(uint64_t index, const char* what)> before_operation;
  // In place of the power-off; when it returns, this and every later file operation fails.
  std::function<void(const std::string& reason)> on_power_cut;
};

// Replaces the settings (the profile's fs.faults is then not read).
void configure(Options options);
// No cut, nothing counted, the power on, and fs.faults read again on the next operation.
void reset();
void set_cut_after(std::optional<uint64_t> cut_after);
// The power back after a cut (the files as the cut left them); the count goes on.
void restore_power();
bool powered();
uint64_t operations();

// Parses fs.faults ("power_cut N", '#' starts a comment); false with `error` naming the line.
bool parse_faults(std::string_view text, std::optional<uint64_t>& cut_after, std::string* error);

// --- for the file layer ---
// Counts one write-type operation; false (ERROR_NOT_READY) when the power is gone, or goes now.
bool operation(const char* what);
// False (ERROR_NOT_READY) when the power is gone; counts nothing (reads, opens for reading).
bool check_powered();
// A file open for writing: at a cut it is cut back to the length it has now.
void track(int fd, const std::filesystem::path& host);
// Its length now is kept (a flush).
void commit(int fd);
void untrack(int fd);

}  // namespace plat::file_power
