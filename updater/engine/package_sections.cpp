/*
 * Loads archive sections of the update package into memory and decides whether the application
 * archive can be copied to the flash store. ReadSection fills a PackageSection that later steps
 * share; PrecheckApplicationData takes bytes already there or reads them itself, then hands a
 * reader over them to CheckApplicationArchive. That check goes from the listing to conflicts with
 * existing files, then to free space, and last to a test read of the data. The device's files are
 * only looked at here, never changed.
 */
#include "package_sections.h"

#include <memory>
#include <new>

#include "nand_layout.h"
#include "shown_text.h"
#include "unzip_dialog.h"
#include "update_engine.h"
#include "zip_holder.h"

namespace {

constexpr const WCHAR* kAppStore = u"\\NAND Flash";
constexpr const WCHAR* kAppBase = u"\\NAND Flash\\";
// The flash file system holds what the chip (1024 blocks of 128 KiB) keeps beyond the area
// BootCfg reserves for the boot loader and the OS images.
constexpr ULONGLONG kFlashChipBytes = 1024ull * 128 * 1024;
// 128 MiB less the reserved megabytes; the reserve is widened to 64 bits before the shift turns
// megabytes into bytes.
constexpr ULONGLONG kAppStoreLimit = kFlashChipBytes - (ULONGLONG{kReservedSizeUnitMb} << 20);

// A file that cannot be opened or measured counts as 0 bytes. Both callers stay on the strict side
// then: a replaced file gives no credit, and a temporary image adds no room.
ULONGLONG FileSize(const WCHAR* path) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD high = 0;
  DWORD low = GetFileSize(file, &high);
  CloseHandle(file);
  return low == INVALID_FILE_SIZE ? 0 : (ULONGLONG{high} << 32) | low;
}

