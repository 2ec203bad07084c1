#include "unzip_dialog_texts.h"

#include "format_conversions.h"
#include "platform/core.h"
#include "platform/text.h"
#include "text_res.h"

const WCHAR TEXT_RESOURCE_PATH[] = u"\\Nand Flash\\KR\\textres_kor.txt";

const TextKey UNZIP_DIALOG_TEXT_KEYS[TEXT_COUNT] = {
    {"MESSAGEBOX", "Notice"},
    {"MESSAGEBOX", "Error"},
    {"UPGRADER", "Progress"},
    {"UPGRADER", "DeviceChecking"},
    {"UPGRADER", "DeviceInit"},
    {"UPGRADER", "DeviceInitFail"},
    {"UPGRADER", "SDCardChecking"},
    {"UPGRADER", "SDCardDetectFail"},
    {"UPGRADER", "UpgradeFileNotExist"},
    {"UPGRADER", "UpgradeFail"},
    {"UPGRADER", "UpgradeFailRetry"},
};

namespace {

WCHAR* NewTextBuffer() { return new WCHAR[TEXT_BUFFER_CHARS](); }

void CopyDefault(WCHAR* buffer, const WCHAR* text) {
  wcsncpy(buffer, text, TEXT_BUFFER_CHARS - 1);
  buffer[TEXT_BUFFER_CHARS - 1] = 0;
}

// A text that stands where a format stands (the counters' "%d") is taken from the file when
// its conversions read no more than the integer arguments its built-in text is given (none,
// "%d" or "%02d" for a counter): anything else would read arguments that are not there.
bool FitsAsFormat(int index, const WCHAR* text) {
  const WCHAR* builtIn = TEXT_DEFAULTS_FILE_READ[index];
  if (!HasConversions(builtIn)) return true;
  int conversions = IntegerConversionCount(text);
  return conversions >= 0 && conversions <= IntegerConversionCount(builtIn);
}

}  // namespace

void UnzipDialogTexts::Free() {
  for (WCHAR*& text : texts) {
    delete[] text;
    text = nullptr;
  }
}

void LoadTexts(UnzipDialogTexts& texts, const WCHAR* path) {
  texts.Free();
  CCeTextRes* textRes = new CCeTextRes;
  if (textRes->Load(path)) {
    for (int i = 0; i < TEXT_COUNT; ++i) {
      WCHAR* buffer = NewTextBuffer();
      textRes->GetString(UNZIP_DIALOG_TEXT_KEYS[i].section, UNZIP_DIALOG_TEXT_KEYS[i].key, buffer);
      if (buffer[0] == 0) {
        CopyDefault(buffer, TEXT_DEFAULTS_FILE_READ[i]);
      } else if (!FitsAsFormat(i, buffer)) {
        NKDbgPrintfW(u"textres: %S/%S = \"%s\" reads arguments its built-in text is not given; the "
                     u"built-in text is used\r\n",
                     UNZIP_DIALOG_TEXT_KEYS[i].section, UNZIP_DIALOG_TEXT_KEYS[i].key, buffer);
        CopyDefault(buffer, TEXT_DEFAULTS_FILE_READ[i]);
      }
      texts.texts[i] = buffer;
    }
    textRes->Unload();
  } else {
    for (int i = 0; i < TEXT_COUNT; ++i) {
      WCHAR* buffer = NewTextBuffer();
      CopyDefault(buffer, TEXT_DEFAULTS_NO_FILE[i]);
      texts.texts[i] = buffer;
    }
  }
  delete textRes;
}
