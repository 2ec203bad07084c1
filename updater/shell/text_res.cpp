#include "text_res.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/files.h"
#include "platform/text.h"

namespace {

constexpr size_t kHeaderSize = 1040;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsHighSurrogate(WCHAR c) { return c >= 0xD800 && c <= 0xDBFF; }

// The two characters backslash and n become one line feed.
void ReplaceLineBreaks(char* value) {
  for (char* at; (at = strstr(value, "\\n")) != nullptr;) {
    *at = '\n';
    memmove(at + 1, at + 2, strlen(at + 2) + 1);
  }
}

}  // namespace

CCeTextRes::CCeTextRes() : loaded(0), fileText(nullptr), workText(nullptr), workEnd(nullptr) {}

CCeTextRes::~CCeTextRes() { Unload(); }

void CCeTextRes::Unload() {
  delete[] fileText;
  delete[] workText;
  fileText = workText = workEnd = nullptr;
  loaded = 0;
}

int CCeTextRes::Allocate(size_t length) {
  fileText = new (std::nothrow) char[length + 1];
  workText = new (std::nothrow) char[length + 1];
  if (!fileText || !workText) {
    Unload();
    return 0;
  }
  fileText[length] = '\n';
  workEnd = workText + length;
  loaded = 1;
  return 1;
}

int CCeTextRes::Load(const WCHAR* path) {
  Unload();
  FILE* file = path ? _wfopen(path, u"r") : nullptr;
  if (!file) return 0;
  fseek(file, 0, SEEK_END);
  long end = ftell(file);
  fseek(file, 0, SEEK_SET);
  size_t length = end > 0 ? static_cast<size_t>(end) : 0;
  int ok = Allocate(length);
  if (ok) {
    size_t got = fread(fileText, 1, length, file);
    // A file that shrank while it was read: what was not read counts as blanks.
    if (got < length) memset(fileText + got, ' ', length - got);
  }
  fclose(file);
  return ok;
}

int CCeTextRes::LoadFromMemory(const char* bytes, size_t length) {
  Unload();
  if (!Allocate(length)) return 0;
  if (length) memcpy(fileText, bytes, length);
  return 1;
}

char* CCeTextRes::FindName(char* position, const char* name, int keySearch) {
  const size_t length = strlen(name);
  int lineStart = 0;
  for (char* p = position; p < workEnd; ++p) {
    const char c = *p;
    if (IsLineEnd(c)) lineStart = 1;
    // A section header as the first thing on a line ends the key's section.
    if (keySearch && c == '[' && lineStart) return nullptr;
    if (static_cast<size_t>(workEnd - p) >= length && _strnicmp(p, name, length) == 0) {
      if (!keySearch) return p;
      // The byte after the name is at most the extra line feed at workEnd.
      const char next = p[length];
      if (next == '=' || IsBlank(next)) return p;
    }
    if (!IsLineEnd(c) && !IsBlank(c)) lineStart = 0;
  }
  return nullptr;
}

void CCeTextRes::ExtractValue(char* key) {
  char* end = key;
  while (!IsLineEnd(*end)) ++end;  // the extra line feed ends the last line
  *end = 0;
  for (char* p = end - 1; p > key; --p) {
    if (*p == '"') {
      *p = 0;
      break;
    }
  }
  // Only this line is searched: fewer than two quotes leave no value.
  char* open = strchr(key, '"');
  if (!open) {
    *key = 0;
    return;
  }
  memmove(key, open + 1, strlen(open + 1) + 1);
}

int CCeTextRes::GetString(const char* section, const char* key, WCHAR* output) {
  if (fileText) memcpy(workText, fileText, static_cast<size_t>(workEnd - workText) + 1);
  if (output) output[0] = 0;
  if (!loaded || !fileText || !section || !key || !output) return -1;

  char header[kHeaderSize];
  snprintf(header, sizeof header, "[%s]", section);
  char* at = FindName(workText, header, 0);
  if (!at) return -1;
  char* value = FindName(at, key, 1);
  if (!value) return -1;
  ExtractValue(value);
  ReplaceLineBreaks(value);

  // A UTF-8 text never needs more UTF-16 units than it has bytes.
  const size_t bytes = strlen(value);
  WCHAR* wide = new (std::nothrow) WCHAR[bytes + 1]();
  if (!wide) return 0;
  if (bytes && MultiByteToWideChar(CP_UTF8, 0, value, -1, wide, static_cast<int>(bytes + 1)) <= 0)
    wide[0] = 0;
  size_t count = 0;
  while (count < TEXTRES_VALUE_CHARS - 1 && wide[count]) {
    output[count] = wide[count];
    ++count;
  }
  // A cut never leaves half a surrogate pair.
  if (count == TEXTRES_VALUE_CHARS - 1 && wide[count] && IsHighSurrogate(output[count - 1])) --count;
  output[count] = 0;
  delete[] wide;
  return 0;
}
