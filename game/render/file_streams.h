// Guest layouts of the file stream adapters, and the suffix of the temporary file a save is
// written to before it replaces its target.
#pragma once

#include "guest.h"

struct FileReadStream {
    u32 vtable;
    u32 file;    // PlatformFile, owned
    u32 length;  // the file's length when the stream was made
};
static_assert(sizeof(FileReadStream) == 12);

struct FileWriteStream {
    u32 vtable;
    u32 file;    // PlatformFile, owned
    u32 failed;  // a write failed: a temporary save file is dropped instead of replacing its target
};
static_assert(sizeof(FileWriteStream) == 12);

inline constexpr char SAVE_SUFFIX[] = ".saving";
