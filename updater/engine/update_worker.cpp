// The update worker, progress reporting and the OS-image extraction.
#include <memory>
#include <new>

#include "ce_file.h"
#include "package_sections.h"
#include "package_trust.h"
#include "security_record.h"
#include "shown_text.h"
#include "unzip_dialog.h"
#include "update_engine.h"
#include "zip_holder.h"

// UpdateWorker swaps this handle for null when it ends.
std::atomic<HANDLE> workerThread{nullptr};
std::atomic<int> lastProgress{0};
DWORD osImageChecksum = 0;

namespace {

struct TempFileCleanup {
  const WCHAR* path;
  const WCHAR* failureLine;
};
constexpr TempFileCleanup kCleanupOrder[] = {
    {u"\\NAND FLASH\\NAND.NB0", u"DeleteFile Failed : NAND.nb0 : %d\r\n"},
    {u"\\NAND FLASH\\MBOOT.NB0", u"DeleteFile Failed : Mboot.nb0 : %d\r\n"},
    {u"\\NAND FLASH\\NK.NB0", u"DeleteFile Failed : NK.nb0 : %d\r\n"},
    {u"\\NAND FLASH\\BOOTLOGO.NB0", u"DeleteFile Failed : bootlogo.bin : %d\r\n"},
    {u"\\NAND FLASH\\EMERGENCY.NB0", u"DeleteFile Failed : emergency.bin : %d\r\n"},
};

// Phase ends by UpdateFlags and the number of images still to program (index n - 1).
constexpr int kOsOnlyPhaseEnd[] = {100, 65, 60, 55, 50};
// With three images left, then two, then one, the phase ends are 40, 45 and 80; the rest up to 100
// is left to the application copy.
constexpr int kOsAndAppPhaseEnd[] = {80, 45, 40, 35, 30};


// Extracts one entry into its temporary file; false on a read, decompression or write error.
bool ExtractImage(CCeUnzipDialog* screen, ZipReader* reader, const ZipEntry& entry,
                  const OsImage& image, BYTE* chunk, ULONGLONG& done, ULONGLONG total, WCHAR* reason) {
  // CREATE_ALWAYS empties a file that already exists. A failure further down leaves a partial file
  // behind, which ExtractOsImages deletes along with the other temporary images.
  HANDLE file = CreateFileW(image.tempFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    wsprintfW(reason, u"OS archive: %s cannot be created (%d)", image.tempFile, GetLastError());
    return false;
  }
  DWORD written = 0;
  DWORD result;
  bool ok = true;
  do {
    result = ExtractToMemory(reader, entry.entryIndex, chunk, kExtractChunk);
    if (result != ZIPRES_OK && result != ZIPRES_MORE_DATA) {
      NKDbgPrintfW(u"Extract failed : %s : %#x\r\n", ShownText(entry.path).text, result);
      ExplainExtractFailure(PackageArchive::Os, reader, entry, result, reason);
      ok = false;
      break;
    }
    // ZIPRES_MORE_DATA means a full chunk; the last call delivers the remainder. A 40000-byte
    // entry arrives as 16384, 16384 and 40000 - 32768 = 7232 bytes. A remainder of 0 skips
    // WriteFile.
    DWORD count = result == ZIPRES_MORE_DATA ? kExtractChunk : entry.unpackedSize - written;
    // Judged on the bytes that go to the flash, before any block is touched.
    if (written == 0 && !CheckOsImageHead(entry, chunk, count, reason)) {
      ok = false;
      break;
    }
    DWORD put = 0;
    if (count && (!WriteFile(file, chunk, count, &put, nullptr) || put != count)) {
      NKDbgPrintfW(u"Write failed : %s : %d\r\n", image.tempFile, GetLastError());
      wsprintfW(reason, u"OS archive: \"%s\" cannot be written to %s", ShownText(entry.path).text, image.tempFile);
      ok = false;
      break;
    }
    // `written` counts this entry only, while `done` belongs to the caller and runs on over all
    // entries, so the percentage does not fall back when the next image starts.
    written += count;
    done += count;
    ReportProgress(screen, PhasePercentage(screen, done, total), 1);
  } while (result == ZIPRES_MORE_DATA);
  // Reached on success and on every break, so the file is closed before the caller tries to delete
  // it.
  CloseHandle(file);
  return ok;
}

}  // namespace

void DeleteTempFiles(int logFailures) {
  for (const TempFileCleanup& file : kCleanupOrder) {
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so it must be ruled
    // out before that bit is tested. For a file the attributes are reset first, because
    // DeleteFileW refuses a read-only one.
    DWORD attributes = GetFileAttributesW(file.path);
    // An (empty) folder of that name is the updater's path too.
    BOOL gone = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                    ? RemoveDirectoryW(file.path)
                    : (SetFileAttributesW(file.path, FILE_ATTRIBUTE_ARCHIVE), DeleteFileW(file.path));
    // A path that does not exist counts as not gone too, so callers that expect missing files pass
    // 0.
    if (!gone && logFailures) NKDbgPrintfW(file.failureLine, GetLastError());
  }
}

