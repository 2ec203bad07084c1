// The storage manager: stores and their partitions. "DSK1:" is the SD card (present while
// fs/SD Card exists), "DSK2:" the flash store (present while fs/NAND Flash exists).
#pragma once

#include "platform/files.h"
#include "platform/types.h"

constexpr DWORD DEVICENAMESIZE = 8;
constexpr DWORD PARTITIONNAMESIZE = 32;
constexpr DWORD FILESYSNAMESIZE = 32;
constexpr DWORD VOLUMENAMESIZE = 64;

// 296 bytes, as the device lays it out (natural alignment).
struct PARTINFO {
  DWORD cbSize;
  WCHAR szPartitionName[PARTITIONNAMESIZE];
  WCHAR szFileSys[FILESYSNAMESIZE];
  WCHAR szVolumeName[VOLUMENAMESIZE];
  ULONGLONG snNumSectors;
  FILETIME ftCreated;
  FILETIME ftLastModified;
  DWORD dwAttributes;
  BYTE bPartType;
};
using PPARTINFO = PARTINFO*;
static_assert(sizeof(PARTINFO) == 296, "PARTINFO is 296 bytes on the device");

// OpenStore is CreateFileW on "\StoreMgr\" + the device name.
HANDLE OpenStore(const WCHAR* deviceName);
// The first partition of the store; INVALID_HANDLE_VALUE when the store is gone or has none.
// Close the search with FindClose.
HANDLE FindFirstPartition(HANDLE store, PPARTINFO info);
BOOL FindNextPartition(HANDLE search, PPARTINFO info);
