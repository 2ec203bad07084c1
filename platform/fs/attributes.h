// Device file attributes on host files: read-only is the owner-write bit (so host tools see
// it); hidden, system and archive live in an extended attribute of the file.
#pragma once

#include <filesystem>

#include "platform/types.h"

namespace plat::fs {

// The attributes of an existing host file or folder; INVALID_FILE_ATTRIBUTES when missing.
DWORD read_attributes(const std::filesystem::path& host);
// Stores the attributes (DIRECTORY and NORMAL are ignored). False with errno on failure.
bool write_attributes(const std::filesystem::path& host, DWORD attributes);
bool is_read_only(const std::filesystem::path& host);

// Creation time, kept beside the host's own access and modification times.
bool read_creation_time(const std::filesystem::path& host, FILETIME& out);
bool write_creation_time(const std::filesystem::path& host, const FILETIME& time);
bool write_creation_time_fd(int fd, const FILETIME& time);
bool read_creation_time_fd(int fd, FILETIME& out);
bool write_attributes_fd(int fd, DWORD attributes);

}  // namespace plat::fs
