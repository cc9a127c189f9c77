// Guest layout of the platform file object (a POSIX descriptor or a Java asset stream), its
// error and backend codes, and the asset prefix that picks a file's backend.
#pragma once

#include <cstddef>

#include "game/system/streams/io_stream.h"
#include "game/system/text/string_types.h"
#include "guest.h"

// Class identifier answered by the type-identifier slot.
constexpr u32 TYPE_ID_PLATFORM_FILE = 0x50466c65;  // "PFle"

// The platform file object: a POSIX descriptor or a Java asset stream, with its UTF-8 path.
struct PlatformFile {
    u32 vtable;
    u32 stream;    // Java: global reference of the input stream, 0 when none
    u32 length;    // Java: asset length (low word), -1 while unknown
    u32 position;  // Java: current position
    s32 fd;        // POSIX: descriptor, -1 when closed
    InlineByteStringHead path;
    u8 path_inline[96];
    s32 count;  // IoStream reference count
    u32 access;
    u32 creation;
    u32 sharing;
    u32 hints;
    s32 last_error;  // 0, errno, -1 after a failed asset open, -2 when closed
    u32 backend;     // 1 Java asset stream, 0 POSIX
};
static_assert(offsetof(PlatformFile, fd) == 16 && offsetof(PlatformFile, path) == 20);
static_assert(offsetof(PlatformFile, path_inline) == 44 && offsetof(PlatformFile, count) == 140);
static_assert(offsetof(PlatformFile, access) == 144 && offsetof(PlatformFile, hints) == 156);
static_assert(offsetof(PlatformFile, last_error) == 160 && offsetof(PlatformFile, backend) == 164);
static_assert(sizeof(PlatformFile) == 168);

constexpr s32 FILE_ERROR_CLOSED = -2;
constexpr s32 FILE_ERROR_ASSET = -1;
constexpr u32 BACKEND_POSIX = 0;
constexpr u32 BACKEND_JAVA = 1;

// Paths that begin with this prefix are assets of the Java asset manager; the name it is asked
// for is the rest of the path.
inline constexpr char ASSET_PREFIX[] = "apk:assets/";
constexpr u32 ASSET_PREFIX_LENGTH = 11;
static_assert(sizeof(ASSET_PREFIX) == ASSET_PREFIX_LENGTH + 1);

// The largest Java read of one chunk: the size of the shared Java byte array.
constexpr u32 JAVA_READ_CHUNK = 0x10000;

extern u32 vt_PlatformFile[];

// The whole length of an open platform file, also past the 2 GiB its size operation can tell:
// the host file's size for a POSIX file, the asset's length for a Java asset; -1 when it is not
// known (a closed file, an asset of unknown length).
s64 platform_file_length(u32 file, u32 sp);
