// A received sentence as the text view shows it: the sentence and CR LF in the view's line
// buffer of 100 wide characters.
#pragma once

#include "platform/windows.h"

constexpr int kSentenceLineChars = 100;  // with the terminator
// The most sentence characters a line shows; a longer sentence is shown cut.
constexpr int kSentenceLineText = kSentenceLineChars - 3;
// The view is emptied once the caret's line starts beyond this character index.
constexpr LRESULT kSentenceViewLimit = 25000;

// Fills `line` with the sentence's text (up to its first NUL byte, at most 97 characters,
// each byte one character) followed by CR LF; returns the number of characters.
int FormatSentenceLine(const char* sentence, LONG length, WCHAR* line);
