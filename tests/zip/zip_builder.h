// Builds small archives byte by byte, for the cases no tool writes: broken headers, unknown
// methods, wrong CRCs, the traditional encryption with the empty password, and ZIP64 fields
// that lie.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace zip_test {

struct BuiltEntry {
  std::string name;
  std::string data;
  WORD method = 0;               // 8: data is deflated here; any other value: stored as given
  bool encrypted = false;        // traditional encryption, empty password
  bool wrongCheckByte = false;   // encryption header whose check byte does not match
  bool dataDescriptor = false;   // flag bit 3 (the check byte is then the time's high byte)
  std::string localExtra;
  DWORD dosDateTime = 0x52CF6DEF;  // 2021-06-15 13:47:30
  WORD versionMadeBy = 0x031E;     // Unix
  DWORD externalAttributes = 0x81A40000u;
  std::optional<DWORD> crc;        // written instead of the data's CRC-32
  // ZIP64 as forced by some writers: the central record's sizes and offset are 0xFFFFFFFF,
  // the real values in its ZIP64 field (ID 1); a data descriptor then has 8-byte sizes, and
  // the archive ends with the ZIP64 end record and its locator.
  bool zip64 = false;
  int zip64Values = 3;                     // how many of the three values the field holds (-1: no field)
  std::optional<uint64_t> zip64Unpacked;   // written instead of the real values
  std::optional<uint64_t> zip64Packed;
  std::optional<uint64_t> zip64Offset;
  std::optional<DWORD> centralOffset;      // the record's 32-bit offset instead of the mark
  std::string centralExtra;                // after the ZIP64 field
};

std::vector<BYTE> BuildArchive(const std::vector<BuiltEntry>& entries);

// Local header field offsets, for patching a built archive.
constexpr size_t kLocalSignature = 0;
constexpr size_t kLocalMethod = 8;
constexpr size_t kLocalExtraLength = 28;
constexpr size_t kEndRecordSize = 22;

void PutWord(std::vector<BYTE>& bytes, size_t at, WORD value);
void PutLong(std::vector<BYTE>& bytes, size_t at, DWORD value);

}  // namespace zip_test
