// Any bytes as a text resource file: look up every key the updater asks for, and a few more.
#include <cstddef>
#include <cstdint>

#include "text_res.h"

namespace {

struct Lookup {
  const char* section;
  const char* key;
};
constexpr Lookup kLookups[] = {
    {"MESSAGEBOX", "Notice"},        {"MESSAGEBOX", "Error"},
    {"UPGRADER", "Progress"},        {"UPGRADER", "DeviceChecking"},
    {"UPGRADER", "DeviceInit"},      {"UPGRADER", "DeviceInitFail"},
    {"UPGRADER", "SDCardChecking"},  {"UPGRADER", "SDCardDetectFail"},
    {"UPGRADER", "UpgradeFileNotExist"}, {"UPGRADER", "UpgradeFail"},
    {"UPGRADER", "UpgradeFailRetry"}, {"", ""}, {"[", "="}, {"S", "\""},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CCeTextRes res;
  if (!res.LoadFromMemory(reinterpret_cast<const char*>(data), size)) return 0;
  WCHAR out[TEXTRES_VALUE_CHARS];
  for (const Lookup& l : kLookups) res.GetString(l.section, l.key, out);
  return 0;
}
