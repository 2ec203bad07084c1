// CCeTextRes: reads the text resource file, UTF-8 text of "[SECTION]" header lines and key
// lines (Key = "value"), and looks values up by section and key.
#pragma once

#include <cstddef>

#include "platform/types.h"

// Output buffers of GetString hold this many UTF-16 units, terminator included.
constexpr int TEXTRES_VALUE_CHARS = 64;

class CCeTextRes {
 public:
  CCeTextRes();
  virtual ~CCeTextRes();
  CCeTextRes(const CCeTextRes&) = delete;
  CCeTextRes& operator=(const CCeTextRes&) = delete;

  // 1 when the file was opened and read, 0 when it could not be opened.
  int Load(const WCHAR* path);
  // Takes the file's bytes from memory, as Load does from a file; 1, or 0 without memory.
  int LoadFromMemory(const char* bytes, size_t length);
  // 0 and the value (at most TEXTRES_VALUE_CHARS - 1 units) when found; -1 and an empty
  // output when not.
  int GetString(const char* section, const char* key, WCHAR* output);
  void Unload();

 private:
  int Allocate(size_t length);
  char* FindName(char* position, const char* name, int keySearch);
  void ExtractValue(char* keyPosition);

  DWORD loaded;
  char* fileText;  // the file's bytes and one extra line feed
  char* workText;  // copy that each lookup searches and cuts
  char* workEnd;   // end of the file's bytes within workText
};
