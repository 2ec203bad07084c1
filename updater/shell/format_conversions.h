// The conversions of a format text ("%d", "%5s", ...), to tell whether a text from the text
// resource file may stand where a built-in format text stands.
#pragma once

#include "platform/types.h"

// 1 when `text` holds exactly the conversions of `format`, in the same order and written
// alike ("%%" is a plain percent sign in both); 0 otherwise.
int SameConversions(const WCHAR* text, const WCHAR* format);
// 1 when `format` holds at least one conversion.
int HasConversions(const WCHAR* format);
