// The package's archive sections on the device: read into memory and judged with the
// package checks before anything on the flash or in the device's files is touched.
#pragma once

#include "ce_file.h"
#include "package_checks.h"

class CCeUnzipDialog;

// "package: <reason>", the one debug line of a refused package.
void LogPackageProblem(const WCHAR* reason);

// The section read into a new buffer with its first two bytes made "PK" (`firstTwo`, when
// given, receives them as read); null, with the reason, when it lies beyond the file or the
// buffer cannot be had. After a signature check the bytes come from the verified copy.
BYTE* ReadSection(CCeFile& package, PackageArchive which, ULONGLONG offset, ULONGLONG size, WCHAR* reason,
                  BYTE* firstTwo = nullptr);

// The application archive opened from memory (null: unreadable): its listing checks, room for
// its files on the flash store, and a test read of every file it copies. 1, or 0 after the
// "package: ..." line with the text of the box to show in *box (UpgradeFail).
int CheckApplicationArchive(ZipReader* reader, int* box);

// The OS update's check of the application archive before the first block is erased: read
// from the package and checked as above. 1, or 0 after the line with the box in *box.
int PrecheckApplicationData(CCeUnzipDialog* screen, int* box);
