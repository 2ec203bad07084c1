// Names and texts that come from a package, as log lines and reasons show them. A control
// character (C0, DEL, C1) or a lone surrogate is shown as the \xNN escapes of its UTF-8
// bytes (a line break "\x0A", ESC "\x1B", DEL "\x7F", NEL "\xC2\x85", a lone U+D800
// "\xED\xA0\x80"); every other character as it is. ExplainEntry shows a stored name's bytes
// the same way, so a name reads alike in every line that names it.
#pragma once

#include <cstdint>

#include "platform/types.h"

// Room for a shown text, its terminator included (a reason's whole length).
constexpr DWORD SHOWN_TEXT_CHARS = 1024;

// Writes shown characters into `out` (`chars` with the terminator); a text that does not fit
// ends in "..." after the last whole character that leaves room for it.
class ShownWriter {
 public:
  ShownWriter(WCHAR* out, DWORD chars);
  // One character: `codePoint` as it is when it is shown so (kNoCharacter for bytes that are
  // no character), else `bytes` escaped. 0 when it does not fit (the text is then cut).
  int Add(uint32_t codePoint, const BYTE* bytes, DWORD byteCount);
  // Ends the text, with "..." when `cut` (something was left out).
  void Finish(bool cut);

  static constexpr uint32_t kNoCharacter = 0xFFFFFFFF;

 private:
  WCHAR* out_;
  DWORD room_;  // characters, the terminator not counted
  DWORD at_ = 0;
  DWORD cutAt_ = 0;  // where "..." goes when the text is cut
};

// `text` (UTF-16, zero-terminated) shown into `out`.
void ShowText(const WCHAR* text, WCHAR* out, DWORD chars);

// A shown copy for one line: wsprintfW(reason, u"\"%s\"", ShownText(entry.path).text).
struct ShownText {
  explicit ShownText(const WCHAR* source) { ShowText(source, text, SHOWN_TEXT_CHARS); }
  WCHAR text[SHOWN_TEXT_CHARS];
};
