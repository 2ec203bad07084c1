// wsprintfW and the wide printf family over 16-bit characters.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/text.h"
#include "utf_codec.h"

namespace {

// With the terminator counted, at most 1023 characters of text fit; wvsprintfW drops the rest and
// returns the shortened length.
constexpr size_t kWsprintfLimit = 1024;  // characters, terminator included

// Bounded output shared by the whole family. Text that doesn't fit is dropped and noted in
// overflow, while length counts only what was stored, so the callers decide what a cut means to
// them.
struct Sink {
  WCHAR* out;
  size_t capacity;  // characters available, terminator included
  size_t length = 0;
  bool overflow = false;

  void put(WCHAR c) {
    // One place is held back for the terminator: with capacity 4, three characters are stored and
    // the fourth sets overflow. This keeps length below capacity, which finish relies on.
    if (length + 1 < capacity)
      out[length++] = c;
    else
      overflow = true;
  }
  void repeat(WCHAR c, int n) {
    for (int i = 0; i < n; ++i) put(c);
  }
  void finish() {
    if (capacity > 0) out[length] = 0;
  }
};

// One parsed conversion. A negative precision means none was given, which differs from 0: "%.0d"
// of zero prints nothing, "%d" of zero prints "0".
struct Spec {
  bool left = false, zero = false, plus = false, space = false, alt = false;
  int width = 0;
  int precision = -1;
  enum Size { kDefault, kShort, kLong, kLongLong, kWide, kNarrow } size = kDefault;
};

// Pads body to the width and never shortens it. The first sign_len characters are the sign or base
// prefix, which zero padding must leave in front: "-42" in "%06d" gives "-00042", not "000-42".
// The left flag wins over the zero flag, and text is padded with spaces even when the zero flag is
// set.
void put_padded(Sink& sink, const Spec& spec, const std::u16string& body, bool numeric,
                size_t sign_len) {
  int pad = spec.width - static_cast<int>(body.size());
  if (pad <= 0) {
    for (WCHAR c : body) sink.put(c);
    return;
  }
  if (spec.left) {
    for (WCHAR c : body) sink.put(c);
    sink.repeat(u' ', pad);
  } else if (numeric && spec.zero) {
    for (size_t i = 0; i < sign_len; ++i) sink.put(body[i]);
    sink.repeat(u'0', pad);
    for (size_t i = sign_len; i < body.size(); ++i) sink.put(body[i]);
  } else {
    sink.repeat(u' ', pad);
    for (WCHAR c : body) sink.put(c);
  }
}

// Reduces the argument to a sign and an unsigned magnitude, so one digit loop serves every base.
// spec is taken by value because the zero flag may be cleared below.
void format_integer(Sink& sink, Spec spec, WCHAR conv, va_list& args) {
  bool is_signed = conv == u'd' || conv == u'i';
  uint64_t magnitude;
  bool negative = false;
  if (spec.size == Spec::kLongLong) {
    if (is_signed) {
      int64_t v = va_arg(args, int64_t);
      negative = v < 0;
      // Negating in unsigned arithmetic keeps the most negative value right; its positive
      // counterpart does not fit in int64_t.
      magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    } else {
      magnitude = va_arg(args, uint64_t);
    }
  } else {
    // Shorts arrive promoted to int and are narrowed afterwards, so 65535 under "%hd" prints -1.
    // The kLong size also reads an int, which makes "%ld" a 32-bit conversion here.
    int v = va_arg(args, int);
    if (spec.size == Spec::kShort) v = is_signed ? static_cast<short>(v) : static_cast<unsigned short>(v);
    if (is_signed) {
      negative = v < 0;
      magnitude = negative ? 0 - static_cast<uint64_t>(static_cast<int64_t>(v)) : static_cast<uint64_t>(v);
    } else {
      magnitude = static_cast<unsigned>(v);
    }
  }
  unsigned base = (conv == u'x' || conv == u'X' || conv == u'p') ? 16 : conv == u'o' ? 8 : 10;
  const char* digits = (conv == u'X' || conv == u'p') ? "0123456789ABCDEF" : "0123456789abcdef";
  std::u16string body_digits;
  // Digits come out lowest first, hence the insertion at the front. Zero yields no digits at all;
  // the next line supplies "0" unless a precision was given.
  for (uint64_t m = magnitude; m; m /= base) body_digits.insert(body_digits.begin(), digits[m % base]);
  if (spec.precision < 0 && body_digits.empty()) body_digits = u"0";
  while (spec.precision > 0 && static_cast<int>(body_digits.size()) < spec.precision)
    body_digits.insert(body_digits.begin(), u'0');
  std::u16string prefix;
  if (negative)
    prefix = u"-";
  else if (is_signed && spec.plus)
    prefix = u"+";
  else if (is_signed && spec.space)
    prefix = u" ";
  // A nonzero magnitude guarantees at least one digit, so body_digits[0] exists. The octal prefix
  // is left out when the precision has already put a zero in front: 8 under "%#.3o" stays "010".
  if (spec.alt && magnitude != 0) {
    if (base == 16) prefix += conv == u'X' ? u"0X" : u"0x";
    if (base == 8 && body_digits[0] != u'0') prefix += u"0";
  }
  // An explicit precision turns zero padding off: 42 under "%08.4d" gives four spaces and "0042".
  if (spec.precision >= 0) spec.zero = false;
  put_padded(sink, spec, prefix + body_digits, true, prefix.size());
}

// Rebuilds a narrow format from the parsed parts and lets snprintf do the rounding and padding.
// The size prefix plays no part, since a float is promoted to double in a variadic call.
void format_float(Sink& sink, const Spec& spec, WCHAR conv, va_list& args) {
  double v = va_arg(args, double);
  std::string fmt = "%";
  if (spec.left) fmt += '-';
  if (spec.zero) fmt += '0';
  if (spec.plus) fmt += '+';
  if (spec.space) fmt += ' ';
  if (spec.alt) fmt += '#';
  fmt += std::to_string(spec.width);
  if (spec.precision >= 0) fmt += "." + std::to_string(spec.precision);
  fmt += static_cast<char>(conv);
  char buf[512];
  int n = std::snprintf(buf, sizeof buf, fmt.c_str(), v);
  // snprintf returns the length the full text would have had, or a negative number on failure, so
  // the loop is bounded by the buffer as well as by n.
  for (int i = 0; i < n && i < static_cast<int>(sizeof buf) - 1; ++i) sink.put(static_cast<unsigned char>(buf[i]));
}

// Gathers the text first, because padding needs its length. A precision caps the characters taken:
// "%.3s" of "abcdef" gives "abc".
void format_text(Sink& sink, const Spec& spec, bool narrow, va_list& args) {
  std::u16string body;
  if (narrow) {
    const char* s = va_arg(args, const char*);
    if (!s) s = "(null)";
    // Each byte becomes one character, with no decoding of multibyte text. Going through unsigned
    // char keeps bytes from 0x80 up from being sign-extended, so 0xE9 becomes 0x00E9 and not
    // 0xFFE9.
    for (size_t i = 0; s[i] && (spec.precision < 0 || static_cast<int>(i) < spec.precision); ++i)
      body += static_cast<WCHAR>(static_cast<unsigned char>(s[i]));
  } else {
    const WCHAR* s = va_arg(args, const WCHAR*);
    if (!s) s = u"(null)";
    for (size_t i = 0; s[i] && (spec.precision < 0 || static_cast<int>(i) < spec.precision); ++i)
      body += s[i];
  }
  put_padded(sink, spec, body, false, 0);
}

// Parses flags, width, precision, size and conversion in that order. args is a reference, so each
// argument a helper takes moves the list on for the next conversion.
void format(Sink& sink, const WCHAR* f, va_list& args) {
  while (*f) {
    if (*f != u'%') {
      sink.put(*f++);
      continue;
    }
    // Kept so that an unknown or unfinished conversion can be copied out from its percent sign.
    const WCHAR* start = f++;
    Spec spec;
    for (;; ++f) {
      if (*f == u'-') spec.left = true;
      else if (*f == u'0') spec.zero = true;
      else if (*f == u'+') spec.plus = true;
      else if (*f == u' ') spec.space = true;
      else if (*f == u'#') spec.alt = true;
      else break;
    }
    if (*f == u'*') {
      spec.width = va_arg(args, int);
      // A negative width argument means left alignment in its absolute value: -5 acts like "%-5d".
      if (spec.width < 0) spec.left = true, spec.width = -spec.width;
      ++f;
    } else {
      while (*f >= u'0' && *f <= u'9') spec.width = spec.width * 10 + (*f++ - u'0');
    }
    if (*f == u'.') {
      ++f;
      spec.precision = 0;
      if (*f == u'*') {
        // A negative precision argument acts as if no precision had been given, because the
        // helpers test for values below zero.
        spec.precision = va_arg(args, int);
        ++f;
      } else {
        while (*f >= u'0' && *f <= u'9') spec.precision = spec.precision * 10 + (*f++ - u'0');
      }
    }
    if (*f == u'h') {
      spec.size = Spec::kShort, ++f;
    } else if (*f == u'l') {
      ++f;
      spec.size = Spec::kLong;
      if (*f == u'l') spec.size = Spec::kLongLong, ++f;
    } else if (*f == u'L') {
      // The comparisons stop at the first mismatch, so the lookahead does not run past the
      // terminator.
      spec.size = Spec::kLong, ++f;
    } else if (f[0] == u'I' && f[1] == u'6' && f[2] == u'4') {
      spec.size = Spec::kLongLong, f += 3;
    } else if (f[0] == u'I' && f[1] == u'3' && f[2] == u'2') {
      spec.size = Spec::kLong, f += 3;
    }
    WCHAR conv = *f;
    // The format ended inside a conversion: "100%" prints as it stands. The break leaves the outer
    // loop, as there is nothing left to read.
    if (!conv) {
      for (const WCHAR* p = start; p < f; ++p) sink.put(*p);
      break;
    }
    ++f;
    switch (conv) {
      case u'%':
        sink.put(u'%');
        break;
      case u'd': case u'i': case u'u': case u'x': case u'X': case u'o':
        format_integer(sink, spec, conv, args);
        break;
      case u'p': {
        // Pointers print with all their digits, two for each byte: 16 upper-case ones where a
        // pointer has 8 bytes. The precision set here replaces one given in the format.
        Spec p = spec;
        p.size = sizeof(void*) == 8 ? Spec::kLongLong : Spec::kLong;
        p.precision = static_cast<int>(2 * sizeof(void*));
        format_integer(sink, p, conv, args);
        break;
      }
      case u'f': case u'F': case u'e': case u'E': case u'g': case u'G':
        format_float(sink, spec, conv, args);
        break;
      case u's':
        // "%s" means wide text unless "h" is given; "%S" is the reverse, narrow unless "l" is
        // given. The character conversions below follow the same pattern.
        format_text(sink, spec, spec.size == Spec::kShort, args);
        break;
      case u'S':
        format_text(sink, spec, spec.size != Spec::kLong, args);
        break;
      case u'c': case u'C': {
        int c = va_arg(args, int);
        bool narrow = conv == u'C' ? spec.size != Spec::kLong : spec.size == Spec::kShort;
        WCHAR ch = narrow ? static_cast<WCHAR>(static_cast<unsigned char>(c)) : static_cast<WCHAR>(c);
        put_padded(sink, spec, std::u16string(1, ch), false, 0);
        break;
      }
      default:  // unknown form: copied as it stands
        for (const WCHAR* p = start; p < f; ++p) sink.put(*p);
        break;
    }
  }
}

}  // namespace

