/*
 * Turns the two source folders into lists of entry names and paths for the archives. The image
 * search looks at one folder level, tolerates unknown files and reports them; the application
 * search goes through the whole tree and stops at the first file it cannot pack. Both fail when
 * nothing is found, and both give an order that does not depend on how the folder is listed.
 */
#include "source_files.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "package_format.h"
#include "utf8.h"

namespace fwdpack {

namespace fs = std::filesystem;

namespace {

// Compares in upper case, so "nk.nb0" gives the index of NK.NB0.
std::optional<std::size_t> ImageIndex(const std::string& fileName) {
  std::string upper = UpperAscii(fileName);
  for (std::size_t i = 0; i < kImageNames.size(); ++i)
    if (upper == kImageNames[i]) return i;
  return std::nullopt;
}

bool CheckFolder(const fs::path& dir, const char* option, std::string* error) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    *error = std::string(option) + " " + dir.string() + ": not a folder";
    return false;
  }
  return true;
}

}  // namespace

bool CollectOsImages(const fs::path& dir, std::vector<SourceFile>* images,
                     std::vector<std::string>* ignored, std::string* error) {
  if (!CheckFolder(dir, "--os", error)) return false;
  // One slot per known image, at its table index, which both reveals duplicates and fixes the
  // output order.
  std::vector<std::optional<fs::path>> found(kImageNames.size());
  std::error_code ec;
  // An iteration error ends the loop and is reported after it, so a partly read folder is not
  // taken as complete.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::optional<std::size_t> index = ImageIndex(name);
    std::error_code kind;
    // A folder that bears an image's name is listed as ignored too.
    if (!index || !it->is_regular_file(kind)) {
      ignored->push_back(name);
      continue;
    }
    // A case-sensitive file system can hold both nk.nb0 and NK.NB0; choosing one would depend on
    // listing order.
    if (found[*index]) {
      *error = "--os " + dir.string() + ": both " + found[*index]->filename().string() + " and " +
               name + " name the image " + std::string(kImageNames[*index]);
      return false;
    }
    found[*index] = it->path();
  }
  if (ec) {
    *error = "--os " + dir.string() + ": " + ec.message();
    return false;
  }
  for (std::size_t i = 0; i < found.size(); ++i)
    if (found[i]) images->push_back({std::string(kOsEntryPrefix) + std::string(kImageNames[i]), *found[i]});
  if (images->empty()) {
    *error = "--os " + dir.string() + ": none of the image files NAND.NB0, MBOOT.NB0, NK.NB0, "
             "BOOTLOGO.BIN, EMERGENCY.BIN is there";
    return false;
  }
  std::sort(ignored->begin(), ignored->end());
  return true;
}

bool CollectAppFiles(const fs::path& dir, std::vector<SourceFile>* files, std::string* error) {
  if (!CheckFolder(dir, "--app", error)) return false;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    // Folders get no entry of their own, so an empty one leaves no trace in the list.
    if (it->is_directory(kind)) continue;
    // With dir "app", the file app/bin/a.dll becomes "bin/a.dll", with forward slashes, and the
    // prefix is put before it.
    std::string relative = it->path().lexically_relative(dir).generic_string();
    if (!IsValidUtf8(relative)) {
      *error = "--app: the file name \"" + relative + "\" is not UTF-8";
      return false;
    }
    // A socket or a dangling link, for example, fails the run rather than being left out
    // unnoticed.
    if (!it->is_regular_file(kind)) {
      *error = "--app: " + relative + " is not a regular file";
      return false;
    }
    files->push_back({std::string(kAppEntryPrefix) + relative, it->path()});
  }
  if (ec) {
    *error = "--app " + dir.string() + ": " + ec.message();
    return false;
  }
  std::sort(files->begin(), files->end(),
            [](const SourceFile& a, const SourceFile& b) { return a.entryName < b.entryName; });
  if (files->empty()) {
    *error = "--app " + dir.string() + ": no files there";
    return false;
  }
  return true;
}

}  // namespace fwdpack
