// fwdpack create: header, OS-image archive at 128, application archive right after it.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "archive_writer.h"
#include "commands.h"
#include "package_format.h"
#include "package_signer.h"
#include "source_files.h"
#include "platform/sys/whole_file.h"
#include "verify.h"

namespace fwdpack {

namespace fs = std::filesystem;

namespace {

// Size of the buffer CopyArchive reuses, so a large archive is never held in memory whole.
constexpr std::size_t kCopyChunk = 64 * 1024;

// Packs the sources in their given order, starting at `base`. The size limit can be tested only
// after Close, which is what reports the size, so an oversized archive is already in the temporary
// file when this fails. The caller then has to give that file up.
bool WriteArchive(std::FILE* file, std::uint64_t base, const std::vector<SourceFile>& sources,
                  std::uint64_t* size, std::string* error) {
  ArchiveWriter writer;
  if (!writer.Open(file, base, error)) return false;
  for (const SourceFile& source : sources)
    if (!writer.Add(source, error)) return false;
  if (!writer.Close(size, error)) return false;
  if (*size > kMaxArchiveSize) {
    *error = "the archive would be " + std::to_string(*size) + " bytes, more than the updater reads";
    return false;
  }
  return true;
}

// A ready-made archive copied into the package at `base`; size receives its length.
bool CopyArchive(std::FILE* out, std::uint64_t base, const fs::path& source, std::uint64_t* size,
                 std::string* error) {
  std::FILE* in = std::fopen(source.c_str(), "rb");
  if (!in) {
    *error = "cannot read " + source.string() + ": " + std::strerror(errno);
    return false;
  }
  std::vector<unsigned char> chunk(kCopyChunk);
  *size = 0;
  // A failed seek skips the loop and is reported below as a write error, since nothing was read.
  bool ok = fseeko(out, static_cast<off_t>(base), SEEK_SET) == 0;
  while (ok) {
    std::size_t got = std::fread(chunk.data(), 1, chunk.size(), in);
    if (got > 0 && std::fwrite(chunk.data(), 1, got, out) != got) ok = false;
    *size += got;
    // A short read means end of file or a read error, and ferror tells them apart after the loop.
    // A source of 150000 bytes is read as 65536, 65536 and 18928; one of exactly 65536 needs a
    // second read that returns 0.
    if (got < chunk.size()) break;
  }
  // Asked before fclose, after which the stream may no longer be used.
  bool readFailed = std::ferror(in) != 0;
  std::fclose(in);
  if (readFailed) {
    *error = "cannot read " + source.string() + ": " + std::strerror(errno);
    return false;
  }
  if (!ok) {
    *error = std::string("cannot write the output: ") + std::strerror(errno);
    return false;
  }
  if (*size > kMaxArchiveSize) {
    *error = source.string() + " is " + std::to_string(*size) + " bytes, more than the updater reads";
    return false;
  }
  return true;
}

// Writes 128 bytes at the start of the file: the 78 encoded ones and 50 zeros. Build calls it
// twice, first to fill the space before the archives and again once their sizes are known. The
// second call ends where the OS archive begins, so it leaves the archive data alone.
bool WriteHeader(std::FILE* file, const PackageHeader& header, std::string* error) {
  std::vector<std::uint8_t> lead(kNewOsOffset, 0);
  auto bytes = header.Encode();
  std::copy(bytes.begin(), bytes.end(), lead.begin());
  if (std::fseek(file, 0, SEEK_SET) != 0 || std::fwrite(lead.data(), 1, lead.size(), file) != lead.size()) {
    *error = std::string("cannot write the header: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// Checks the options, collects the sources, then packs them through `fill`. Text goes to `out`
// only after the package has its final name, so a failure leaves just `error` and the notes on
// ignored files.
bool Build(const CreateOptions& options, std::ostream& out, std::ostream& err, std::string* error) {
  if (options.osDir && options.osZip) {
    *error = "give either --os DIR or --os-zip FILE, not both";
    return false;
  }
  if (options.appDir && options.appZip) {
    *error = "give either --app DIR or --app-zip FILE, not both";
    return false;
  }
  if (!options.osDir && !options.appDir && !options.osZip && !options.appZip) {
    *error = "nothing to pack: give --os DIR or --os-zip FILE, --app DIR or --app-zip FILE, or both";
    return false;
  }
  PackageHeader header = PackageHeader::New();
  if (!header.SetVersion(options.version)) {
    *error = "--version: at most " + std::to_string(kVersionSize - 1) + " printable ASCII characters";
    return false;
  }

  std::vector<SourceFile> images, appFiles;
  std::vector<std::string> ignored;
  // Both folders are read before the output is opened, so an unusable folder fails without
  // touching the output.
  if (options.osDir && !CollectOsImages(*options.osDir, &images, &ignored, error)) return false;
  if (options.appDir && !CollectAppFiles(*options.appDir, &appFiles, error)) return false;
  for (const std::string& name : ignored) err << "fwdpack: --os: ignoring " << name << "\n";

  // Written under a temporary name and renamed when complete (plat::whole_file), so a
  // failed run leaves no half-written package behind.
  std::string summary, own;  // own: a reason of the packing itself, not of the output file
  // Runs on the temporary file and has two ways to give a reason: `why` for trouble with the
  // output itself, `own` for trouble with the content. It also completes `header`, whose sizes the
  // report below prints.
  auto fill = [&](const fs::path& temp, std::string* why) {
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file) return *why = std::strerror(errno), false;
    bool ok = WriteHeader(file, header, &own);
    // At most one of the two OS sources is set, as giving both was refused above. With neither,
    // osSize stays 0.
    if (ok && options.osZip) ok = CopyArchive(file, header.osOffset, *options.osZip, &header.osSize, &own);
    if (ok && !images.empty()) ok = WriteArchive(file, header.osOffset, images, &header.osSize, &own);
    // The application archive starts where the OS archive ends: 1000 bytes of OS archive put it at
    // 128 + 1000 = 1128. Without an OS archive it starts at 128.
    header.appOffset = header.osOffset + header.osSize;
    if (ok && options.appZip) ok = CopyArchive(file, header.appOffset, *options.appZip, &header.appSize, &own);
    if (ok && !appFiles.empty()) ok = WriteArchive(file, header.appOffset, appFiles, &header.appSize, &own);
    // Without an application archive the offset is stored as 0, not as the end of the OS archive.
    if (!header.appSize) header.appOffset = 0;
    if (ok) ok = WriteHeader(file, header, &own);
    // Saved at once, because the calls that follow may change errno.
    int err = errno;
    // A failed write to the package (a full disk, a file size limit) is told by its reason.
    bool written = std::ferror(file) == 0;
    // fclose writes out what is still buffered, so a full disk may show up only here.
    if (std::fclose(file) != 0) written = false, err = errno;
    if (!written) return own.clear(), *why = std::strerror(err), false;
    if (!ok) return false;
    // Archives from other tools go in only when the updater would take the package.
    if ((options.osZip || options.appZip) && !VerifyPackage(temp, &summary, &own)) return false;
    return true;
  };
  if (!plat::whole_file::write(options.output, fill, error, plat::whole_file::Durability::kToDisk)) {
    // A reason from the packing replaces the one from the file layer. `own` is empty when the
    // output itself failed, and then `error` stands.
    if (!own.empty()) *error = own;
    return false;
  }

  // When signing, Build writes to a side file, but the report names the package the user asked
  // for.
  const std::string shown = options.reportName.empty() ? options.output.string() : options.reportName;
  if (summary.empty())
    out << shown << ": " << images.size() << " OS image(s) in " << header.osSize << " bytes, "
        << appFiles.size() << " application file(s) in " << header.appSize << " bytes\n";
  else
    out << shown << ": " << summary << "; OS archive " << header.osSize
        << " bytes, application archive " << header.appSize << " bytes\n";
  return true;
}

}  // namespace

int RunCreate(const CreateOptions& options, std::ostream& out, std::ostream& err) {
  std::string error;
  if (!options.sign) {
    if (Build(options, out, err, &error)) return 0;
    err << "fwdpack: create: " << error << "\n";
    return 1;
  }
  // The key first (a key it cannot sign with is refused before anything is built), then the
  // package built unsigned beside the output and signed into it.
  SigningIdentityPtr identity = LoadSigningIdentity(*options.sign, &error);
  if (!identity) {
    err << "fwdpack: create: " << error << "\n";
    return 1;
  }
  CreateOptions unsigned_ = options;
  // An output of fw.bin is first built as fw.bin.unsigned in the same folder.
  unsigned_.output = options.output.string() + ".unsigned";
  unsigned_.reportName = options.output.string();
  std::string signer;
  bool ok = Build(unsigned_, out, err, &error) &&
            SignPackage(unsigned_.output, options.output, *identity, options.sign->securityVersion, &signer, &error);
  // Removed on success and on failure alike. If Build failed there may be no such file, so the
  // result of remove is ignored.
  std::remove(unsigned_.output.c_str());
  if (ok) {
    out << options.output.string() << ": signed by \"" << signer << "\", security version "
        << options.sign->securityVersion << "\n";
    return 0;
  }
  err << "fwdpack: create: " << error << "\n";
  return 1;
}

}  // namespace fwdpack
