/*
 * Turns the stored name bytes of a ZIP entry into a UTF-16 path. The bytes are cut to fit a local
 * buffer, converted, and then cleaned one step at a time until no rule applies. Cleaning only
 * moves a pointer forward inside the converted text, so it allocates nothing and ends at the same
 * terminator.
 */
#include "entry_name.h"

#include "platform/text.h"

namespace {

const WCHAR* const kParentComponents[] = {u"\\..\\", u"\\../", u"/../", u"/..\\"};
constexpr size_t kParentComponentLength = 4;
const WCHAR* const kLeadingParents[] = {u"../", u"..\\"};
constexpr size_t kLeadingParentLength = 3;

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// One cleaning step; null when no rule applies.
const WCHAR* CleanStep(const WCHAR* name) {
  if (name[0] && name[1] == u':') return name + 2;
  if (name[0] == u'\\' || name[0] == u'/') return name + 1;
  for (const WCHAR* component : kParentComponents)
    if (const WCHAR* found = wcsstr(name, component)) return found + kParentComponentLength;
  for (const WCHAR* prefix : kLeadingParents)
    if (wcsncmp(name, prefix, kLeadingParentLength) == 0) return name + kLeadingParentLength;
  return nullptr;
}

}  // namespace

// One step can expose another prefix, hence the loop: "C:\a\..\b" becomes "\a\..\b", then
// "a\..\b", then "b".
const WCHAR* CleanEntryName(const WCHAR* name) {
  while (const WCHAR* rest = CleanStep(name)) name = rest;
  return name;
}

void MakeEntryPath(const char* raw, DWORD length, WCHAR path[MAX_PATH]) {
  char name[ZIP_RAW_NAME_SIZE];
  if (length > ZIP_RAW_NAME_SIZE - 1) {
    // raw[length] is the first byte dropped; while it is a continuation byte, the cut would split
    // a character.
    length = ZIP_RAW_NAME_SIZE - 1;
    while (length > 0 && IsUtf8Continuation(raw[length])) --length;
  }
  for (DWORD i = 0; i < length; ++i) name[i] = raw[i];
  name[length] = 0;

  WCHAR wide[MAX_PATH] = {};
  int converted = length ? MultiByteToWideChar(CP_UTF8, 0, name, static_cast<int>(length), wide,
                                               MAX_PATH - 1)
                         : 0;
  if (converted > 0)
    wide[converted] = 0;
  else
    mbstowcs(wide, name, MAX_PATH - 1);
  wcscpy(path, CleanEntryName(wide));
}
