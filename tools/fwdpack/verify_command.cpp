// fwdpack verify: accepts a package only when the updater would take it and every entry
// decompresses with the right CRC-32; otherwise names the first reason in one line.
#include <vector>

#include "archive_reader.h"
#include "commands.h"
#include "package_file.h"
#include "package_rules.h"

namespace fwdpack {

namespace {

struct ArchiveCount {
  std::size_t entries = 0;
  std::size_t copied = 0;  // application entries the updater copies
};

bool VerifyArchive(const PackageFile& package, Archive which, ArchiveCount* count, std::string* error) {
  if (!package.CheckSection(which, error)) return false;
  Section section = package.SectionOf(which);
  std::string title(ArchiveTitle(which));
  ArchiveReader reader;
  std::vector<EntryInfo> entries;
  if (!reader.Open(package.file(), section.offset, section.size, error) || !reader.List(&entries, error)) {
    *error = title + ": " + *error;
    return false;
  }
  if (which == Archive::Os && entries.empty()) {
    *error = title + ": no entries";
    return false;
  }
  for (const EntryInfo& entry : entries) {
    std::string problem = EntryProblem(which, entry);
    if (!problem.empty()) {
      *error = title + ": " + problem;
      return false;
    }
    if (which == Archive::App && IsCopiedAppEntry(entry)) ++count->copied;
  }
  if (!reader.TestAll(error)) {
    *error = title + ": " + *error;
    return false;
  }
  count->entries = entries.size();
  return true;
}

bool Verify(const std::filesystem::path& path, std::string* summary, std::string* error) {
  PackageFile package;
  if (!package.Open(path, error)) return false;
  const PackageHeader& header = package.header();
  if (!header.SignatureMatches()) {
    *error = "wrong signature: \"" + header.SignatureText() + "\", expected \"" + std::string(kSignature) + "\"";
    return false;
  }
  if (!package.Present(Archive::Os) && !package.Present(Archive::App)) {
    *error = "empty package: it carries neither an OS archive nor an application archive";
    return false;
  }
  ArchiveCount os, app;
  if (package.Present(Archive::Os) && !VerifyArchive(package, Archive::Os, &os, error)) return false;
  if (package.Present(Archive::App) && !VerifyArchive(package, Archive::App, &app, error)) return false;
  *summary = std::to_string(os.entries) + " OS image(s), " + std::to_string(app.copied) +
             " application file(s)";
  if (app.entries != app.copied)
    *summary += ", " + std::to_string(app.entries - app.copied) + " entries outside \"Application Data/\" ignored";
  return true;
}

}  // namespace

int RunVerify(const std::filesystem::path& path, std::ostream& out, std::ostream& err) {
  std::string summary, error;
  if (!Verify(path, &summary, &error)) {
    err << path.string() << ": " << error << "\n";
    return 1;
  }
  out << path.string() << ": ok, " << summary << "\n";
  return 0;
}

}  // namespace fwdpack
