// The update screen's eleven message texts and their loading (CCeUnzipDialog::LoadTexts):
// from the text resource file, with the built-in defaults for what it does not give.
#pragma once

#include "platform/types.h"
#include "text_defaults.h"

// Index of each text in the table.
enum UnzipDialogTextIndex {
  TEXT_NOTICE = 0,               // MESSAGEBOX/Notice
  TEXT_ERROR,                    // MESSAGEBOX/Error
  TEXT_PROGRESS,                 // UPGRADER/Progress
  TEXT_DEVICE_CHECKING,          // UPGRADER/DeviceChecking
  TEXT_DEVICE_INIT,              // UPGRADER/DeviceInit (one %d: seconds waited)
  TEXT_DEVICE_INIT_FAIL,         // UPGRADER/DeviceInitFail
  TEXT_SDCARD_CHECKING,          // UPGRADER/SDCardChecking (one %d: seconds waited)
  TEXT_SDCARD_DETECT_FAIL,       // UPGRADER/SDCardDetectFail
  TEXT_UPGRADE_FILE_NOT_EXIST,   // UPGRADER/UpgradeFileNotExist
  TEXT_UPGRADE_FAIL,             // UPGRADER/UpgradeFail
  TEXT_UPGRADE_FAIL_RETRY,       // UPGRADER/UpgradeFailRetry
};

// Each text buffer: 128 bytes, 64 UTF-16 units with the terminator.
constexpr int TEXT_BUFFER_CHARS = 64;

extern const WCHAR TEXT_RESOURCE_PATH[];

struct TextKey {
  const char* section;
  const char* key;
};
extern const TextKey UNZIP_DIALOG_TEXT_KEYS[TEXT_COUNT];

// The `texts` field of the update screen: eleven buffers allocated with new, owned (and
// freed) by this table, so the screen that holds it frees them with itself.
struct UnzipDialogTexts {
  WCHAR* texts[TEXT_COUNT] = {};

  UnzipDialogTexts() = default;
  ~UnzipDialogTexts() { Free(); }
  UnzipDialogTexts(const UnzipDialogTexts&) = delete;
  UnzipDialogTexts& operator=(const UnzipDialogTexts&) = delete;

  const WCHAR* operator[](int index) const { return texts[index]; }
  void Free();
};

// Fills every entry of `texts` (freeing what it held): the file's value, or the first
// default column for a key it does not give; the second column when it cannot be opened.
void LoadTexts(UnzipDialogTexts& texts, const WCHAR* path = TEXT_RESOURCE_PATH);
