// The built-in Korean message texts: one set for a text resource file that was read but gave
// no text for a key, one for a file that could not be opened.
#pragma once

#include "platform/types.h"

constexpr int TEXT_COUNT = 11;

extern const WCHAR* const TEXT_DEFAULTS_FILE_READ[TEXT_COUNT];
extern const WCHAR* const TEXT_DEFAULTS_NO_FILE[TEXT_COUNT];
