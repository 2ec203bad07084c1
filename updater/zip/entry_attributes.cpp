#include "entry_attributes.h"

#include "platform/files.h"

namespace {

// Hosts whose external attributes hold DOS bits in the low byte.
constexpr DWORD kDosHosts[] = {0, 7, 11, 14};
constexpr DWORD kDosBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                           FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                           FILE_ATTRIBUTE_ARCHIVE;
// Unix mode bits, in the high 16 bits of the external attributes.
constexpr DWORD kUnixDirectory = 0x40000000u;
constexpr DWORD kUnixOwnerWrite = 0x00800000u;

bool IsDosHost(DWORD host) {
  for (DWORD dos : kDosHosts)
    if (host == dos) return true;
  return false;
}

}  // namespace

DWORD AttributesFromHost(DWORD versionMadeBy, DWORD externalAttributes) {
  DWORD host = (versionMadeBy >> 8) & 0xFF;
  if (IsDosHost(host)) return externalAttributes & kDosBits;
  DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
  if (externalAttributes & kUnixDirectory) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (!(externalAttributes & kUnixOwnerWrite)) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes;
}
