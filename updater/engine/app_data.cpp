// UpdateApplicationData: copy the application archive's files below \NAND Flash.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "ce_file.h"
#include "unzip_dialog.h"
#include "update_engine.h"
#include "zip_holder.h"

namespace {

constexpr const WCHAR* kMarkerFolder = u"\\Nand Flash\\KR";
constexpr const WCHAR* kMarkerFile = u"\\NAND Flash\\KR\\app_upgrade.dat";
constexpr const WCHAR* kAppPrefix = u"Application Data/";
constexpr const WCHAR* kFontEntry = u"FONT/산돌고딕M.ttf";
constexpr const WCHAR* kFontFile = u"\\NAND Flash\\FONT\\산돌고딕M.ttf";
constexpr DWORD kEntryPauseMs = 50;

int WriteStartMarker() {
  CreateDirectoryW(kMarkerFolder, nullptr);
  CCeFile marker;
  if (!marker.Open(kMarkerFile, u"w")) return 0;
  SYSTEMTIME now;
  GetLocalTime(&now);
  char line[64];
  std::snprintf(line, sizeof line, "%d-%d-%d;%d-%d-%d\n", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
  marker.Write(line, 1, static_cast<DWORD>(std::strlen(line)));
  marker.Close();
  return 1;
}

int OpenPackage(CCeFile& package) {
  return package.Open(kPackagePath, u"rb") || package.Open(kPackagePathSdmmc, u"rb");
}

}  // namespace

int UpdateApplicationData(CCeUnzipDialog* screen) {
  if (!WriteStartMarker()) {
    screen->ShowError(TEXT_UPGRADE_FAIL);
    return 0;
  }
  CCeFile package;
  if (!OpenPackage(package)) {
    NKDbgPrintfW(u"Upgrade File is not exist\r\n");
    screen->ShowError(TEXT_UPGRADE_FILE_NOT_EXIST);
    return 0;
  }
  screen->progressStart = screen->progressEnd;
  screen->progressEnd = 100;

  const PackageHeader& header = screen->packageHeader;
  DWORD size = static_cast<DWORD>(header.appSize);
  // The header's size is only believed once the archive lies inside the package: no buffer
  // for more than the file holds.
  LONG length = package.GetLength();
  bool inside = length >= 0 && ULONGLONG{static_cast<DWORD>(header.appOffset)} + size <= static_cast<ULONGLONG>(length);
  std::unique_ptr<BYTE[]> archive(inside ? new (std::nothrow) BYTE[size ? size : 1] : nullptr);
  DWORD read = 0;
  if (archive && package.Seek(static_cast<LONG>(static_cast<DWORD>(header.appOffset)), SEEK_SET))
    read = package.Read(archive.get(), 1, size);
  package.Close();
  if (!archive || read != header.appSize || size < 2) {
    NKDbgPrintfW(u"Invalid Data file Size\r\n");
    screen->ShowError(TEXT_UPGRADE_FILE_NOT_EXIST);
    return 0;
  }
  archive[0] = 0x50;
  archive[1] = 0x4B;

  ZipReaderHolder reader(OpenFromMemory(archive.get(), static_cast<int>(size)));
  ZipEntry entry;
  GetEntry(reader.get(), -1, &entry);
  int count = entry.entryIndex;
  NKDbgPrintfW(u"numentries = %d, %d\r\n", count, entry.unpackedSize);

  ULONGLONG total = 0;
  for (int i = 0; i < count; ++i) {
    GetEntry(reader.get(), i, &entry);
    total += entry.unpackedSize;
  }
  ULONGLONG done = 0;
  SetBaseDirectory(reader.get(), u"\\NAND Flash");
  size_t prefix = wcslen(kAppPrefix);
  for (int i = 0; i < count; ++i) {
    GetEntry(reader.get(), i, &entry);
    Sleep(kEntryPauseMs);
    if (wcsncmp(entry.path, kAppPrefix, prefix) != 0) continue;
    WCHAR rest[MAX_PATH * 2];
    wsprintfW(rest, u"%s", entry.path + prefix);
    NKDbgPrintfW(u"Deflate = %s\r\n", rest);
    if (wcsncmp(rest, kFontEntry, wcslen(kFontEntry)) == 0) {
      SetFileAttributesW(kFontFile, FILE_ATTRIBUTE_ARCHIVE);
      if (!DeleteFileW(kFontFile)) NKDbgPrintfW(u"Failed delete File %d\r\n", GetLastError());
    }
    if (ExtractToFile(reader.get(), i, rest) != ZIPRES_OK) {
      NKDbgPrintfW(u"Fail to Upgrade\r\n");
      reader.reset();
      screen->ShowError(TEXT_UPGRADE_FAIL);
      return 0;
    }
    done += entry.unpackedSize;
    int span = screen->progressEnd - screen->progressStart;
    int percentage = total ? screen->progressStart + static_cast<int>(static_cast<ULONGLONG>(span) * done / total)
                           : screen->progressStart;
    ReportProgress(screen, percentage, 1);
  }
  reader.reset();
  archive.reset();
  DeleteFileW(kMarkerFile);
  return 1;
}
