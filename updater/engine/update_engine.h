// The update engine: the worker, OS-image extraction and programming, the boot slot marker
// and the application data copy. Everything runs on the worker thread except CheckPackage.
#pragma once

#include <atomic>

#include "nand_layout.h"
#include "os_images.h"
#include "platform/windows.h"

class CCeUnzipDialog;

// Program-wide values shared by the screen and the worker.
extern std::atomic<HANDLE> workerThread;
extern std::atomic<int> lastProgress;
extern DWORD osImageChecksum;

constexpr DWORD kExtractChunk = 16384;
constexpr DWORD kFlashSectorBytes = 2048;

DWORD WINAPI UpdateWorker(LPVOID screen);
int UpdateOsImages(CCeUnzipDialog* screen);
// The images of the package's OS archive into their temporary files; 1 with the images found
// in `imageFlags`, 0 after the failure box.
int ExtractOsImages(CCeUnzipDialog* screen, DWORD* imageFlags);
int UpdateApplicationData(CCeUnzipDialog* screen);
void SetImageWeights(CCeUnzipDialog* screen, DWORD remaining);
void ReportProgress(CCeUnzipDialog* screen, int percentage, int onlyIfChanged);
// progressStart + (progressEnd - progressStart) x done / total; the phase start when total is 0.
int PhasePercentage(const CCeUnzipDialog* screen, ULONGLONG done, ULONGLONG total);

int ProgramOsImages(CCeUnzipDialog* screen, DWORD imageFlags);
int ProgramRegion(CCeUnzipDialog* screen, const FlashRegion& region);
int TestBlock(CCeUnzipDialog* screen, DWORD block, DWORD sectorsPerBlock, DWORD compareBytes);
int RefreshBootBlock(CCeUnzipDialog* screen);
int PatchBootCfg(CCeUnzipDialog* screen);

int ReadBootSlotMarker();
int WriteBootSlotMarker(CCeUnzipDialog* screen, const char* slotName, DWORD checksum);
