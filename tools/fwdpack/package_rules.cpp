/*
 * Judges one archive entry at a time and returns the first reason against it, or an empty string.
 * OS entries must carry a known image name, while application entries outside the copied folder
 * pass without a look at their data. Whatever is left goes through the same data checks.
 */
#include "package_rules.h"

namespace fwdpack {

namespace {

constexpr int kMethodStored = 0;
constexpr int kMethodDeflated = 8;

// The folder is compared without regard to case too, so "flash data/nk.nb0" matches.
bool IsImageName(const std::string& name) {
  std::string upper = UpperAscii(name);
  for (std::string_view image : kImageNames)
    if (upper == std::string(kOsEntryPrefix) + std::string(image)) return true;
  return false;
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// Rules shared by every entry the updater extracts.
std::string DataProblem(const EntryInfo& entry) {
  if (entry.name.size() > kMaxEntryNameBytes)
    return "entry " + Quoted(entry.name) + ": its name is longer than " +
           std::to_string(kMaxEntryNameBytes) + " bytes";
  if (entry.method != kMethodStored && entry.method != kMethodDeflated)
    return "entry " + Quoted(entry.name) + " uses compression method " + std::to_string(entry.method) +
           "; the updater reads only stored and deflated entries";
  if (entry.encrypted) return "entry " + Quoted(entry.name) + " is encrypted";
  // Directories have no data, so their size of 0 is no problem.
  if (!entry.directory && entry.size == 0)
    return "entry " + Quoted(entry.name) + " is empty: the updater cannot extract a zero-byte entry";
  return {};
}

}  // namespace

// Unlike the image names, this prefix is case-sensitive: "application data/x" is not copied.
bool IsCopiedAppEntry(const EntryInfo& entry) { return entry.name.starts_with(kAppEntryPrefix); }

std::string EntryProblem(Archive which, const EntryInfo& entry) {
  if (which == Archive::Os) {
    if (!IsImageName(entry.name))
      return "entry " + Quoted(entry.name) +
             " is not one of the image names FLASH DATA/NAND.NB0, MBOOT.NB0, NK.NB0, "
             "BOOTLOGO.BIN, EMERGENCY.BIN";
    return DataProblem(entry);
  }
  if (!IsCopiedAppEntry(entry)) return {};
  return DataProblem(entry);
}

}  // namespace fwdpack
