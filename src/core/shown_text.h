#pragma once

// Text taken from a file, as a message quotes it: characters that would
// not show (control characters such as U+0085, format characters such as
// U+200B, line and paragraph separators) appear as "\u0085", and bytes
// that are no UTF-8 as "\xFF", so that the user sees what the file holds.

#include <QString>

QString shownText(const char* bytes, qsizetype length = -1);
