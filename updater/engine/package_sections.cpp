#include "package_sections.h"

#include <memory>
#include <new>

#include "nand_layout.h"
#include "package_trust.h"
#include "unzip_dialog.h"
#include "update_engine.h"
#include "zip_holder.h"

namespace {

constexpr const WCHAR* kAppStore = u"\\NAND Flash";
constexpr const WCHAR* kAppBase = u"\\NAND Flash\\";
// The flash file system holds what the chip (1024 blocks of 128 KiB) keeps beyond the area
// BootCfg reserves for the boot loader and the OS images.
constexpr ULONGLONG kFlashChipBytes = 1024ull * 128 * 1024;
constexpr ULONGLONG kAppStoreLimit = kFlashChipBytes - (ULONGLONG{kReservedSizeUnitMb} << 20);

// Bytes the file at the target already takes (0 when there is none).
ULONGLONG ExistingSize(const WCHAR* target) {
  WCHAR path[MAX_PATH * 2];
  wsprintfW(path, u"%s%s", kAppBase, target);
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD high = 0;
  DWORD low = GetFileSize(file, &high);
  CloseHandle(file);
  return low == INVALID_FILE_SIZE ? 0 : (ULONGLONG{high} << 32) | low;
}

// What the copied files add to the store: each file's declared size beyond the file it replaces.
ULONGLONG RoomNeeded(ZipReader* reader, LONG count) {
  ULONGLONG needed = 0;
  for (LONG i = 0; i < count; ++i) {
    ZipEntry entry;
    if (GetEntry(reader, i, &entry) != ZIPRES_OK) continue;
    const WCHAR* target = AppEntryTarget(entry.path);
    if (!target || (entry.fileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    ULONGLONG existing = ExistingSize(target);
    if (entry.unpackedSize > existing) needed += entry.unpackedSize - existing;
  }
  return needed;
}

ULONGLONG StoreRoom() {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(kAppStore, &available, nullptr, nullptr)) return 0;
  return available.QuadPart < kAppStoreLimit ? available.QuadPart : kAppStoreLimit;
}

int Refuse(const WCHAR* reason, int text, int* box) {
  LogPackageProblem(reason);
  *box = text;
  return 0;
}

}  // namespace

void LogPackageProblem(const WCHAR* reason) { NKDbgPrintfW(u"package: %s\r\n", reason); }

BYTE* ReadSection(CCeFile& package, PackageArchive which, ULONGLONG offset, ULONGLONG size, WCHAR* reason,
                  BYTE* firstTwo) {
  BYTE* verified = nullptr;
  switch (VerifiedSectionCopy(offset, size, &verified)) {
    case 1:
      verified[0] = 0x50;
      verified[1] = 0x4B;
      return verified;
    case -1:
      wsprintfW(reason, u"%s: not the section whose signature was checked", ArchiveTitle(which));
      return nullptr;
    default:
      break;
  }
  LONG length = package.GetLength();
  if (!CheckSection(which, offset, size, length < 0 ? 0 : static_cast<ULONGLONG>(length), reason)) return nullptr;
  DWORD count = static_cast<DWORD>(size);
  BYTE* buffer = count >= 2 ? new (std::nothrow) BYTE[count] : nullptr;
  if (!buffer) {
    wsprintfW(reason, u"%s: no memory for its %u bytes", ArchiveTitle(which), count);
    return nullptr;
  }
  if (!package.Seek(static_cast<LONG>(static_cast<DWORD>(offset)), SEEK_SET) ||
      package.Read(buffer, 1, count) != count) {
    delete[] buffer;
    wsprintfW(reason, u"%s: cannot be read from the package", ArchiveTitle(which));
    return nullptr;
  }
  if (firstTwo) {
    firstTwo[0] = buffer[0];
    firstTwo[1] = buffer[1];
  }
  buffer[0] = 0x50;
  buffer[1] = 0x4B;
  return buffer;
}

int CheckApplicationArchive(ZipReader* reader, int* box) {
  WCHAR reason[PACKAGE_REASON_CHARS];
  if (!CheckArchive(PackageArchive::App, reader, reason)) return Refuse(reason, TEXT_UPGRADE_FAIL, box);
  ZipEntry entry;
  GetEntry(reader, -1, &entry);
  LONG count = entry.entryIndex;
  ULONGLONG needed = RoomNeeded(reader, count), room = StoreRoom();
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
  for (LONG i = 0; i < count; ++i) {
    if (GetEntry(reader, i, &entry) != ZIPRES_OK || !AppEntryTarget(entry.path)) continue;
    if (!TestEntryData(PackageArchive::App, reader, entry, chunk.get(), reason))
      return Refuse(reason, TEXT_UPGRADE_FAIL, box);
  }
  return 1;
}

int PrecheckApplicationData(CCeUnzipDialog* screen, int* box) {
  CCeFile package;
  if (!package.Open(kPackagePath, u"rb")) {
    NKDbgPrintfW(u"Upgrade File is not exist\r\n");
    *box = TEXT_UPGRADE_FILE_NOT_EXIST;
    return 0;
  }
  WCHAR reason[PACKAGE_REASON_CHARS];
  const PackageHeader& header = screen->packageHeader;
  std::unique_ptr<BYTE[]> archive(ReadSection(package, PackageArchive::App, header.appOffset, header.appSize, reason));
  package.Close();
  if (!archive) return Refuse(reason, TEXT_UPGRADE_FILE_NOT_EXIST, box);
  ZipReaderHolder reader(OpenFromMemory(archive.get(), static_cast<LONG>(header.appSize)));
  if (!CheckApplicationArchive(reader.get(), box)) return 0;
  screen->appArchiveChecked = 1;
  return 1;
}
