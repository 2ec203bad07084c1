// UTF-16 text helpers, formatting and code page conversion.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "platform/types.h"

// wcs* over the device's 16-bit characters (the host's wchar_t is 32 bits wide).
size_t wcslen(const WCHAR* s);
size_t wcsnlen(const WCHAR* s, size_t max);
WCHAR* wcscpy(WCHAR* dst, const WCHAR* src);
WCHAR* wcsncpy(WCHAR* dst, const WCHAR* src, size_t n);
WCHAR* wcscat(WCHAR* dst, const WCHAR* src);
WCHAR* wcsncat(WCHAR* dst, const WCHAR* src, size_t n);
int wcscmp(const WCHAR* a, const WCHAR* b);
int wcsncmp(const WCHAR* a, const WCHAR* b, size_t n);
int _wcsicmp(const WCHAR* a, const WCHAR* b);
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n);
const WCHAR* wcschr(const WCHAR* s, WCHAR c);
WCHAR* wcschr(WCHAR* s, WCHAR c);
const WCHAR* wcsrchr(const WCHAR* s, WCHAR c);
WCHAR* wcsrchr(WCHAR* s, WCHAR c);
const WCHAR* wcsstr(const WCHAR* s, const WCHAR* find);
WCHAR* wcsstr(WCHAR* s, const WCHAR* find);
WCHAR towupper16(WCHAR c);
WCHAR towlower16(WCHAR c);

// Narrow helpers the device's C library has under these names.
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, size_t n);

// Formatting into a UTF-16 buffer. Forms: %s (UTF-16 text), %S and %hs (narrow text), %c,
// %d %i %u %x %X %o, %p, %%; flags - 0 + space #; width and precision (also *); the size
// prefixes h, l and I32 take 32-bit values, ll and I64 64-bit ones. wsprintfW writes at most
// 1024 characters as the device's does; the result is the number of characters written.
int wsprintfW(WCHAR* out, const WCHAR* format, ...);
int wvsprintfW(WCHAR* out, const WCHAR* format, va_list args);
// The C library's wide formatting: the forms above plus %f %e %g; no length limit beyond
// `count` for the n-variant.
int swprintf(WCHAR* out, const WCHAR* format, ...);
int _snwprintf(WCHAR* out, size_t count, const WCHAR* format, ...);
int _vsnwprintf(WCHAR* out, size_t count, const WCHAR* format, va_list args);

// Code pages.
constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_UTF8 = 65001;
constexpr DWORD MB_PRECOMPOSED = 0x00000001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;

// Code page 65001 and the single-byte code page (bytes are Latin-1 characters).
// Invalid UTF-8 (overlong forms, surrogates, truncated sequences) is refused as the device
// refuses it: the call returns 0 with ERROR_NO_UNICODE_TRANSLATION, MB_ERR_INVALID_CHARS or
// not. A byte-order mark is kept as U+FEFF. A source length of -1 converts the terminator
// too; a destination length of 0 asks for the size needed.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLen, WCHAR* dst,
                        int dstLen);
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* src, int srcLen, char* dst,
                        int dstLen, const char* defaultChar, BOOL* usedDefault);

// Single-byte text to UTF-16 (each byte one character), as the device's C library does it.
size_t mbstowcs(WCHAR* dst, const char* src, size_t n);
size_t wcstombs(char* dst, const WCHAR* src, size_t n);
