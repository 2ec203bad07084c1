/*
 * Writes the given in-memory files through minizip as deflated entries in list order, stopping at
 * the first that fails.
 */
#include "zip_pack.h"

#include <minizip/zip.h>
#include <zlib.h>

namespace artwork {

namespace {

constexpr uLong kArchiveAttribute = 0x20;
// 2008-01-01 00:00:00 for every entry.
constexpr tm_zip kFixedTime = {0, 0, 0, 1, 0, 2008};

}  // namespace

bool WriteZip(const std::string& path, const std::vector<PackedFile>& files, std::string* error) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) {
    *error = "cannot write " + path;
    return false;
  }
  bool ok = true;
  for (const PackedFile& f : files) {
    zip_fileinfo info{};
    // The month in tm_zip counts from 0, so the 0 in kFixedTime is January.
    info.tmz_date = kFixedTime;
    info.external_fa = kArchiveAttribute;
    ok = zipOpenNewFileInZip64(zip, f.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                               Z_BEST_COMPRESSION, 0) == ZIP_OK &&
         zipWriteInFileInZip(zip, f.bytes.data(), static_cast<unsigned>(f.bytes.size())) == ZIP_OK &&
         zipCloseFileInZip(zip) == ZIP_OK;
    if (!ok) break;
  }
  // zipClose stands first so that it runs even after a failed entry; it writes the central
  // directory, so its result counts as well.
  if (zipClose(zip, nullptr) != ZIP_OK || !ok) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace artwork
