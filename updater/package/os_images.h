// The OS images a package may carry: entry name, ImageFlags bit, temporary file and the most
// bytes of the image that its flash area takes.
#pragma once

#include "platform/types.h"

// ImageFlags bits, one per OS image found in the archive.
constexpr DWORD IMAGE_NAND = 1;
constexpr DWORD IMAGE_MBOOT = 2;
constexpr DWORD IMAGE_NK = 4;
constexpr DWORD IMAGE_BOOTLOGO = 8;
constexpr DWORD IMAGE_EMERGENCY = 16;

struct OsImage {
  const WCHAR* entryName;  // upper case
  DWORD flag;
  const WCHAR* tempFile;
  DWORD areaBytes;  // programming takes at most this many bytes of the image
};

constexpr int OS_IMAGE_COUNT = 5;
extern const OsImage OS_IMAGES[OS_IMAGE_COUNT];

// The image an entry path names (letters a-z compared as A-Z, '/' the only separator), or
// null.
const OsImage* MatchImage(const WCHAR* path);
