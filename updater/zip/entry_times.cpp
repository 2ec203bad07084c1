/*
 * Fills an entry's three times from two sources. The DOS date and time set all of them first,
 * converted from local time to UTC; the "UT" block of the extra field, which counts seconds from
 * 1970, then replaces just the times it carries.
 */
#include "entry_times.h"

#include "platform/core.h"

namespace {

constexpr WORD kDosBaseYear = 1980;
constexpr BYTE kExtendedTimestampId[2] = {'U', 'T'};
constexpr DWORD kBlockHeaderSize = 4;  // 2-byte ID, 2-byte data size
constexpr DWORD kFlagsOffset = 4;
constexpr DWORD kFirstTimeOffset = 5;
constexpr DWORD kTimeSize = 4;
constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kUnixEpochTicks = 0x019DB1DED53E8000;  // 1970-01-01 as a FILETIME

// The times a "UT" block may carry, in stored order.
struct StampedTime {
  BYTE flag;
  FILETIME ZipEntry::*field;
};
// The order matters: ApplyBlock walks this table to find where each stored time lies.
constexpr StampedTime kStampedTimes[] = {
    {0x01, &ZipEntry::lastWriteTime},
    {0x02, &ZipEntry::lastAccessTime},
    {0x04, &ZipEntry::creationTime},
};

FILETIME FromUnixSeconds(int32_t seconds) {
  // The product is 64 bits wide, so no 32-bit input overflows it; negative seconds give times
  // before 1970, and zero gives kUnixEpochTicks itself.
  uint64_t ticks = static_cast<uint64_t>(seconds * kTicksPerSecond + kUnixEpochTicks);
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

int32_t ReadInt32(const BYTE* p) {
  // The top byte is widened to DWORD first, because shifting a value of 0x80 or more by 24 would
  // not fit in an int.
  return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24));
}

DWORD ReadWord(const BYTE* p) { return p[0] | (p[1] << 8); }

void ApplyBlock(const BYTE* extra, DWORD size, DWORD block, ZipEntry* entry) {
  BYTE flags = extra[block + kFlagsOffset];
  // Absent times take no space: with flags 0x05 the write time is at block offset 5 and the
  // creation time at 9.
  DWORD at = block + kFirstTimeOffset;
  for (const StampedTime& t : kStampedTimes) {
    if (!(flags & t.flag)) continue;
    if (at + kTimeSize <= size) entry->*t.field = FromUnixSeconds(ReadInt32(extra + at));
    at += kTimeSize;
  }
}

}  // namespace

void SetDosTimes(DWORD dosDateTime, ZipEntry* entry) {
  DWORD time = dosDateTime & 0xFFFF;
  DWORD date = dosDateTime >> 16;
  SYSTEMTIME local = {};
  // For example, date 0x5A21 is 45 years after 1980, month 1, day 1: 2025-01-01. Time 0x644F is
  // 12:34:30, its low five bits (15) counting two-second units.
  local.wYear = static_cast<WORD>((date >> 9) + kDosBaseYear);
  local.wMonth = static_cast<WORD>((date >> 5) & 15);
  local.wDay = static_cast<WORD>(date & 31);
  local.wHour = static_cast<WORD>(time >> 11);
  local.wMinute = static_cast<WORD>((time >> 5) & 63);
  local.wSecond = static_cast<WORD>((time & 31) * 2);
  FILETIME localTime, utc = {};
  if (!SystemTimeToFileTime(&local, &localTime) || !LocalFileTimeToFileTime(&localTime, &utc))
    utc = FILETIME{};
  // A zero time means none: extraction to a file passes null for it to SetFileTime.
  entry->lastAccessTime = entry->creationTime = entry->lastWriteTime = utc;
}

void ApplyExtendedTimestamp(const BYTE* extra, DWORD size, ZipEntry* entry) {
  if (!extra || size <= kBlockHeaderSize) return;
  // A block is looked at only while its header and at least one more byte lie inside.
  for (DWORD block = 0; block + kBlockHeaderSize < size;
       block += kBlockHeaderSize + ReadWord(extra + block + 2)) {
    if (extra[block] == kExtendedTimestampId[0] && extra[block + 1] == kExtendedTimestampId[1]) {
      ApplyBlock(extra, size, block, entry);
      return;
    }
  }
}
