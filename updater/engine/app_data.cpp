// UpdateApplicationData: copy the application archive's files below \NAND Flash.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "ce_file.h"
#include "package_sections.h"
#include "shown_text.h"
#include "unzip_dialog.h"
#include "update_engine.h"
#include "zip_holder.h"

namespace {

constexpr const WCHAR* kMarkerFolder = u"\\Nand Flash\\KR";
constexpr const WCHAR* kMarkerFile = u"\\NAND Flash\\KR\\app_upgrade.dat";
constexpr const WCHAR* kFontEntry = u"FONT/산돌고딕M.ttf";
constexpr const WCHAR* kAppBase = u"\\NAND Flash\\";
constexpr const WCHAR* kFontFile = u"\\NAND Flash\\FONT\\산돌고딕M.ttf";
constexpr DWORD kEntryPauseMs = 50;

// The marker is the updater's own file: a read-only one is replaced all the same.
void MakeMarkerWritable() {
  DWORD attributes = GetFileAttributesW(kMarkerFile);
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    SetFileAttributesW(kMarkerFile, FILE_ATTRIBUTE_ARCHIVE);
}

int WriteStartMarker() {
  CreateDirectoryW(kMarkerFolder, nullptr);
  MakeMarkerWritable();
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

// 1 from the SD card, 2 from the SDMMC card, 0 when the package is on neither.
int OpenPackage(CCeFile& package) {
  if (package.Open(kPackagePath, u"rb")) return 1;
  return package.Open(kPackagePathSdmmc, u"rb") ? 2 : 0;
}

// The second line of defence, whatever the checks before: the target is joined to the base
// folder here (never taken as an absolute path) and one that would climb out of it is not
// written at all.
DWORD ExtractBelowStore(ZipReader* reader, const ZipEntry& entry, const WCHAR* target, WCHAR* reason) {
  bool isDirectory = (entry.fileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (const WCHAR* problem = AppTargetProblem(target, isDirectory)) {
    wsprintfW(reason, u"application archive: entry \"%s\" %s: not extracted", ShownText(entry.path).text, problem);
    return ZIPRES_BAD_ARGUMENT;
  }
  WCHAR full[MAX_PATH * 2];
  wsprintfW(full, u"%s%s", kAppBase, target);
  // A file the package installs again is replaced whatever its read-only bit: the entry
  // sets the attributes anew.
  DWORD attributes = GetFileAttributesW(full);
  if (!isDirectory && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
      !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    SetFileAttributesW(full, attributes & ~FILE_ATTRIBUTE_READONLY);
  DWORD result = ExtractToFile(reader, entry.entryIndex, full);
  if (result != ZIPRES_OK)
    wsprintfW(reason, u"application archive: entry \"%s\" cannot be extracted (%#x)", ShownText(entry.path).text,
              result);
  return result;
}

}  // namespace

int UpdateApplicationData(CCeUnzipDialog* screen, PackageSection* app) {
  const PackageHeader& header = screen->packageHeader;
  WCHAR reason[PACKAGE_REASON_CHARS];
  // Bytes already held (checked, or verified with the package's signature) are not read again.
  if (!app->checked && !app->bytes) {
    CCeFile package;
    if (!OpenPackage(package)) {
      NKDbgPrintfW(u"Upgrade File is not exist\r\n");
      screen->ShowError(TEXT_UPGRADE_FILE_NOT_EXIST);
      return 0;
    }
    int read = ReadSection(package, PackageArchive::App, header.appOffset, header.appSize, app, reason);
    package.Close();
    if (!read) {
      NKDbgPrintfW(u"Invalid Data file Size\r\n");
      LogPackageProblem(reason);
      screen->ShowError(TEXT_UPGRADE_FILE_NOT_EXIST);
      return 0;
    }
  }
  screen->progressStart = screen->progressEnd;
  screen->progressEnd = 100;

  ZipReaderHolder reader(OpenFromMemory(app->bytes.get(), static_cast<LONG>(app->size)));
  ZipEntry entry;
  GetEntry(reader.get(), -1, &entry);
  int count = entry.entryIndex;
  NKDbgPrintfW(u"numentries = %d, %d\r\n", count, entry.unpackedSize);
  // Judged before the first file changes, unless the OS update judged these same bytes.
  int box = 0;
  if (!app->checked && !CheckApplicationArchive(reader.get(), &box)) {
    reader.reset();
    app->Reset();
    screen->ShowError(box);
    return 0;
  }
  app->checked = 1;
  // Room was judged with the temporary images gone: images an interrupted OS update left
  // behind are the updater's own and go now.
  DeleteTempFiles(0);

  if (!WriteStartMarker()) {
    screen->ShowError(TEXT_UPGRADE_FAIL);
    return 0;
  }

  ULONGLONG total = 0;
  for (int i = 0; i < count; ++i) {
    GetEntry(reader.get(), i, &entry);
    total += entry.unpackedSize;
  }
  ULONGLONG done = 0;
  SetBaseDirectory(reader.get(), u"\\NAND Flash");
  for (int i = 0; i < count; ++i) {
    GetEntry(reader.get(), i, &entry);
    Sleep(kEntryPauseMs);
    const WCHAR* target = AppEntryTarget(entry.path);
    if (!target) continue;
    WCHAR rest[MAX_PATH * 2];
    wsprintfW(rest, u"%s", target);
    NKDbgPrintfW(u"Deflate = %s\r\n", ShownText(rest).text);
    // Only the font file itself replaces the device's font.
    if (SameDeviceName(rest, kFontEntry)) {
      SetFileAttributesW(kFontFile, FILE_ATTRIBUTE_ARCHIVE);
      if (!DeleteFileW(kFontFile)) NKDbgPrintfW(u"Failed delete File %d\r\n", GetLastError());
    }
    DWORD result = ExtractBelowStore(reader.get(), entry, rest, reason);
    if (result != ZIPRES_OK) {
      NKDbgPrintfW(u"Fail to Upgrade\r\n");
      LogPackageProblem(reason);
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
  app->Reset();
  MakeMarkerWritable();
  DeleteFileW(kMarkerFile);
  return 1;
}

int UpdateApplicationData(CCeUnzipDialog* screen) {
  PackageSection app;
  return UpdateApplicationData(screen, &app);
}
