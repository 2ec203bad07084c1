// fwdpack info: the header, both archives and their entries, as text or as JSON with stable keys.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <iomanip>
#include <vector>

#include "archive_reader.h"
#include "commands.h"
#include "package_file.h"

namespace fwdpack {

namespace {

struct Listing {
  Archive which;
  bool present = false;
  Section section;
  std::vector<EntryInfo> entries;
  std::string error;  // empty when the archive was listed
};

Listing ListArchive(const PackageFile& package, Archive which) {
  Listing listing;
  listing.which = which;
  listing.present = package.Present(which);
  listing.section = package.SectionOf(which);
  if (!listing.present || !package.CheckSection(which, &listing.error)) return listing;
  ArchiveReader reader;
  std::string error;
  if (!reader.Open(package.file(), listing.section.offset, listing.section.size, &error) ||
      !reader.List(&listing.entries, &error))
    listing.error = std::string(ArchiveTitle(which)) + ": " + error;
  return listing;
}

const char* MethodName(int method) {
  switch (method) {
    case 0: return "stored";
    case 8: return "deflated";
    default: return "other";
  }
}

nlohmann::json ArchiveJson(const Listing& listing) {
  if (!listing.present) return nullptr;
  nlohmann::json entries = nlohmann::json::array();
  for (const EntryInfo& e : listing.entries)
    entries.push_back({{"name", e.name}, {"size", e.size}, {"packed", e.packed}, {"crc32", e.crc32},
                       {"method", e.method}});
  nlohmann::json archive = {{"offset", listing.section.offset}, {"size", listing.section.size},
                            {"entries", entries}};
  if (!listing.error.empty()) archive["error"] = listing.error;
  return archive;
}

void PrintJson(const PackageHeader& header, const Listing& os, const Listing& app, std::ostream& out) {
  nlohmann::json doc = {{"signature", header.SignatureText()},
                        {"os_version", header.VersionText()},
                        {"os", ArchiveJson(os)},
                        {"app", ArchiveJson(app)}};
  out << doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

void PrintArchiveText(const Listing& listing, std::ostream& out) {
  out << ArchiveTitle(listing.which) << ": ";
  if (!listing.present) {
    out << "none (" << listing.section.size << " bytes)\n";
    return;
  }
  out << "offset " << listing.section.offset << ", " << listing.section.size << " bytes, "
      << listing.entries.size() << " entries\n";
  if (!listing.entries.empty()) out << "        size    packed  crc32     method    name\n";
  for (const EntryInfo& e : listing.entries) {
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x", e.crc32);
    // The name goes last: its width on screen is not its length in bytes.
    out << "  " << std::setw(10) << e.size << std::setw(10) << e.packed << "  " << crc << "  " << std::left
        << std::setw(8) << MethodName(e.method) << std::right << "  " << e.name << "\n";
  }
}

void PrintText(const PackageHeader& header, const Listing& os, const Listing& app, std::ostream& out) {
  out << "signature: \"" << header.SignatureText() << "\"\n";
  out << "os_version: \"" << header.VersionText() << "\"\n";
  PrintArchiveText(os, out);
  PrintArchiveText(app, out);
}

}  // namespace

int RunInfo(const std::filesystem::path& path, bool json, std::ostream& out, std::ostream& err) {
  PackageFile package;
  std::string error;
  if (!package.Open(path, &error)) {
    err << "fwdpack: info: " << error << "\n";
    return 1;
  }
  if (!package.header().SignatureMatches()) {
    // Whatever the rest of such a file holds, it is no header: nothing of it is shown.
    err << "fwdpack: info: " << path.string() << ": not a firmware package (no \"" << kSignature
        << "\" signature at its start)\n";
    return 1;
  }
  Listing os = ListArchive(package, Archive::Os);
  Listing app = ListArchive(package, Archive::App);
  if (json)
    PrintJson(package.header(), os, app, out);
  else
    PrintText(package.header(), os, app, out);
  int status = 0;
  for (const Listing* listing : {&os, &app}) {
    if (listing->error.empty()) continue;
    err << "fwdpack: info: " << listing->error << "\n";
    status = 1;
  }
  return status;
}

}  // namespace fwdpack