// Works in double and cuts off the fraction: from 60 to 65 with half the bytes done gives 62.5,
// reported as 62.
int PhasePercentage(const CCeUnzipDialog* screen, ULONGLONG done, ULONGLONG total) {
  if (total == 0) return screen->progressStart;
  double span = screen->progressEnd - screen->progressStart;
  return static_cast<int>(screen->progressStart + span * static_cast<double>(done) / static_cast<double>(total));
}

// With `onlyIfChanged` the new value is stored and compared in one atomic step, and an equal one
// sends nothing. Without it the `percentage` argument is ignored and the last stored value is sent
// again. SendMessageW returns only after the window has handled the message.
void ReportProgress(CCeUnzipDialog* screen, int percentage, int onlyIfChanged) {
  if (onlyIfChanged) {
    if (lastProgress.exchange(percentage) == percentage) return;
  } else {
    percentage = lastProgress.load();
  }
  SendMessageW(screen->window, WM_UPDATE_PROGRESS, static_cast<WPARAM>(percentage), 0);
}

// Opens the next progress phase where the previous one ended. For an OS-only update with three
// images left the phase ends at 60, then at 65 with two and at 100 with the last. With no image
// left, more than five, or other update flags, the end stays put and the phase has no width.
void SetImageWeights(CCeUnzipDialog* screen, DWORD remaining) {
  int n = 0;
  // Each pass clears the lowest set bit: 0x16, 0x14, 0x10, 0 gives n = 3.
  for (DWORD bits = remaining & 0xFF; bits; bits &= bits - 1) ++n;
  screen->progressStart = screen->progressEnd;
  if (n < 1 || n > 5) return;
  if (screen->updateFlags == UPDATE_OS)
    screen->progressEnd = kOsOnlyPhaseEnd[n - 1];
  else if (screen->updateFlags == (UPDATE_OS | UPDATE_APP))
    screen->progressEnd = kOsAndAppPhaseEnd[n - 1];
}

// Reads the section if `os` has none, checks the whole archive, clears old temporary files and
// then extracts entry by entry. A failure at any entry deletes what was extracted so far, so the
// caller gets all images or none.
int ExtractOsImages(CCeUnzipDialog* screen, PackageSection* os, DWORD* imageFlags) {
  WCHAR reason[PACKAGE_REASON_CHARS];
  if (!os->bytes) {
    CCeFile package;
    if (!package.Open(kPackagePath, u"rb")) {
      screen->ShowError(TEXT_UPGRADE_FILE_NOT_EXIST);
      return 0;
    }
    NKDbgPrintfW(u"Flash Size : %d\r\n", static_cast<DWORD>(screen->packageHeader.osSize));
    int read = ReadSection(package, PackageArchive::Os, screen->packageHeader.osOffset, screen->packageHeader.osSize,
                           os, reason);
    package.Close();
    if (!read) {
      NKDbgPrintfW(u"OS image archive cannot be read\r\n");
      LogPackageProblem(reason);
      screen->ShowError(TEXT_UPGRADE_FILE_NOT_EXIST);
      return 0;
    }
  }

  // The reader works on the section's bytes and closes when this function returns, which is before
  // UpdateOsImages resets the section.
  ZipReaderHolder reader(OpenFromMemory(os->bytes.get(), static_cast<LONG>(os->size)));
  ZipEntry entry;
  // Index -1 asks about the archive as a whole; entryIndex then carries the number of entries.
  GetEntry(reader.get(), -1, &entry);
  int count = entry.entryIndex;
  NKDbgPrintfW(u"numentries = %d\r\n", count);
  // Every name, size and span is checked before the first image is extracted.
  if (!CheckArchive(PackageArchive::Os, reader.get(), reason)) {
    LogPackageProblem(reason);
    screen->ShowError(TEXT_UPGRADE_FILE_NOT_EXIST);
    return 0;
  }
  os->checked = 1;
  // Only what this run extracts feeds the programming: images an earlier run left behind go.
  DeleteTempFiles(0);

  // Summed up front so that one percentage scale covers all the images together.
  ULONGLONG total = 0;
  for (int i = 0; i < count; ++i) {
    GetEntry(reader.get(), i, &entry);
    total += entry.unpackedSize;
  }
  NKDbgPrintfW(u"Image TotalSize : %d\r\n", static_cast<DWORD>(total));

  ULONGLONG done = 0;
  *imageFlags = 0;
  std::unique_ptr<BYTE[]> chunk(new BYTE[kExtractChunk]);
  // Flags are collected before each entry is extracted, so after a return of 0 `*imageFlags` may
  // already hold some bits and must not be used.
  for (int i = 0; i < count; ++i) {
    const OsImage* image = nullptr;
    if (GetEntry(reader.get(), i, &entry) == ZIPRES_OK) image = MatchImage(entry.path);
    // An entry that cannot be read or matches no known image ends the whole run; it is not
    // skipped.
    if (!image) {
      reader.reset();
      DeleteTempFiles(1);
      screen->ShowError(TEXT_UPGRADE_FILE_NOT_EXIST);
      return 0;
    }
    *imageFlags |= image->flag;
    if (!ExtractImage(screen, reader.get(), entry, *image, chunk.get(), done, total, reason)) {
      LogPackageProblem(reason);
      // A partly extracted package programs nothing.
      reader.reset();
      DeleteTempFiles(1);
      screen->ShowError(TEXT_UPGRADE_FILE_NOT_EXIST);
      return 0;
    }
  }
  return 1;
}

