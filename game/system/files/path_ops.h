// UTF-16 path operations: the fixed texts they use and the component iterator's layout.
#pragma once

#include <cstddef>

#include "game/system/text/wstring.h"

// The root text (what a normalised path starts with), the current- and parent-directory names,
// the file name of a path without '/', and the text between a base name and its variant.
inline constexpr char16_t PATH_ROOT[] = u"/";
inline constexpr char16_t PATH_CURRENT_DIR[] = u".";
inline constexpr char16_t PATH_PARENT_DIR[] = u"..";
inline constexpr char16_t PATH_DEFAULT_FILE_NAME[] = u"";
inline constexpr char16_t PATH_VARIANT_SEPARATOR[] = u"_";

// Path component iterator: a copy of the path and the index of the next component (in units).
struct PathIterator {
    WString path;
    u32 index;
};
static_assert(offsetof(PathIterator, index) == 20 && sizeof(PathIterator) == 24);

// Length in units of a zero-terminated UTF-16 text.
u32 path_text_units(const char16_t* text);
