// The update engine: the worker, OS-image extraction and programming, the boot slot marker
// and the application data copy. Everything runs on the worker thread except CheckPackage.
#pragma once

#include <atomic>

#include "nand_layout.h"
#include "os_images.h"
#include "platform/windows.h"

class CCeUnzipDialog;
struct PackageSection;
struct PackageSections;

// Program-wide values shared by the screen and the worker.
extern std::atomic<HANDLE> workerThread;
extern std::atomic<int> lastProgress;
extern DWORD osImageChecksum;

constexpr DWORD kExtractChunk = 16384;
// Deleted at the end of every update run.
constexpr const WCHAR* kSosFile = u"\\SD Card\\SOS.dat";
constexpr DWORD kFlashSectorBytes = 2048;

DWORD WINAPI UpdateWorker(LPVOID screen);
// The worker reads each archive section of the package once (into `sections`); the checks
// and the extraction both use those bytes.
int UpdateOsImages(CCeUnzipDialog* screen, PackageSections* sections);
// The images of the package's OS archive into their temporary files; 1 with the images found
// in `imageFlags`, 0 after the failure box. The section is read into `os` when it is empty.
int ExtractOsImages(CCeUnzipDialog* screen, PackageSection* os, DWORD* imageFlags);
int ExtractOsImages(CCeUnzipDialog* screen, DWORD* imageFlags);
// The application copy from `app` when it holds the checked section, else from the package
// as read now (\SD Card, then \SDMMC Card) and checked first.
int UpdateApplicationData(CCeUnzipDialog* screen, PackageSection* app);
int UpdateApplicationData(CCeUnzipDialog* screen);
// Deletes the five temporary images whatever their attributes; `logFailures` logs each one
// that does not go ("DeleteFile Failed : ...").
void DeleteTempFiles(int logFailures);
void SetImageWeights(CCeUnzipDialog* screen, DWORD remaining);
void ReportProgress(CCeUnzipDialog* screen, int percentage, int onlyIfChanged);
// progressStart + (progressEnd - progressStart) x done / total; the phase start when total is 0.
int PhasePercentage(const CCeUnzipDialog* screen, ULONGLONG done, ULONGLONG total);

int ProgramOsImages(CCeUnzipDialog* screen, DWORD imageFlags);
int ProgramRegion(CCeUnzipDialog* screen, const FlashRegion& region);
int TestBlock(CCeUnzipDialog* screen, DWORD block, DWORD sectorsPerBlock, DWORD compareBytes);
int RefreshBootBlock(CCeUnzipDialog* screen);
int PatchBootCfg(CCeUnzipDialog* screen);
// The NK image's start address; "Offset:%x" logged once per region (by PatchBootCfg).
int ReadNkStart(DWORD* start, int logOffset);
int BootCfgPatched();

// A region programmed in this run and the number of sectors it received.
struct ProgrammedRegion {
  const FlashRegion* region;
  DWORD sectors;
};
const FlashRegion& ChooseNkSlot();
int VerifyProgrammed(CCeUnzipDialog* screen, const ProgrammedRegion* regions, int count, int bootCfg);

// Read-back (region_check.cpp).
DWORD RegionSectorCount(const CCeUnzipDialog* screen, const FlashRegion& region);
// 1 when the region's flash is exactly what programming its image would leave there (along
// the block-skip rule), with the image sectors it holds in `sectors`.
int RegionUnchanged(CCeUnzipDialog* screen, const FlashRegion& region, DWORD* sectors);
// 1 when the region's first `sectors` image sectors, read with the block-skip rule, are the image.
int VerifyRegion(CCeUnzipDialog* screen, const FlashRegion& region, DWORD sectors);
// 1 when block 0's first `sectors` sectors hold `block` with erased SectorInfo.
int BootBlockUnchanged(const BYTE* block, DWORD sectors, DWORD sectorSize);
int BootSectorsErased(DWORD first, DWORD sectors, DWORD sectorSize);
// Sector 0 of block 0 when it cannot be read: NAND.NB0's first sector, or an erased one.
void RebuildBootSector(BYTE* sector, DWORD sectorSize);

int ReadBootSlotMarker();
int WriteBootSlotMarker(CCeUnzipDialog* screen, const char* slotName, DWORD checksum);
