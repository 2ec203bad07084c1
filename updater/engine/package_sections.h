// The package's archive sections on the device: each read once into memory and judged with
// the package checks before anything on the flash or in the device's files is touched; the
// extraction then reads the same bytes.
#pragma once

#include <memory>

#include "ce_file.h"
#include "package_checks.h"

class CCeUnzipDialog;

// One archive section in memory, its first two bytes made "PK".
struct PackageSection {
  std::unique_ptr<BYTE[]> bytes;
  DWORD size = 0;
  int checked = 0;  // the package checks passed on these bytes
  ULONGLONG offset = 0;  // where the bytes lie in the package
  BYTE first[2] = {};    // the two bytes "PK" replaced, as the package holds them (the signature covers them)

  void Reset() {
    bytes.reset();
    size = 0;
    checked = 0;
    offset = 0;
    first[0] = first[1] = 0;
  }
};

// What one update run holds of its package: the OS-image section and the application section.
struct PackageSections {
  PackageSection os;
  PackageSection app;
};

// "package: <reason>", the one debug line of a refused package.
void LogPackageProblem(const WCHAR* reason);

// Reads the section into `section`; 0, with the reason, when it lies beyond the file or the
// buffer cannot be had.
int ReadSection(CCeFile& package, PackageArchive which, ULONGLONG offset, ULONGLONG size, PackageSection* section,
                WCHAR* reason);

// The application archive opened from memory (null: unreadable): its listing checks, room for
// its files on the flash store, and a test read of every file it copies. 1, or 0 after the
// "package: ..." line with the text of the box to show in *box (UpgradeFail).
int CheckApplicationArchive(ZipReader* reader, int* box);

// The OS update's check of the application archive before the first block is erased: read
// from the package into `app` and checked as above, so that the application update copies
// these bytes. 1, or 0 after the line with the box in *box.
int PrecheckApplicationData(CCeUnzipDialog* screen, PackageSection* app, int* box);
