// The listing checks of both archives and the test read of an entry's data.
#include <string>
#include <unordered_map>
#include <vector>

#include "nand_layout.h"
#include "os_images.h"
#include "package_checks.h"
#include "platform/text.h"
#include "shown_text.h"

namespace {

// Checks an archive's entries and stops at the first problem, which it words in `reason`; the int
// checks return 1 to accept and 0 to refuse. CheckArchive runs CheckOsEntries or CheckAppEntries
// over the central directory, and these mark in `extracted` the entries whose data will be used.
// Only marked entries then go through the overlap and local header checks. TestEntryData works on
// one entry at a time: it decompresses the data chunk by chunk and has the first chunk of an OS
// image pass CheckOsImageHead.
const WCHAR* OsEntryProblem(const ZipEntry& entry, DWORD* area) {
  const OsImage* image = MatchImage(entry.path);
  if (!image)
    return u"is not one of the image names FLASH DATA/NAND.NB0, MBOOT.NB0, NK.NB0, BOOTLOGO.BIN, "
           u"EMERGENCY.BIN";
  if (entry.unpackedSize == 0) return u"is empty: the updater cannot extract a zero-byte entry";
  // Setting `area` makes CheckOsEntries add both sizes to its message; for the other problems it
  // stays 0.
  if (entry.unpackedSize > image->areaBytes) {
    *area = image->areaBytes;
    return u"is larger than its flash area";
  }
  return nullptr;
}

const WCHAR* AppEntryProblem(const ZipEntry& entry, const WCHAR* target) {
  bool isDirectory = (entry.fileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (const WCHAR* problem = AppTargetProblem(target, isDirectory)) return problem;
  // A folder entry may have size zero, a file may not.
  if (!isDirectory && entry.unpackedSize == 0) return u"is empty: the updater cannot extract a zero-byte entry";
  return nullptr;
}

// The reader keeps a stored name in 260 bytes with its terminator.
constexpr DWORD kMaxStoredNameBytes = MAX_PATH - 1;

// The entry's name as stored: it must reach the updater whole (never cut at its buffer or at
// a zero byte). 1 with the cleaned path, or 0 with the reason.
int ReadName(PackageArchive which, ZipReader* reader, LONG i, LONG count, WCHAR path[MAX_PATH], WCHAR* reason) {
  const WCHAR* title = ArchiveTitle(which);
  DWORD bytes = 0;
  BOOL holdsNul = FALSE;
  DWORD result = GetEntryName(reader, i, path, &bytes, &holdsNul);
  if (result != ZIPRES_OK) {
    wsprintfW(reason, u"%s: entry %d of %d cannot be read (%#x): the central directory is damaged", title, i + 1,
              count, result);
    return 0;
  }
  // `bytes` is the length of the stored name, not of `path`: 259 bytes still pass, 260 are
  // refused.
  if (bytes > kMaxStoredNameBytes) {
    wsprintfW(reason, u"%s: entry %d of %d, \"%s...\": its name of %u bytes is longer than the %u bytes the updater "
                      u"reads (it is refused, never cut)",
              title, i + 1, count, ShownText(path).text, bytes, kMaxStoredNameBytes);
    return 0;
  }
  if (holdsNul) {
    wsprintfW(reason, u"%s: entry %d of %d, \"%s\": its name holds a zero byte (it is refused, never cut)", title,
              i + 1, count, ShownText(path).text);
    return 0;
  }
  return 1;
}

// Words the refusal of an entry whose details cannot be read, and returns 0 so that callers can
// return its result directly. The name is quoted only if ExplainEntry supplies one; otherwise the
// entry's number has to identify it.
int Unreadable(PackageArchive which, ZipReader* reader, LONG i, LONG count, DWORD result, WCHAR* reason) {
  WCHAR name[MAX_PATH], why[MAX_PATH];
  ExplainEntry(reader, i, name, MAX_PATH, why, MAX_PATH);
  if (name[0])
    wsprintfW(reason, u"%s: entry \"%s\" (%d of %d) cannot be read (%#x): %s", ArchiveTitle(which), name, i + 1,
              count, result, why);
  else
    wsprintfW(reason, u"%s: entry %d of %d cannot be read (%#x): %s", ArchiveTitle(which), i + 1, count, result, why);
  return 0;
}

int CheckOsEntries(ZipReader* reader, LONG count, std::vector<BYTE>& extracted, WCHAR* reason) {
  const WCHAR* title = ArchiveTitle(PackageArchive::Os);
  // For each known image, the index of the entry that claimed it, or -1. It catches two
  // differently spelled paths that MatchImage maps to one image. An image that no entry claims is
  // not refused here.
  LONG imageEntry[OS_IMAGE_COUNT];
  for (LONG& e : imageEntry) e = -1;
  for (LONG i = 0; i < count; ++i) {
    WCHAR path[MAX_PATH];
    if (!ReadName(PackageArchive::Os, reader, i, count, path, reason)) return 0;
    ZipEntry entry;
    DWORD result = GetEntry(reader, i, &entry);
    if (result != ZIPRES_OK) return Unreadable(PackageArchive::Os, reader, i, count, result, reason);
    DWORD area = 0;
    if (const WCHAR* problem = OsEntryProblem(entry, &area)) {
      if (area)
        wsprintfW(reason, u"%s: entry \"%s\" %s: %u bytes, the area takes %u", title, ShownText(entry.path).text,
                  problem, entry.unpackedSize, area);
      else
        wsprintfW(reason, u"%s: entry \"%s\" %s", title, ShownText(entry.path).text, problem);
      return 0;
    }
    // Cannot be null here, because OsEntryProblem has already refused paths without an image. The
    // subtraction below needs MatchImage to return a pointer into OS_IMAGES.
    const OsImage* image = MatchImage(entry.path);
    LONG& first = imageEntry[image - OS_IMAGES];
    if (first >= 0) {
      ZipEntry earlier;
      GetEntry(reader, first, &earlier);
      wsprintfW(reason, u"%s: entries \"%s\" and \"%s\" are both the image %s: one would silently replace the other",
                title, ShownText(earlier.path).text, ShownText(entry.path).text, image->entryName);
      return 0;
    }
    first = i;
    extracted[static_cast<size_t>(i)] = 1;
  }
  return 1;
}

// Files and folders below \NAND Flash that are the updater's own.
const WCHAR* const kUpdaterFiles[] = {u"nand.nb0", u"mboot.nb0", u"nk.nb0", u"bootlogo.nb0", u"emergency.nb0",
                                      u"kr/app_upgrade.dat"};
constexpr const WCHAR* kUpdaterFolder = u"kr";

bool IsSeparator(WCHAR c) { return c == u'\\' || c == u'/'; }

// The target as the device's file system names it: letters folded (names there ignore
// case), '/' between components, empty and "." components dropped.
std::u16string TargetKey(const WCHAR* target) {
  // For example, "KR//.\App_Upgrade.dat" becomes "kr/app_upgrade.dat". A ".." component is kept
  // like an ordinary name, so the key is no protection against it; AppTargetProblem refuses such
  // targets.
  std::u16string key, component;
  auto flush = [&] {
    if (!component.empty() && component != u".") {
      if (!key.empty()) key += u'/';
      key += component;
    }
    component.clear();
  };
  for (const WCHAR* p = target; *p; ++p) {
    if (IsSeparator(*p))
      flush();
    else
      component += towlower16(*p);
  }
  // The last component has no separator after it, so the loop has not added it yet.
  flush();
  return key;
}

// True for "a/.", "a/./" and ".", but false for "a." and "a/..", where the final dot belongs to a
// longer component.
bool LastComponentIsDot(const WCHAR* target) {
  size_t length = wcslen(target);
  while (length > 0 && IsSeparator(target[length - 1])) --length;
  return length >= 1 && target[length - 1] == u'.' && (length == 1 || IsSeparator(target[length - 2]));
}

// Matches whole components only: the prefix "nk.nb0" matches the keys "nk.nb0" and "nk.nb0/x" but
// not "nk.nb0x". The prefix must be written as TargetKey writes keys, in lower case with '/'
// between components, or it never matches.
bool StartsWithComponent(const std::u16string& key, const WCHAR* prefix) {
  size_t n = wcslen(prefix);
  return key.compare(0, n, prefix) == 0 && (key.size() == n || key[n] == u'/');
}

// A path below one of the updater's files is refused as well, since it would need a folder where
// that file belongs. The KR folder itself and other files in it are allowed; only a file named KR
// is refused.
const WCHAR* ReservedProblem(const std::u16string& key, bool isDirectory) {
  for (const WCHAR* file : kUpdaterFiles)
    if (StartsWithComponent(key, file))
      return u"names one of the updater's own files (NAND.NB0, MBOOT.NB0, NK.NB0, BOOTLOGO.NB0, EMERGENCY.NB0, "
             u"KR\\app_upgrade.dat)";
  if (!isDirectory && key == kUpdaterFolder) return u"is a file where the updater keeps its KR folder";
  return nullptr;
}

// What the application entries make below \NAND Flash, to find two that name one thing.
struct TargetMap {
  // `entry` is the first entry that made the name, either directly or as a parent folder of its
  // own path.
  struct Made {
    LONG entry;
    bool folder;
  };
  std::unordered_map<std::u16string, Made> made;

  // The entry that already stands in the way of `key`, or -1.
  LONG Add(const std::u16string& key, bool folder, LONG entry) {
    // Every parent of the key is recorded as a folder, even without an entry of its own:
    // "a/b/c.txt" records "a" and "a/b". emplace leaves an existing record alone, so a parent
    // already recorded as a file is found here and reported as the conflict.
    for (size_t at = key.find(u'/'); at != std::u16string::npos; at = key.find(u'/', at + 1)) {
      auto parent = made.emplace(key.substr(0, at), Made{entry, true});
      if (!parent.first->second.folder) return parent.first->second.entry;
    }
    auto self = made.emplace(key, Made{entry, folder});
    if (self.second) return -1;
    // Naming a folder twice is harmless; any other repeat is a conflict. If entry 3 is "a/b.txt"
    // and entry 5 is a file "a", the second call finds the folder "a" and returns 3.
    return self.first->second.folder && folder ? -1 : self.first->second.entry;
  }
};

int CheckAppEntries(ZipReader* reader, LONG count, std::vector<BYTE>& extracted, WCHAR* reason) {
  const WCHAR* title = ArchiveTitle(PackageArchive::App);
  TargetMap targets;
  LONG copied = 0;
  for (LONG i = 0; i < count; ++i) {
    WCHAR path[MAX_PATH];
    if (!ReadName(PackageArchive::App, reader, i, count, path, reason)) return 0;
    // Entries the updater never copies are never read either.
    if (!AppEntryTarget(path)) continue;
    ZipEntry entry;
    DWORD result = GetEntry(reader, i, &entry);
    if (result != ZIPRES_OK) return Unreadable(PackageArchive::App, reader, i, count, result, reason);
    const WCHAR* target = AppEntryTarget(entry.path);
    bool folder = (entry.fileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const WCHAR* problem = AppEntryProblem(entry, target);
    std::u16string key = TargetKey(target);
    // TargetKey drops the final ".", so without this test a file "x/." would be taken for "x".
    if (!problem && !folder && LastComponentIsDot(target)) problem = u"ends in a \".\" component: it names a folder";
    if (!problem) problem = ReservedProblem(key, folder);
    if (problem) {
      wsprintfW(reason, u"%s: entry \"%s\" %s", title, ShownText(entry.path).text, problem);
      return 0;
    }
    // Skipped before the count, so an archive holding nothing but this folder is still refused
    // below as having nothing to copy.
    if (key.empty()) continue;  // "Application Data/" itself
    LONG other = targets.Add(key, folder, i);
    if (other >= 0) {
      // The map keeps only indexes, so the earlier name is read again for the message. That entry
      // may merely have a path running through the disputed folder.
      WCHAR otherPath[MAX_PATH];
      DWORD bytes;
      BOOL nul;
      GetEntryName(reader, other, otherPath, &bytes, &nul);
      wsprintfW(reason,
                u"%s: entries \"%s\" and \"%s\" name the same place on the device (its names ignore letter case): "
                u"one would replace the other or fail after the flash was programmed",
                title, ShownText(otherPath).text, ShownText(entry.path).text);
      return 0;
    }
    ++copied;
    // Folders count as something to copy, but they have no data for the later overlap and header
    // checks.
    if (!folder) extracted[static_cast<size_t>(i)] = 1;
  }
  if (copied == 0) {
    wsprintfW(reason, u"%s: nothing to copy: no entry lies below \"Application Data/\" (in exactly these letters)",
              title);
    return 0;
  }
  return 1;
}

}  // namespace

// Compares the names as the device would see them: "A\b" and "a/./B" are the same.
int SameDeviceName(const WCHAR* a, const WCHAR* b) { return TargetKey(a) == TargetKey(b); }

int CheckArchive(PackageArchive which, ZipReader* reader, WCHAR* reason) {
  const WCHAR* title = ArchiveTitle(which);
  if (!reader) {
    wsprintfW(reason, u"%s: not a readable ZIP archive", title);
    return 0;
  }
  ZipEntry entry;
  // Index -1 asks about the archive as a whole; `entryIndex` then holds the number of entries.
  GetEntry(reader, -1, &entry);
  LONG count = entry.entryIndex;
  // An application archive without entries is refused by CheckAppEntries instead, where `copied`
  // stays 0.
  if (which == PackageArchive::Os && count <= 0) {
    wsprintfW(reason, u"%s: no entries", title);
    return 0;
  }
  // The entries the updater extracts: only their data must stand apart and be named alike
  // in both headers.
  std::vector<BYTE> extracted(static_cast<size_t>(count), 0);
  if (!(which == PackageArchive::Os ? CheckOsEntries(reader, count, extracted, reason)
                                    : CheckAppEntries(reader, count, extracted, reason)))
    return 0;
  // On failure `second` tells the two cases apart: still negative, the local header of `first`
  // could not be read; otherwise the two entries overlap.
  LONG first = -1, second = -1;
  if (FindOverlappingEntries(reader, &first, &second, extracted.data()) != ZIPRES_OK) {
    ZipEntry a, b;
    GetEntry(reader, first, &a);
    if (second < 0) {
      wsprintfW(reason, u"%s: entry \"%s\": its local header cannot be read", title, ShownText(a.path).text);
    } else {
      GetEntry(reader, second, &b);
      wsprintfW(reason, u"%s: entries \"%s\" and \"%s\" overlap: their data share bytes of the archive", title,
                ShownText(a.path).text, ShownText(b.path).text);
    }
    return 0;
  }
  for (LONG i = 0; i < count; ++i) {
    if (!extracted[static_cast<size_t>(i)] || LocalNameAgrees(reader, i)) continue;
    GetEntry(reader, i, &entry);
    wsprintfW(reason, u"%s: entry \"%s\": its local header names it differently from the central directory", title,
              ShownText(entry.path).text);
    return 0;
  }
  return 1;
}

// Checks only the NK image; other entries pass at once. `bytes` is how much of the image `head`
// holds, which may be less than the whole, so the pointer is range-checked against the unpacked
// size instead.
int CheckOsImageHead(const ZipEntry& entry, const BYTE* head, DWORD bytes, WCHAR* reason) {
  const OsImage* image = MatchImage(entry.path);
  if (!image || image->flag != IMAGE_NK) return 1;
  if (bytes < kNkTocPointerOffset + 4) {
    wsprintfW(reason, u"OS archive: entry \"%s\" of %u bytes is too short to hold its table-of-contents pointer",
              ShownText(entry.path).text, entry.unpackedSize);
    return 0;
  }
  // The pointer is stored low byte first. The top byte is widened before its shift because, as an
  // int, 0x80 or more shifted by 24 would reach the sign bit.
  DWORD toc = head[kNkTocPointerOffset] | head[kNkTocPointerOffset + 1] << 8 | head[kNkTocPointerOffset + 2] << 16 |
              static_cast<DWORD>(head[kNkTocPointerOffset + 3]) << 24;
  // The sum is made in 64 bits: with a pointer near 0xFFFFFFFF a 32-bit sum would wrap to a small
  // number and pass.
  if (ULONGLONG{toc} + kRomHeaderPhysFirst + 4 > entry.unpackedSize) {
    wsprintfW(reason, u"OS archive: entry \"%s\": its table of contents at offset %u lies outside the image of %u bytes",
              ShownText(entry.path).text, toc, entry.unpackedSize);
    return 0;
  }
  return 1;
}

void ExplainExtractFailure(PackageArchive which, ZipReader* reader, const ZipEntry& entry, DWORD result,
                           WCHAR* reason) {
  // Encryption is also asked for separately, so an encrypted entry is reported as such whatever
  // code the extraction ended with.
  if (result == ZIPRES_BAD_PASSWORD || IsEntryEncrypted(reader, entry.entryIndex))
    wsprintfW(reason, u"%s: entry \"%s\" is encrypted with a password the updater does not have",
              ArchiveTitle(which), ShownText(entry.path).text);
  else
    wsprintfW(reason, u"%s: corrupted entry \"%s\": its data do not decompress to its size with its CRC-32",
              ArchiveTitle(which), ShownText(entry.path).text);
}

// Decompresses the whole entry just to see whether it succeeds; each round overwrites `chunk`,
// which must have room for ZIP_TRANSFER_CHUNK bytes. Folders have no data and pass.
int TestEntryData(PackageArchive which, ZipReader* reader, const ZipEntry& entry, BYTE* chunk, WCHAR* reason) {
  if (entry.fileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 1;
  DWORD result;
  bool first = true;
  do {
    result = ExtractToMemory(reader, entry.entryIndex, chunk, ZIP_TRANSFER_CHUNK);
    // ZIPRES_OK in the first round means the whole entry fitted, so `unpackedSize` bytes are
    // valid; ZIPRES_MORE_DATA means the chunk is full. If extraction has already failed, the head
    // is not examined and the failure is explained below.
    if (first && which == PackageArchive::Os && (result == ZIPRES_OK || result == ZIPRES_MORE_DATA) &&
        !CheckOsImageHead(entry, chunk, result == ZIPRES_OK ? entry.unpackedSize : ZIP_TRANSFER_CHUNK, reason))
      return 0;
    first = false;
  } while (result == ZIPRES_MORE_DATA);
  if (result == ZIPRES_OK) return 1;
  ExplainExtractFailure(which, reader, entry, result, reason);
  return 0;
}
