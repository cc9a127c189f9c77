// A WString that reads a zero-terminated literal in place.
#pragma once

#include "game/system/text/wstring.h"

// The literal as a WString for a search or comparison that only reads its key: no copy on the
// heap, so it is never freed or changed (its units are the literal's own).
WString wstring_view_of(const char16_t* literal, u32 sp);
