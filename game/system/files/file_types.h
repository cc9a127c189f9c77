// Guest layouts of the platform layer's byte streams and files: the counted byte block shared by
// memory streams, the growable memory stream, the platform file object and the JNI scope its Java
// backend runs in; the asset prefix that picks a file's backend; the vtables of these classes.
#pragma once

#include <cstddef>

#include "game/system/platform/platform_records.h"
#include "guest.h"

// IoStream slots, in the order every implementation keeps.
namespace io_slot {
constexpr u32 DESTRUCTOR = 0;
constexpr u32 DELETING_DESTRUCTOR = 1;
constexpr u32 ADD_REFERENCE = 2;
constexpr u32 RELEASE = 3;
constexpr u32 TYPE_ID = 4;
constexpr u32 ACCESS = 5;
constexpr u32 LAST_ERROR = 6;
constexpr u32 CLOSE = 7;
constexpr u32 SIZE = 8;
constexpr u32 SET_SIZE = 9;
constexpr u32 TELL = 10;
constexpr u32 SEEK = 11;
constexpr u32 REMAINING = 12;
constexpr u32 READ = 13;
constexpr u32 FLUSH = 14;
constexpr u32 WRITE = 15;
// PlatformFile's own slots.
constexpr u32 PATH_WIDE = 16;
constexpr u32 SET_PATH = 17;
constexpr u32 SET_PATH_WIDE = 18;
constexpr u32 COPY_PATH = 19;
constexpr u32 OPEN = 20;
}  // namespace io_slot

// Class identifiers answered by the type-identifier slot.
constexpr u32 TYPE_ID_PLATFORM_FILE = 0x50466c65;  // "PFle"
constexpr u32 TYPE_ID_MEMORY_STREAM = 0x4d656d53;  // "MemS"

// A counted byte block that memory streams share (allocated with an allocator header).
struct SharedByteBuffer {
    u32 vtable;
    u32 allocator;  // gives the data block and takes it back
    u32 data;
    s32 count;
    u8 owns;  // the data is freed with the last release
    u8 pad[3];
};
static_assert(offsetof(SharedByteBuffer, data) == 8 && offsetof(SharedByteBuffer, count) == 12);
static_assert(offsetof(SharedByteBuffer, owns) == 16 && sizeof(SharedByteBuffer) == 20);

// The growable in-memory IoStream.
struct MemoryIoStream {
    u32 vtable;
    u32 buffer;     // current SharedByteBuffer (one counted reference), or 0
    u32 allocator;  // for new buffers, or 0
    u32 name;       // name tag handed to new buffers, or 0
    s32 count;
    u32 size;
    u32 capacity;
    u32 position;
    u8 growable;  // option 1
    u8 pad[3];
    float factor;  // option 4: growth factor
    s32 addend;    // option 8: growth addend, never negative
    s32 option16;
};
static_assert(offsetof(MemoryIoStream, count) == 16 && offsetof(MemoryIoStream, size) == 20);
static_assert(offsetof(MemoryIoStream, position) == 28 && offsetof(MemoryIoStream, growable) == 32);
static_assert(offsetof(MemoryIoStream, factor) == 36 && offsetof(MemoryIoStream, option16) == 44);
static_assert(sizeof(MemoryIoStream) == 48);

// The smallest growth factor a memory stream takes, and its default.
constexpr float MEMORY_STREAM_MIN_FACTOR = 1.0f;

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

// The per-call JNI environment scope (a local object of its user).
struct JniEnvScope {
    u32 env;
    u8 attached;
    u8 pad[3];
};
static_assert(sizeof(JniEnvScope) == 8);

// The largest Java read of one chunk: the size of the shared Java byte array.
constexpr u32 JAVA_READ_CHUNK = 0x10000;

extern u32 vt_PlatformFile[];
extern u32 vt_MemoryIoStream[];
extern u32 vt_SharedByteBuffer[];
