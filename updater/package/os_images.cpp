/*
 * Ties each OS image's archive entry to its flag, temporary file and byte limit, and finds the row
 * for an entry path; most limits are computed from the flash regions at compile time, so a layout
 * change carries through to them.
 */
#include "os_images.h"

#include "nand_layout.h"
#include "package_checks.h"
#include "platform/text.h"

namespace {

// The chip's geometry as the driver reports it.
constexpr DWORD kSectorBytes = 2048;
constexpr DWORD kSectorsPerBlock = 64;
constexpr DWORD kNameChars = 1024;

// What ProgramRegion takes from an image file.
constexpr DWORD AreaBytes(const FlashRegion& region) {
  // The region's count is in sectors, so it is scaled to bytes: 64 sectors, one block, give
  // 131072.
  return RegionSectorsWritten(region, kSectorBytes, kSectorsPerBlock) * kSectorBytes;
}

// NAND.NB0 refreshes block 0 from 512 bytes at its offset 4096: any size a section holds.
constexpr DWORD kNandImageBytes = static_cast<DWORD>(PACKAGE_MAX_ARCHIVE_SIZE);

}  // namespace

const OsImage OS_IMAGES[OS_IMAGE_COUNT] = {
    {u"FLASH DATA/NAND.NB0", IMAGE_NAND, u"\\NAND FLASH\\NAND.NB0", kNandImageBytes},
    {u"FLASH DATA/MBOOT.NB0", IMAGE_MBOOT, u"\\NAND FLASH\\MBOOT.NB0", AreaBytes(kMbootRegion)},
    {u"FLASH DATA/NK.NB0", IMAGE_NK, u"\\NAND FLASH\\NK.NB0", AreaBytes(kNkFirstRegion)},
    {u"FLASH DATA/BOOTLOGO.BIN", IMAGE_BOOTLOGO, u"\\NAND FLASH\\BOOTLOGO.NB0", AreaBytes(kBootlogoRegion)},
    {u"FLASH DATA/EMERGENCY.BIN", IMAGE_EMERGENCY, u"\\NAND FLASH\\EMERGENCY.NB0", AreaBytes(kEmergencyRegion)},
};
static_assert(AreaBytes(kNkFirstRegion) == AreaBytes(kNkSecondRegion), "both NK slots take the same image");

const OsImage* MatchImage(const WCHAR* path) {
  WCHAR name[kNameChars] = {};
  // The last slot stays zero, so a longer path is cut at 1023 characters and still terminated; a
  // name that long equals no table entry.
  for (size_t i = 0; i < kNameChars - 1 && path[i]; ++i) {
    WCHAR c = path[i];
    name[i] = (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - u'a' + u'A') : c;
  }
  for (const OsImage& image : OS_IMAGES)
    if (wcscmp(name, image.entryName) == 0) return &image;
  return nullptr;
}