bool IsFolder(DWORD attributes) {
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit too, so a missing path must be
  // ruled out first or it would pass as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
bool IsFile(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// What stands on the device where an entry goes: a file where the entry needs a folder, or
// the other kind at its own place, fails only after the flash is programmed, so it is refused
// now. *replaced: the size of the file the entry replaces.
int InTheWay(const ZipEntry& entry, const WCHAR* target, ULONGLONG* replaced, WCHAR* reason) {
  *replaced = 0;
  WCHAR path[MAX_PATH * 2];
  wsprintfW(path, u"%s%s", kAppBase, target);
  const size_t base = wcslen(kAppBase);
  // Cuts the path at each separator after the store's own prefix and looks at the folder so far:
  // for a\b\c.txt it tests a, then a\b, and leaves c.txt to the check after the loop. The cut
  // character is put back before the walk goes on.
  for (size_t i = base; path[i]; ++i) {
    if (path[i] != u'\\' && path[i] != u'/') continue;
    WCHAR kept = path[i];
    path[i] = 0;
    DWORD attributes = GetFileAttributesW(path);
    if (IsFile(attributes)) {
      wsprintfW(reason, u"application archive: entry \"%s\" needs a folder where the file %s stands on the device",
                ShownText(entry.path).text, ShownText(path).text);
      return 0;
    }
    path[i] = kept;
    if (attributes == INVALID_FILE_ATTRIBUTES) return 1;  // nothing deeper exists either
  }
  bool folder = (entry.fileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  DWORD attributes = GetFileAttributesW(path);
  if (folder ? IsFile(attributes) : IsFolder(attributes)) {
    wsprintfW(reason, u"application archive: entry \"%s\" is a %s where a %s stands on the device",
              ShownText(entry.path).text,
              folder ? u"folder" : u"file", folder ? u"file" : u"folder");
    return 0;
  }
  if (IsFile(attributes)) *replaced = FileSize(path);
  return 1;
}

// Bytes the files below `folder` take.
ULONGLONG StoredBytes(const WCHAR* folder) {
  WCHAR pattern[MAX_PATH * 2];
  wsprintfW(pattern, u"%s\\*", folder);
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern, &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  ULONGLONG bytes = 0;
  do {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      WCHAR inner[MAX_PATH * 2];
      wsprintfW(inner, u"%s\\%s", folder, data.cFileName);
      bytes += StoredBytes(inner);
    } else {
      bytes += (ULONGLONG{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return bytes;
}

// Room for the application files: the store's free space once the temporary images are gone
// (they are deleted before the copy), within what the flash store holds in all.
ULONGLONG StoreRoom() {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(kAppStore, &available, nullptr, nullptr)) return 0;
  ULONGLONG images = 0;
  for (const OsImage& image : OS_IMAGES)
    if (IsFile(GetFileAttributesW(image.tempFile))) images += FileSize(image.tempFile);
  ULONGLONG stored = StoredBytes(kAppStore);
  // Two limits apply and the smaller wins. With a store limit of 60 MiB, 50 stored, 30 of them
  // images, and 5 reported free, 20 are kept, so the store allows 40 and the file system 5 + 30 =
  // 35: the result is 35.
  ULONGLONG kept = stored > images ? stored - images : 0;
  ULONGLONG storeFree = kept < kAppStoreLimit ? kAppStoreLimit - kept : 0;
  ULONGLONG hostFree = available.QuadPart + images;
  return hostFree < storeFree ? hostFree : storeFree;
}

int Refuse(const WCHAR* reason, int text, int* box) {
  LogPackageProblem(reason);
  *box = text;
  return 0;
}

}  // namespace

void LogPackageProblem(const WCHAR* reason) { NKDbgPrintfW(u"package: %s\r\n", reason); }

int ReadSection(CCeFile& package, PackageArchive which, ULONGLONG offset, ULONGLONG size, PackageSection* section,
                WCHAR* reason) {
  // Cleared first and filled only after the whole read, so a failure leaves an empty section and
  // not a half-filled one.
  section->Reset();
  LONG length = package.GetLength();
  ULONGLONG fileLength = length < 0 ? PACKAGE_LENGTH_UNKNOWN : static_cast<ULONGLONG>(length);
  if (!CheckSection(which, offset, size, fileLength, reason)) return 0;
  const SectionSpan span = UsedSection(which, offset, size);
  DWORD count = static_cast<DWORD>(span.size);
  // Below two bytes no buffer is made, because the first two are saved and overwritten further
  // down; such a section ends in the same refusal as a failed allocation.
  std::unique_ptr<BYTE[]> buffer(count >= 2 ? new (std::nothrow) BYTE[count] : nullptr);
  if (!buffer) {
    wsprintfW(reason, u"%s: no memory for its %u bytes", ArchiveTitle(which), count);
    return 0;
  }
  if (!package.Seek(static_cast<LONG>(span.offset), SEEK_SET) ||
      package.Read(buffer.get(), 1, count) != count) {
    wsprintfW(reason, u"%s: cannot be read from the package", ArchiveTitle(which));
    return 0;
  }
  section->first[0] = buffer[0];
  section->first[1] = buffer[1];
  buffer[0] = 0x50;
  buffer[1] = 0x4B;
  section->bytes = std::move(buffer);
  section->size = count;
  section->offset = span.offset;
  return 1;
}

int CheckApplicationArchive(ZipReader* reader, int* box) {
  WCHAR reason[PACKAGE_REASON_CHARS];
  if (!CheckArchive(PackageArchive::App, reader, reason)) return Refuse(reason, TEXT_UPGRADE_FAIL, box);
  ZipEntry entry;
  // Index -1 asks for the archive itself; its entryIndex then holds the number of entries.
  GetEntry(reader, -1, &entry);
  LONG count = entry.entryIndex;
  // What the copied files add to the store: each file's declared size beyond the file it replaces.
  ULONGLONG needed = 0;
  for (LONG i = 0; i < count; ++i) {
    if (GetEntry(reader, i, &entry) != ZIPRES_OK) continue;
    const WCHAR* target = AppEntryTarget(entry.path);
    if (!target) continue;
    ULONGLONG replaced = 0;
    if (!InTheWay(entry, target, &replaced, reason)) return Refuse(reason, TEXT_UPGRADE_FAIL, box);
    // A 300-byte entry over a 100-byte file adds 200; an 80-byte one adds nothing, and the 20
    // bytes it frees are not credited to others. The comparison also keeps the unsigned
    // subtraction from wrapping.
    if (!(entry.fileAttributes & FILE_ATTRIBUTE_DIRECTORY) && entry.unpackedSize > replaced)
      needed += entry.unpackedSize - replaced;
  }
  ULONGLONG room = StoreRoom();
  if (needed > room) {
    wsprintfW(reason, u"application archive: its files need %I64u more bytes on \\NAND Flash, which has room for %I64u",
              needed, room);
    return Refuse(reason, TEXT_UPGRADE_FAIL, box);
  }
  std::unique_ptr<BYTE[]> chunk(new (std::nothrow) BYTE[ZIP_TRANSFER_CHUNK]);
  if (!chunk) {
    wsprintfW(reason, u"application archive: no memory to test its entries");
    return Refuse(reason, TEXT_UPGRADE_FAIL, box);
  }
  // The costly pass comes last, after the listing and space checks have had their chance to
  // refuse; it skips the same entries as the first loop.
  for (LONG i = 0; i < count; ++i) {
    if (GetEntry(reader, i, &entry) != ZIPRES_OK || !AppEntryTarget(entry.path)) continue;
    if (!TestEntryData(PackageArchive::App, reader, entry, chunk.get(), reason))
      return Refuse(reason, TEXT_UPGRADE_FAIL, box);
  }
  return 1;
}

int PrecheckApplicationData(CCeUnzipDialog* screen, PackageSection* app, int* box) {
  // Bytes verified with the package's signature are the ones judged and copied.
  if (!app->bytes) {
    CCeFile package;
    if (!package.Open(kPackagePath, u"rb")) {
      NKDbgPrintfW(u"Upgrade File is not exist\r\n");
      *box = TEXT_UPGRADE_FILE_NOT_EXIST;
      return 0;
    }
    WCHAR reason[PACKAGE_REASON_CHARS];
    const PackageHeader& header = screen->packageHeader;
    int read = ReadSection(package, PackageArchive::App, header.appOffset, header.appSize, app, reason);
    package.Close();
    if (!read) return Refuse(reason, TEXT_UPGRADE_FILE_NOT_EXIST, box);
  }
  ZipReaderHolder reader(OpenFromMemory(app->bytes.get(), static_cast<LONG>(app->size)));
  if (!CheckApplicationArchive(reader.get(), box)) {
    // The reader is closed before Reset frees the bytes it was opened on. The emptied section
    // cannot be taken later for one that passed.
    reader.reset();
    app->Reset();
    return 0;
  }
  app->checked = 1;
  return 1;
}
