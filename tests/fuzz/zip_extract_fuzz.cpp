// Any bytes as an archive whose entries are extracted into files below \NAND Flash, as the
// application data copy does: the directory chain, device path resolution, the file's
// attributes and times. Whatever the names hold, nothing may appear outside the device's
// fs/ folder.
#include <cstdint>
#include <cstdlib>

#include "fuzz_profile.h"
#include "platform/sys/kernel_object.h"
#include "zip_reader.h"

namespace {

constexpr LONG kMaxEntries = 64;  // so that one input stays fast

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz_support::FuzzProfile& profile = [] () -> fuzz_support::FuzzProfile& {
    fuzz_support::quiet_fast_platform();
    return fuzz_support::FuzzProfile::get();
  }();
  if (size > 0x7FFFFFFF) return 0;
  size_t handles = plat::handles::count();
  ZipReader* reader = OpenFromMemory(data, static_cast<LONG>(size));
  if (reader) {
    SetBaseDirectory(reader, u"\\NAND Flash");
    ZipEntry count;
    GetEntry(reader, -1, &count);
    for (LONG i = 0; i < count.entryIndex && i < kMaxEntries; ++i) {
      ZipEntry entry;
      if (GetEntry(reader, i, &entry) != ZIPRES_OK) continue;
      // Relative to the base as the copy names them, and once more by an absolute path.
      ExtractToFile(reader, i, entry.path);
      if (i == 0) ExtractToFile(reader, i, u"\\NAND Flash\\KR\\textres_kor.txt");
    }
    Close(reader);
  }
  if (plat::handles::count() != handles) std::abort();  // a handle left open
  if (!profile.reset_fs({"NAND Flash"})) std::abort();
  return 0;
}
