// Opening host files below fs/ in one step: the path resolve() checked is opened again
// relative to fs/ with no way out, so a folder swapped for a symbolic link between the check
// and the open cannot lead outside. openat2 with RESOLVE_BENEATH and RESOLVE_NO_MAGICLINKS
// where the kernel has it; otherwise a walk that opens each folder with O_NOFOLLOW.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace plat::fs {

// open(2) of `host` (a path resolve() gave) relative to the profile's fs/ folder. -1 with
// errno (EXDEV or ELOOP when the path would leave fs/ or pass a link the walk refuses).
int open_beneath(const std::filesystem::path& host, int flags, mode_t mode = 0);

// The folder that holds `host`, opened O_PATH below fs/, and the last name in *leaf.
int open_parent_beneath(const std::filesystem::path& host, std::string* leaf);

// A file with more than one hard link is never written through: `fd` (open on `host`) is
// replaced by a new file of the same contents (unless `keep_contents` is false) and
// attributes, renamed over the name. Returns the descriptor to use (fd itself when it has one
// link), or -1 with errno; fd is closed when it was replaced or on failure.
int unshare_hard_link(const std::filesystem::path& host, int fd, int flags, bool keep_contents);

// Tests: false makes open_beneath take the walk as on a kernel without openat2.
void use_openat2(bool use);

}  // namespace plat::fs
