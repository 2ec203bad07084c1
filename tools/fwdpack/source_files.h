// Finds the files to pack: the OS images of --os and every file below --app.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "archive_writer.h"

namespace fwdpack {

// The image files found directly in dir (names matched regardless of letter case), in the
// updater's table order, as "FLASH DATA/<NAME>". Other files are listed in ignored.
bool CollectOsImages(const std::filesystem::path& dir, std::vector<SourceFile>* images,
                     std::vector<std::string>* ignored, std::string* error);

// Every file below dir, as "Application Data/<relative path>", sorted by entry name.
bool CollectAppFiles(const std::filesystem::path& dir, std::vector<SourceFile>* files,
                     std::string* error);

}  // namespace fwdpack
