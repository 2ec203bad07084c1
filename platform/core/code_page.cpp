// MultiByteToWideChar / WideCharToMultiByte for code page 65001 and single-byte text.
#include <cstring>
#include <string>

#include "platform/core.h"
#include "platform/text.h"
#include "utf_codec.h"

namespace {

bool is_single_byte(UINT cp) { return cp == CP_ACP || cp == CP_OEMCP || cp == 1252 || cp == 28591; }

// Copies `text` out under the usual rules: size query when dstLen is 0, else all or nothing.
template <class Char>
int deliver(const std::basic_string<Char>& text, Char* dst, int dstLen) {
  // Size query: dst is not touched and may be null.
  if (dstLen == 0) return static_cast<int>(text.size());
  // "abc" with its terminator needs 4 units, so a dstLen of 3 fails and writes nothing.
  if (static_cast<size_t>(dstLen) < text.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, text.data(), text.size() * sizeof(Char));
  return static_cast<int>(text.size());
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD, const char* src, int srcLen, WCHAR* dst, int dstLen) {
  // -1 is the one negative length allowed and means a terminated string.
  if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the terminator is converted and counted too. With an explicit length none is added, so
  // the output ends with a zero only if the input did.
  size_t n = srcLen == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcLen);
  std::string_view in(src, n);
  std::u16string out;
  if (codePage == CP_UTF8) {
    size_t i = 0;
    while (i < in.size()) {
      char32_t cp;
      // One bad sequence fails the whole call. Nothing has reached dst yet, since deliver runs
      // only after all input is converted.
      if (!plat::utf8_next(in, i, cp)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
      plat::utf16_append(out, cp);
    }
  } else if (is_single_byte(codePage)) {
    // Goes through unsigned char so that byte 0xE9 becomes 0x00E9 and is not sign-extended to
    // 0xFFE9.
    for (unsigned char c : in) out += static_cast<WCHAR>(c);
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return deliver(out, dst, dstLen);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* src, int srcLen, char* dst,
                        int dstLen, const char* defaultChar, BOOL* usedDefault) {
  if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = srcLen == -1 ? wcslen(src) + 1 : static_cast<size_t>(srcLen);
  std::u16string_view in(src, n);
  std::string out;
  // Cleared up front; only the single-byte branch can set it, so UTF-8 output leaves it FALSE.
  if (usedDefault) *usedDefault = FALSE;
  if (codePage == CP_UTF8) {
    size_t i = 0;
    while (i < in.size()) {
      bool valid = true;
      char32_t cp = plat::utf16_next(in, i, &valid);
      // Without the flag, bad input does not fail: the code point that utf16_next gave is encoded
      // instead.
      if (!valid && (flags & WC_ERR_INVALID_CHARS)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
      plat::utf8_append(out, cp);
    }
  } else if (is_single_byte(codePage)) {
    // Only the first byte of defaultChar is used.
    char fallback = defaultChar ? *defaultChar : '?';
    for (WCHAR c : in) {
      if (c > 0xFF) {
        out += fallback;
        if (usedDefault) *usedDefault = TRUE;
      } else {
        out += static_cast<char>(c);
      }
    }
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return deliver(out, dst, dstLen);
}

size_t mbstowcs(WCHAR* dst, const char* src, size_t n) {
  size_t len = std::strlen(src);
  if (!dst) return len;
  size_t i = 0;
  for (; i < n && i < len; ++i) dst[i] = static_cast<WCHAR>(static_cast<unsigned char>(src[i]));
  // The terminator is written only if there is room. A result equal to n means dst has none.
  if (i < n) dst[i] = 0;
  return i;
}

size_t wcstombs(char* dst, const WCHAR* src, size_t n) {
  size_t len = wcslen(src);
  if (!dst) return len;
  size_t i = 0;
  // Units above 0xFF become '?', so the output has one byte per unit and the length returned for a
  // null dst holds.
  for (; i < n && i < len; ++i) dst[i] = src[i] > 0xFF ? '?' : static_cast<char>(src[i]);
  if (i < n) dst[i] = 0;
  return i;
}
