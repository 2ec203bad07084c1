// Read access to ZIP archives held whole in memory: list entries, find one by name, and
// decompress an entry into memory (chunk by chunk) or into a file.
#pragma once

#include "platform/types.h"

// Result codes; 0 is success.
constexpr DWORD ZIPRES_OK = 0;
constexpr DWORD ZIPRES_OPEN_FAILED = 0x200;
constexpr DWORD ZIPRES_WRITE_FAILED = 0x400;
constexpr DWORD ZIPRES_NOT_FOUND = 0x500;
constexpr DWORD ZIPRES_MORE_DATA = 0x600;
constexpr DWORD ZIPRES_BAD_ENTRY = 0x700;
constexpr DWORD ZIPRES_READ_FAILED = 0x800;
constexpr DWORD ZIPRES_BAD_PASSWORD = 0x1000;
constexpr DWORD ZIPRES_BAD_ARGUMENT = 0x10000;
constexpr DWORD ZIPRES_INFLATE_FAILED = 0x5000000;

// Size of the chunks data move in: the transfer buffer of ExtractToFile, and the chunk the
// callers of ExtractToMemory use.
constexpr DWORD ZIP_TRANSFER_CHUNK = 16384;

// One entry, copied by value.
struct ZipEntry {
  LONG entryIndex;           // central-directory order from 0; the count for GetEntry(-1)
  WCHAR path[MAX_PATH];      // cleaned name, separators as stored
  DWORD fileAttributes;      // FILE_ATTRIBUTE_* bits
  FILETIME lastAccessTime;   // UTC
  FILETIME creationTime;     // UTC
  FILETIME lastWriteTime;    // UTC
  DWORD packedSize;
  DWORD unpackedSize;
};

struct ZipReader;

// Opens the archive in `buffer` (which stays the caller's and must not change until Close).
// Null when it is not an archive.
ZipReader* OpenFromMemory(const void* buffer, LONG size);

// Index -1 gives the number of entries in entry->entryIndex. Sizes and the local header
// offset stored as 0xFFFFFFFF are read from the entry's ZIP64 field; an entry whose sizes do
// not fit in 32 bits is ZIPRES_BAD_ENTRY.
DWORD GetEntry(ZipReader* reader, LONG index, ZipEntry* entry);
// `index` and `entry` are optional.
DWORD FindEntry(ZipReader* reader, const WCHAR* name, BOOL ignoreCase, LONG* index,
                ZipEntry* entry);
// Delivers the next at most `length` bytes: ZIPRES_MORE_DATA while more follow, ZIPRES_OK
// when this call delivered the entry's last byte.
DWORD ExtractToMemory(ZipReader* reader, LONG index, void* buffer, DWORD length);
// `target` is absolute or relative to the base directory; for a directory entry it names
// the directory to create.
DWORD ExtractToFile(ZipReader* reader, LONG index, const WCHAR* target);
DWORD SetBaseDirectory(ZipReader* reader, const WCHAR* directory);
// ZIPRES_OK when no two entries share a byte of the archive (local header and stored data).
// ZIPRES_BAD_ENTRY with the two entries in `first` < `second` when some do, or with the
// entry whose local header cannot be read in `first` (and -1 in `second`).
// With `considered` (one flag per entry), only the flagged entries take part.
DWORD FindOverlappingEntries(ZipReader* reader, LONG* first, LONG* second, const BYTE* considered = nullptr);
DWORD Close(ZipReader* reader);

// The entry's name from the central directory alone (its local header is not read): `path`
// cleaned as GetEntry cleans it, the stored length in bytes and whether a zero byte lies
// inside it. For checks that must see a name GetEntry would cut.
DWORD GetEntryName(ZipReader* reader, LONG index, WCHAR path[MAX_PATH], DWORD* storedBytes, BOOL* holdsNul);
// TRUE when the entry's local header stores the same name bytes as its central directory.
BOOL LocalNameAgrees(ZipReader* reader, LONG index);
// TRUE when the entry is encrypted (general-purpose flag bit 0).
BOOL IsEntryEncrypted(ZipReader* reader, LONG index);
// For a refusal: the stored name of entry `index` in `name` (UTF-8 decoded, shown as
// shown_text.h shows a text, a byte that is no character as \xNN, cut with "..." to fit `nameChars`; empty
// when even its central-directory record is unreadable) and, when GetEntry fails for it,
// why in `why` (`whyChars`, empty otherwise). Returns what GetEntry returns for it.
DWORD ExplainEntry(ZipReader* reader, LONG index, WCHAR* name, DWORD nameChars, WCHAR* why, DWORD whyChars);

// One-shot helpers over a whole archive buffer: 1 on success, 0 otherwise.
BOOL FindZipEntryInBuffer(const void* buffer, LONG size, const WCHAR* name, ZipEntry* entry,
                          LONG* index);
// `destination` must hold entry->unpackedSize bytes.
BOOL ExtractZipEntryFromBuffer(const void* buffer, LONG size, void* destination,
                               const ZipEntry* entry, LONG index);
