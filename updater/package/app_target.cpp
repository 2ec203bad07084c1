// Where an application entry lands: always below \NAND Flash.
#include "package_checks.h"
#include "platform/text.h"

namespace {

constexpr const WCHAR* kAppPrefix = u"Application Data/";
constexpr size_t kAppPrefixChars = 17;
// The reader's base directory for application data, with its separator.
constexpr size_t kBaseChars = 12;  // "\NAND Flash\"
constexpr size_t kMaxNameBytes = 255;

bool IsSeparator(WCHAR c) { return c == u'\\' || c == u'/'; }

// Characters no name on the flash file system holds; ':' would name a drive or a device.
bool IsRefused(WCHAR c) {
  static const WCHAR kRefused[] = u"*?\"<>|";
  if (c < 0x20) return true;
  for (const WCHAR* r = kRefused; *r; ++r)
    if (c == *r) return true;
  return false;
}

size_t Utf8Bytes(WCHAR c) {
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c >= 0xD800 && c <= 0xDFFF) return 2;  // half of a four-byte pair
  return 3;
}

}  // namespace

const WCHAR* AppEntryTarget(const WCHAR* path) {
  if (wcsncmp(path, kAppPrefix, kAppPrefixChars) != 0) return nullptr;
  return path + kAppPrefixChars;
}

const WCHAR* AppTargetProblem(const WCHAR* target, bool isDirectory) {
  size_t length = wcslen(target);
  if (length == 0) return isDirectory ? nullptr : u"has no file name after \"Application Data/\"";
  if (IsSeparator(target[0])) return u"starts with a separator: it would leave \\NAND Flash";
  if (!isDirectory && IsSeparator(target[length - 1])) return u"has no file name after its last separator";
  if (kBaseChars + length > MAX_PATH - 1) return u"is too long for a path below \\NAND Flash";
  size_t start = 0;
  for (size_t i = 0; i <= length; ++i) {
    if (i < length && !IsSeparator(target[i])) continue;
    size_t chars = i - start;
    if (chars == 2 && target[start] == u'.' && target[start + 1] == u'.')
      return u"has a \"..\" component: it would leave \\NAND Flash";
    size_t bytes = 0;
    for (size_t k = start; k < i; ++k) bytes += Utf8Bytes(target[k]);
    if (bytes > kMaxNameBytes) return u"has a name longer than 255 bytes";
    start = i + 1;
  }
  for (size_t i = 0; i < length; ++i) {
    if (target[i] == u':') return u"names a drive or a device (\":\"): it would leave \\NAND Flash";
    if (IsRefused(target[i])) return u"holds a character that no file name on the device may hold";
  }
  return nullptr;
}
