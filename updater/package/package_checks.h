// What the updater accepts in a package. Each check gives 1 when the package may go on, or 0
// with the reason in one line (for the updater's "package: ..." debug line and for fwdpack
// verify). Entry names appear in reasons only as arguments, never as formats.
#pragma once

#include "package_header.h"
#include "platform/types.h"
#include "zip_reader.h"

// Reason buffers hold this many UTF-16 units (the formatter's limit), terminator included.
constexpr DWORD PACKAGE_REASON_CHARS = 1024;

// The updater reads a whole section into one buffer whose size it passes as a signed 32-bit
// count, and seeks to it with a signed 32-bit offset.
constexpr ULONGLONG PACKAGE_MAX_ARCHIVE_SIZE = 0x7FFFFFFF;
constexpr ULONGLONG PACKAGE_MAX_OFFSET = 0x7FFFFFFF;
// A file whose length the updater's file stream cannot tell (2 GiB or more): the read of a
// section then tells whether it is whole.
constexpr ULONGLONG PACKAGE_LENGTH_UNKNOWN = ~0ull;

// The header as read from the package: `got` bytes of it, the rest zero. The signature must
// match, the header be whole, and at least one archive be present.
// *empty (optional) is 1 when the only fault is that it carries no archive: the run the
// updater makes of it updates nothing, but is still a run (it ends like every run).
int CheckPackageHeader(const PackageHeader& header, DWORD got, WCHAR* reason, int* empty = nullptr);

enum class PackageArchive { Os, App };
const WCHAR* ArchiveTitle(PackageArchive which);

// Where the updater reads a section from the header's fields: the low 32 bits of the offset,
// and of osSize (appSize is taken whole: a section shorter than it is refused).
struct SectionSpan {
  ULONGLONG offset;
  ULONGLONG size;
};
SectionSpan UsedSection(PackageArchive which, ULONGLONG offset, ULONGLONG size);

// The archive's section (as UsedSection reads it) lies inside a file of `fileLength` bytes
// and within what the updater can read.
int CheckSection(PackageArchive which, ULONGLONG offset, ULONGLONG size, ULONGLONG fileLength, WCHAR* reason);

// An opened archive (null: not a ZIP archive) and its listing: every entry readable, no two
// sharing data. The OS archive must have entries, each one of the five images, none empty
// and none larger than its flash area. Application entries the updater copies must each
// name a target below \NAND Flash, and files must not be empty.
int CheckArchive(PackageArchive which, ZipReader* reader, WCHAR* reason);

// Application entries: the target below \NAND Flash (the path after "Application Data/"),
// or null for entries the updater does not copy.
const WCHAR* AppEntryTarget(const WCHAR* path);
// 1 when two targets name the same file on the device: letters a-z and beyond compared
// without case, '/' and '\' alike, empty and "." components dropped.
int SameDeviceName(const WCHAR* a, const WCHAR* b);
// Why a target would leave \NAND Flash or cannot be a file there; null when it is fine.
const WCHAR* AppTargetProblem(const WCHAR* target, bool isDirectory);

// The first `bytes` bytes of an OS image entry (at least its first chunk): the NK image's
// table of contents must lie inside the image, or BootCfg could not be patched for it.
int CheckOsImageHead(const ZipEntry& entry, const BYTE* head, DWORD bytes, WCHAR* reason);

// Why an entry's extraction ended with `result` (neither ZIPRES_OK nor ZIPRES_MORE_DATA). An
// encrypted entry is named as such also when its encryption header passed the empty password
// by chance (one in 256) and its data then failed.
void ExplainExtractFailure(PackageArchive which, ZipReader* reader, const ZipEntry& entry, DWORD result,
                           WCHAR* reason);

// Decompresses one entry to its end through `chunk` (ZIP_TRANSFER_CHUNK bytes), CRC-32
// checked, the head of an OS image judged on the way. Directories pass.
int TestEntryData(PackageArchive which, ZipReader* reader, const ZipEntry& entry, BYTE* chunk, WCHAR* reason);
