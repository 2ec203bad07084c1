// Case-insensitive name lookups in host folders. A folder's names are read once and kept,
// folded, for as long as the folder's status says it is as it was read; what this process
// creates in it is added, so that filling a large folder reads it once, not once a file.
// (The status is the folder's times to the nanosecond: on a host file system with coarse
// times, another process's change within the same tick as this one's could go unseen until
// the next change.)
#pragma once

#include <filesystem>
#include <string>

namespace plat::fs {

// The host name in `dir` that matches `name` without regard to case (the first one the folder
// lists); empty when none does or the folder cannot be read.
std::string find_folded(const std::filesystem::path& dir, const std::u16string& name);
// `host` was just created by this process: its folder changed by that alone.
void note_created(const std::filesystem::path& host);
// Forgets every folder (tests that change folders behind the platform's back).
void reset_folder_index();

}  // namespace plat::fs
