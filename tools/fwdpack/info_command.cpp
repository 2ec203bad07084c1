// fwdpack info: the header, both archives and their entries, as text or as JSON with stable keys.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <iomanip>
#include <vector>

#include "archive_reader.h"
#include "commands.h"
#include "package_file.h"
#include "package_signature.h"
#include "package_source.h"
#include "platform/sys/utf.h"

namespace fwdpack {

namespace {

// What one archive yielded. An absent archive has neither entries nor an error; a present one that
// failed has `error` set, and the commands still print its section.
struct Listing {
  Archive which;
  bool present = false;
  Section section;
  std::vector<EntryInfo> entries;
  std::string error;  // empty when the archive was listed
};

// Stops at the first step that fails and keeps what is known by then. The section is filled in
// before the presence test, because the text output shows the size even of an archive that counts
// as absent.
Listing ListArchive(const PackageFile& package, Archive which) {
  Listing listing;
  listing.which = which;
  listing.present = package.Present(which);
  listing.section = package.SectionOf(which);
  if (!listing.present || !package.CheckSection(which, &listing.error)) return listing;
  ArchiveReader reader;
  std::string error;
  // Reader errors do not pass through CheckSection, so the archive's title is put in front to tell
  // the two archives apart.
  if (!reader.Open(package.file(), listing.section.offset, listing.section.size, &error) ||
      !reader.List(&listing.entries, &error))
    listing.error = std::string(ArchiveTitle(which)) + ": " + error;
  return listing;
}

// Has three outcomes: no signature, a signature with its signer, or a signature with an error.
// `error` is set only when `present` is true.
struct SignatureListing {
  bool present = false;
  PackageSignature where;
  std::string signer;
  std::string error;  // empty when the trailer was read
};

// The trailer as the updater finds it; the signer is named as the signature gives it, unchecked.
SignatureListing ListSignature(const PackageFile& package) {
  SignatureListing listing;
  ::PackageHeader header;
  auto bytes = package.header().Encode();
  // Turns the tool's header into the updater's struct of the same name by way of the encoded
  // bytes. This relies on that struct having the file's layout and being no larger than the 78
  // bytes Encode returns.
  std::memcpy(&header, bytes.data(), sizeof header);
  PackageSource source = StreamSource(package.file(), package.fileSize());
  int present = 0;
  WCHAR reason[PACKAGE_REASON_CHARS], signer[kSignerChars];
  bool whole = ReadSignatureTrailer(source, header, &listing.where, &present, reason) != 0;
  // Kept apart from `whole`, since a trailer can be there and still not be readable.
  listing.present = present != 0;
  // The signer is looked up only once the trailer was read, because `where` has to be filled in
  // first. Both calls share `reason`, so the next line reports whichever of them failed.
  if (whole && present && SignatureSigner(source, listing.where, signer, reason)) listing.signer = plat::to_utf8(signer);
  else if (present) listing.error = plat::to_utf8(reason);
  return listing;
}

// Null stands for no signature, so the key stays in the document. The signed range is a start and
// an exclusive end: a CMS offset of 5000 gives [0, 5000], which the text output shows as bytes
// 0-4999.
nlohmann::json SignatureJson(const SignatureListing& listing) {
  if (!listing.present) return nullptr;
  nlohmann::json doc = {{"offset", listing.where.cmsOffset},
                        {"length", listing.where.cmsLength},
                        {"signed_range", {0, listing.where.cmsOffset}},
                        {"signer", listing.signer},
                        {"security_version", listing.where.securityVersion}};
  if (!listing.error.empty()) doc["error"] = listing.error;
  return doc;
}

// ZIP method numbers as words for the text output; the JSON output keeps the number.
const char* MethodName(int method) {
  switch (method) {
    case 0: return "stored";
    case 8: return "deflated";
    default: return "other";
  }
}

nlohmann::json ArchiveJson(const Listing& listing) {
  if (!listing.present) return nullptr;
  // Made as an array from the start, so an archive without entries prints [] and not null.
  nlohmann::json entries = nlohmann::json::array();
  for (const EntryInfo& e : listing.entries)
    entries.push_back({{"name", e.name}, {"size", e.size}, {"packed", e.packed}, {"crc32", e.crc32},
                       {"method", e.method}});
  nlohmann::json archive = {{"offset", listing.section.offset}, {"size", listing.section.size},
                            {"entries", entries}};
  // The key exists only on failure, next to the offset and size that were still known.
  if (!listing.error.empty()) archive["error"] = listing.error;
  return archive;
}

void PrintJson(const PackageHeader& header, const Listing& os, const Listing& app, const SignatureListing& sig,
               std::ostream& out) {
  nlohmann::json doc = {{"signature", header.SignatureText()},
                        {"os_version", header.VersionText()},
                        {"os", ArchiveJson(os)},
                        {"app", ArchiveJson(app)}};
  // The package signature (the key "signature" holds the header's text).
  doc["package_signature"] = SignatureJson(sig);
  // Names and header text come from the file and need not be valid UTF-8. With the default handler
  // dump would throw on them; `replace` prints a replacement character instead.
  out << doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

void PrintArchiveText(const Listing& listing, std::ostream& out) {
  out << ArchiveTitle(listing.which) << ": ";
  if (!listing.present) {
    // The size is shown because a nonzero one can still mean no archive: up to the size of an
    // empty ZIP it counts as none.
    out << "none (" << listing.section.size << " bytes)\n";
    return;
  }
  out << "offset " << listing.section.offset << ", " << listing.section.size << " bytes, "
      << listing.entries.size() << " entries\n";
  if (!listing.entries.empty()) out << "        size    packed  crc32     method    name\n";
  // setw holds for one item, but left and right stay in force. Each row therefore goes back to
  // right alignment after the method, or the next row's numbers would be aligned left.
  for (const EntryInfo& e : listing.entries) {
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x", e.crc32);
    // The name goes last: its width on screen is not its length in bytes.
    out << "  " << std::setw(10) << e.size << std::setw(10) << e.packed << "  " << crc << "  " << std::left
        << std::setw(8) << MethodName(e.method) << std::right << "  " << e.name << "\n";
  }
}

void PrintSignatureText(const SignatureListing& sig, std::ostream& out) {
  out << "package signature: ";
  if (!sig.present) {
    out << "none\n";
    return;
  }
  if (!sig.error.empty()) {
    // Only the state is printed here; RunInfo sends the reason to `err`.
    out << "unreadable\n";
    return;
  }
  // The CMS offset is the first byte after the signed range, hence the - 1 for the last signed
  // byte.
  out << sig.where.cmsLength << " bytes at offset " << sig.where.cmsOffset << " over bytes 0-" << sig.where.cmsOffset - 1
      << ", signer \"" << sig.signer << "\" (not checked), security version " << sig.where.securityVersion << "\n";
}

void PrintText(const PackageHeader& header, const Listing& os, const Listing& app, const SignatureListing& sig,
               std::ostream& out) {
  out << "signature: \"" << header.SignatureText() << "\"\n";
  out << "os_version: \"" << header.VersionText() << "\"\n";
  PrintArchiveText(os, out);
  PrintArchiveText(app, out);
  PrintSignatureText(sig, out);
}

}  // namespace

// Prints what could be read even when a part failed, then reports the failures and returns 1. A
// file that cannot be opened or lacks the signature text prints nothing to `out`.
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
  SignatureListing sig = ListSignature(package);
  if (json)
    PrintJson(package.header(), os, app, sig, out);
  else
    PrintText(package.header(), os, app, sig, out);
  // Errors go to `err` after the listing, so the JSON on `out` stays one whole document. A failure
  // in one part does not hide those in the others.
  int status = 0;
  if (!sig.error.empty()) {
    err << "fwdpack: info: " << sig.error << "\n";
    status = 1;
  }
  for (const Listing* listing : {&os, &app}) {
    // Skips archives that are absent as well as those that were listed, as both have an empty
    // error.
    if (listing->error.empty()) continue;
    err << "fwdpack: info: " << listing->error << "\n";
    status = 1;
  }
  return status;
}

}  // namespace fwdpack