// Starts from an empty section, so the package is read here and its bytes are released on return.
int ExtractOsImages(CCeUnzipDialog* screen, DWORD* imageFlags) {
  PackageSection os;
  return ExtractOsImages(screen, &os, imageFlags);
}

// Everything that can be refused is settled before ProgramOsImages runs: extraction first, then
// the application precheck when that update is also requested. Each exit after a successful
// extraction deletes the temporary images.
int UpdateOsImages(CCeUnzipDialog* screen, PackageSections* sections) {
  DWORD imageFlags = 0;
  int extracted = ExtractOsImages(screen, &sections->os, &imageFlags);
  // The images are in their temporary files: the archive's memory is not needed any more.
  sections->os.Reset();
  if (!extracted) return 0;
  // The application archive is read and judged too before the first block is erased; the
  // application update then copies these very bytes.
  int box = 0;
  if ((screen->updateFlags & UPDATE_APP) && !PrecheckApplicationData(screen, &sections->app, &box)) {
    DeleteTempFiles(1);
    screen->ShowError(box);
    return 0;
  }
  // The archive is gone by now: only the temporary files feed the programming.
  int result = imageFlags != 0 ? ProgramOsImages(screen, imageFlags) : 0;
  DeleteTempFiles(1);
  return result;
}

// Runs the trust check, the OS update, the application update and the version record in that
// order, with updateResult carrying success from one step to the next. The cleanup from the
// section reset onward runs whatever the outcome.
DWORD WINAPI UpdateWorker(LPVOID parameter) {
  auto* screen = static_cast<CCeUnzipDialog*>(parameter);
  PackageSections sections;
  PackageTrust trust;
  // The check is skipped when a result is already set or no update is requested; in both cases the
  // steps below do nothing. A result set beforehand still leads to the reboot countdown.
  bool trusted = screen->updateResult.load() != 0 || !screen->updateFlags || CheckPackageTrust(screen, &sections, &trust);
  if (!trusted) screen->ShowError(TEXT_UPGRADE_FAIL);
  if (trusted && screen->updateResult.load() == 0) {
    if (screen->updateFlags & UPDATE_OS) {
      screen->updateResult.store(static_cast<DWORD>(UpdateOsImages(screen, &sections)));
      NKDbgPrintfW(u"Thread Func OS Update: %d\r\n", screen->updateResult.load());
    }
    // After an OS update the application copy runs only if that succeeded, and its result then
    // replaces the OS result.
    if ((screen->updateFlags & UPDATE_APP) && (!(screen->updateFlags & UPDATE_OS) || screen->updateResult.load())) {
      screen->updateResult.store(static_cast<DWORD>(UpdateApplicationData(screen, &sections.app)));
      NKDbgPrintfW(u"Thread Func App Update: %d\r\n", screen->updateResult.load());
    }
    // The version is recorded only once the requested updates have succeeded, since an earlier
    // record would count an unfinished one. A failed write is logged and leaves the result as it
    // is.
    if (screen->updateResult.load() && trust.checked && !WriteSecurityRecord(screen, trust.securityVersion))
      NKDbgPrintfW(u"package: security version %I64u cannot be recorded\r\n", trust.securityVersion);
  }
  sections.app.Reset();
  DeleteFileW(kSosFile);
  // The exchange hands the handle to one taker, so it cannot be closed twice. Closing it does not
  // stop the running thread.
  if (HANDLE self = workerThread.exchange(nullptr)) CloseHandle(self);
  if (screen->updateResult.load() != 0) {
    NKDbgPrintfW(u"Exit : Thread Func\r\n");
    SetTimer(screen->window, IDT_REBOOT_COUNTDOWN, kRebootTickMs, nullptr);
  }
  // Must stay the last use of `screen`, because the object may not outlive this call.
  screen->Release();
  return static_cast<DWORD>(-1);
}
