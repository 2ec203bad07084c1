/*
 * Copies text into a fixed buffer for display, escaping what should not be shown raw. ShowText
 * decodes one UTF-16 character at a time and hands its code point and UTF-8 bytes to ShownWriter,
 * which writes either the character or its escapes. The writer also remembers the last place where
 * "..." would still fit, so Finish can go back there when the text was cut.
 */
#include "shown_text.h"

namespace {

constexpr WCHAR kCut[] = u"...";
constexpr DWORD kCutChars = 3;
constexpr DWORD kEscapeChars = 4;  // \xNN
constexpr DWORD kMaxUtf8Bytes = 4;

bool IsSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool IsHighSurrogate(WCHAR c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(WCHAR c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Not a control character (C0, DEL, C1), not half of a surrogate pair, a Unicode code point.
bool ShownAsIs(uint32_t c) { return c >= 0x20 && !(c >= 0x7F && c < 0xA0) && !IsSurrogate(c) && c <= 0x10FFFF; }

DWORD Utf16Units(uint32_t c) { return c >= 0x10000 ? 2 : 1; }

void PutUtf16(uint32_t c, WCHAR* out) {
  if (c < 0x10000) {
    out[0] = static_cast<WCHAR>(c);
  } else {
    // U+1F600 leaves 0xF600, whose upper bits give 0xD83D and lower ten bits 0xDE00.
    c -= 0x10000;
    out[0] = static_cast<WCHAR>(0xD800 + (c >> 10));
    out[1] = static_cast<WCHAR>(0xDC00 + (c & 0x3FF));
  }
}

// UTF-8 bytes of a code point; a lone surrogate gets the three bytes of its value.
DWORD PutUtf8(uint32_t c, BYTE* out) {
  if (c < 0x80) {
    out[0] = static_cast<BYTE>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<BYTE>(0xC0 | c >> 6);
    out[1] = static_cast<BYTE>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<BYTE>(0xE0 | c >> 12);
    out[1] = static_cast<BYTE>(0x80 | (c >> 6 & 0x3F));
    out[2] = static_cast<BYTE>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<BYTE>(0xF0 | c >> 18);
  out[1] = static_cast<BYTE>(0x80 | (c >> 12 & 0x3F));
  out[2] = static_cast<BYTE>(0x80 | (c >> 6 & 0x3F));
  out[3] = static_cast<BYTE>(0x80 | (c & 0x3F));
  return 4;
}

}  // namespace

// `chars` must be at least 1, or the subtraction wraps; ShowText returns early on 0.
ShownWriter::ShownWriter(WCHAR* out, DWORD chars) : out_(out), room_(chars - 1) {}

int ShownWriter::Add(uint32_t codePoint, const BYTE* bytes, DWORD byteCount) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  bool asIs = ShownAsIs(codePoint);
  DWORD need = asIs ? Utf16Units(codePoint) : kEscapeChars * byteCount;
  // Tested before anything is written, so neither a surrogate pair nor a run of escapes is ever
  // left half done.
  if (at_ + need > room_) return 0;
  if (asIs) {
    PutUtf16(codePoint, out_ + at_);
    at_ += need;
  } else {
    for (DWORD i = 0; i < byteCount; ++i) {
      out_[at_++] = u'\\';
      out_[at_++] = u'x';
      out_[at_++] = static_cast<WCHAR>(kHex[bytes[i] >> 4]);
      out_[at_++] = static_cast<WCHAR>(kHex[bytes[i] & 15]);
    }
  }
  // With room for 10, the mark stops at 7: if an eleventh plain character is refused, Finish
  // overwrites the last three with "...".
  if (at_ + kCutChars <= room_) cutAt_ = at_;
  return 1;
}

void ShownWriter::Finish(bool cut) {
  if (cut) {
    at_ = cutAt_;
    // Fails only when the whole room is under three characters; a cut text then comes out empty.
    if (at_ + kCutChars <= room_)
      for (DWORD k = 0; k < kCutChars; ++k) out_[at_++] = kCut[k];
  }
  // at_ never exceeds room_, which is one less than the buffer, so the terminator fits.
  out_[at_] = 0;
}

void ShowText(const WCHAR* text, WCHAR* out, DWORD chars) {
  if (!out || chars == 0) return;
  ShownWriter writer(out, chars);
  const WCHAR* p = text ? text : u"";
  while (*p) {
    uint32_t c = *p;
    DWORD units = 1;
    // p[1] may be read because p[0] is not the terminator; a high surrogate at the end of the text
    // sees zero there and counts as lone.
    if (IsHighSurrogate(p[0]) && IsLowSurrogate(p[1])) {
      c = 0x10000 + ((static_cast<uint32_t>(p[0]) - 0xD800) << 10) + (p[1] - 0xDC00);
      units = 2;
    }
    BYTE bytes[kMaxUtf8Bytes];
    DWORD count = PutUtf8(c, bytes);
    if (!writer.Add(c, bytes, count)) break;
    p += units;
  }
  // *p is nonzero only if Add refused a character and the loop stopped early.
  writer.Finish(*p != 0);
}
