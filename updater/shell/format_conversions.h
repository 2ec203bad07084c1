// The conversions of a format text ("%d", "%5s", ...), to tell whether a text from the text
// resource file may stand where a built-in format text stands.
#pragma once

#include "platform/types.h"

// The number of conversions in `format` when each of them takes exactly one integer argument
// (d, i, u, x, X, o or c, with flags, a width and a precision in digits, an h or l size);
// -1 when some conversion takes anything else ('*', a 64-bit size, a text, a pointer, ...)
// or is not complete. "%%" is a plain percent sign.
int IntegerConversionCount(const WCHAR* format);
// 1 when `format` holds at least one conversion.
int HasConversions(const WCHAR* format);
