// Entry names: stored UTF-8 bytes to a cleaned UTF-16 path.
#pragma once

#include "platform/types.h"

// The stored name bytes the reader keeps (with the terminator).
constexpr DWORD ZIP_RAW_NAME_SIZE = MAX_PATH;

// Converts `length` stored bytes into `path`. Names of ZIP_RAW_NAME_SIZE bytes or more are
// cut at a character boundary to fit; bytes that are not UTF-8 are taken one character each.
void MakeEntryPath(const char* raw, DWORD length, WCHAR path[MAX_PATH]);

// Strips, from the front and until none applies: a drive prefix ("C:"), leading '\' and
// '/', everything up to the first parent component ("\..\", "\../", "/../", "/..\"), and a
// leading "../" or "..\". Returns the rest of `name`.
const WCHAR* CleanEntryName(const WCHAR* name);