int wvsprintfW(WCHAR* out, const WCHAR* format_text_, va_list args) {
  Sink sink{out, kWsprintfLimit};
  va_list copy;
  // format binds its list by reference, and a va_list parameter may have decayed to a pointer
  // where the type is an array. A local copy binds everywhere and leaves the caller's list alone.
  va_copy(copy, args);
  format(sink, format_text_, copy);
  va_end(copy);
  sink.finish();
  return static_cast<int>(sink.length);
}

int wsprintfW(WCHAR* out, const WCHAR* format_text_, ...) {
  va_list args;
  va_start(args, format_text_);
  int n = wvsprintfW(out, format_text_, args);
  va_end(args);
  return n;
}

int _vsnwprintf(WCHAR* out, size_t count, const WCHAR* format_text_, va_list args) {
  // Room for `count` characters; the terminator is written only when it fits, and -1 tells
  // that the text was cut.
  Sink sink{out, count + 1};
  va_list copy;
  va_copy(copy, args);
  format(sink, format_text_, copy);
  va_end(copy);
  // With count 4, "abc" is stored with a terminator and returns 3, "abcd" fills the buffer without
  // one and returns 4, and "abcde" stores four characters and returns -1.
  if (sink.overflow) return -1;
  if (sink.length < count) sink.finish();
  return static_cast<int>(sink.length);
}

int _snwprintf(WCHAR* out, size_t count, const WCHAR* format_text_, ...) {
  va_list args;
  va_start(args, format_text_);
  int n = _vsnwprintf(out, count, format_text_, args);
  va_end(args);
  return n;
}

int swprintf(WCHAR* out, const WCHAR* format_text_, ...) {
  va_list args;
  va_start(args, format_text_);
  // The capacity is too large to be reached, so nothing is cut; the caller must provide room for
  // the whole text and its terminator.
  Sink sink{out, static_cast<size_t>(-1) / 4};
  format(sink, format_text_, args);
  va_end(args);
  sink.finish();
  return static_cast<int>(sink.length);
}
