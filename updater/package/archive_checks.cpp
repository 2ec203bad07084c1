// The listing checks of both archives and the test read of an entry's data.
#include "os_images.h"
#include "package_checks.h"
#include "platform/text.h"

namespace {

const WCHAR* OsEntryProblem(const ZipEntry& entry, DWORD* area) {
  const OsImage* image = MatchImage(entry.path);
  if (!image)
    return u"is not one of the image names FLASH DATA/NAND.NB0, MBOOT.NB0, NK.NB0, BOOTLOGO.BIN, "
           u"EMERGENCY.BIN";
  if (entry.unpackedSize == 0) return u"is empty: the updater cannot extract a zero-byte entry";
  if (entry.unpackedSize > image->areaBytes) {
    *area = image->areaBytes;
    return u"is larger than its flash area";
  }
  return nullptr;
}

const WCHAR* AppEntryProblem(const ZipEntry& entry) {
  const WCHAR* target = AppEntryTarget(entry.path);
  if (!target) return nullptr;  // not copied
  bool isDirectory = (entry.fileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (const WCHAR* problem = AppTargetProblem(target, isDirectory)) return problem;
  if (!isDirectory && entry.unpackedSize == 0) return u"is empty: the updater cannot extract a zero-byte entry";
  return nullptr;
}

int CheckEntries(PackageArchive which, ZipReader* reader, LONG count, WCHAR* reason) {
  const WCHAR* title = ArchiveTitle(which);
  for (LONG i = 0; i < count; ++i) {
    ZipEntry entry;
    DWORD result = GetEntry(reader, i, &entry);
    if (result != ZIPRES_OK) {
      WCHAR name[MAX_PATH], why[MAX_PATH];
      ExplainEntry(reader, i, name, MAX_PATH, why, MAX_PATH);
      if (name[0])
        wsprintfW(reason, u"%s: entry \"%s\" (%d of %d) cannot be read (%#x): %s", title, name, i + 1, count,
                  result, why);
      else
        wsprintfW(reason, u"%s: entry %d of %d cannot be read (%#x): %s", title, i + 1, count, result, why);
      return 0;
    }
    DWORD area = 0;
    const WCHAR* problem = which == PackageArchive::Os ? OsEntryProblem(entry, &area) : AppEntryProblem(entry);
    if (!problem) continue;
    if (area)
      wsprintfW(reason, u"%s: entry \"%s\" %s: %u bytes, the area takes %u", title, entry.path, problem,
                entry.unpackedSize, area);
    else
      wsprintfW(reason, u"%s: entry \"%s\" %s", title, entry.path, problem);
    return 0;
  }
  return 1;
}

}  // namespace

int CheckArchive(PackageArchive which, ZipReader* reader, WCHAR* reason) {
  const WCHAR* title = ArchiveTitle(which);
  if (!reader) {
    wsprintfW(reason, u"%s: not a readable ZIP archive", title);
    return 0;
  }
  ZipEntry entry;
  GetEntry(reader, -1, &entry);
  LONG count = entry.entryIndex;
  if (which == PackageArchive::Os && count <= 0) {
    wsprintfW(reason, u"%s: no entries", title);
    return 0;
  }
  if (!CheckEntries(which, reader, count, reason)) return 0;
  LONG first = -1, second = -1;
  if (FindOverlappingEntries(reader, &first, &second) != ZIPRES_OK) {
    ZipEntry a, b;
    GetEntry(reader, first, &a);
    if (second < 0) {
      wsprintfW(reason, u"%s: entry \"%s\": its local header cannot be read", title, a.path);
    } else {
      GetEntry(reader, second, &b);
      wsprintfW(reason, u"%s: entries \"%s\" and \"%s\" overlap: their data share bytes of the archive", title,
                a.path, b.path);
    }
    return 0;
  }
  return 1;
}

int TestEntryData(PackageArchive which, ZipReader* reader, const ZipEntry& entry, BYTE* chunk, WCHAR* reason) {
  if (entry.fileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 1;
  DWORD result;
  do {
    result = ExtractToMemory(reader, entry.entryIndex, chunk, ZIP_TRANSFER_CHUNK);
  } while (result == ZIPRES_MORE_DATA);
  if (result == ZIPRES_OK) return 1;
  const WCHAR* why = result == ZIPRES_BAD_PASSWORD
                         ? u"it is encrypted with a password"
                         : u"its data do not decompress to its size with its CRC-32";
  wsprintfW(reason, u"%s: corrupted entry \"%s\": %s", ArchiveTitle(which), entry.path, why);
  return 0;
}
