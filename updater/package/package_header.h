// The firmware package: a 78-byte header, then the OS-image archive and the application
// archive at the offsets it gives.
#pragma once

#include <cstring>

#include "platform/windows.h"

constexpr char kPackageSignature[] = "KX MT50 FWDATA";
constexpr const WCHAR* kPackagePath = u"\\SD Card\\KXMT50FWDATA.FWD";
constexpr const WCHAR* kPackagePathSdmmc = u"\\SDMMC Card\\KXMT50FWDATA.FWD";
// An archive counts as present when it is larger than an empty ZIP (its end record alone).
constexpr ULONGLONG kEmptyArchiveSize = 22;
constexpr DWORD kNewHeaderOsOffset = 128;

#pragma pack(push, 1)
struct PackageHeader {
  char signature[24];
  BYTE reserved[2];
  ULONGLONG osOffset;
  ULONGLONG osSize;
  ULONGLONG appOffset;
  ULONGLONG appSize;
  char osVersion[20];

  // A new header: the signature padded with zeros, 0 and 9 in bytes 24 and 25, the OS
  // archive at offset 128, everything else zero (the version is left as it is).
  void InitNew() {
    std::memset(signature, 0, sizeof signature);
    std::memcpy(signature, kPackageSignature, sizeof kPackageSignature - 1);
    reserved[0] = 0;
    reserved[1] = 9;
    osOffset = kNewHeaderOsOffset;
    osSize = appOffset = appSize = 0;
  }
};
#pragma pack(pop)
static_assert(sizeof(PackageHeader) == 78, "the package header is 78 bytes");

// UpdateFlags bits.
constexpr DWORD UPDATE_OS = 1;
constexpr DWORD UPDATE_APP = 2;
