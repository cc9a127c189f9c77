// Construction of PlatformFile handles and the handle's path operations: a new handle is closed,
// holds its path as UTF-8 in an inline buffer of 96 bytes and grows it through the system-layer
// allocator when the path is longer.
#include <cstring>

#include "game/core/kernel_types.h"
#include "game/system/files/platform_file.h"
#include "protos.h"

namespace {

// This unit's cache of the system-layer allocator.
u32 system_allocator(u32 sp) {
    static u32 cache;
    if (!cache) cache = lo32(f_0027e560(0, 0, 0, 0, sp));
    return cache;
}

void construct(u32 file, u32 sp) {
    auto& f = ref<PlatformFile>(file);
    f.vtable = gaddr(vt_PlatformFile);
    f.stream = 0;
    f.fd = -1;
    f.path.begin = f.path.end = f.path.inline_ptr = gaddr(f.path_inline);
    f.path.cap = f.path.begin + sizeof f.path_inline;
    f.path.allocator = system_allocator(sp);
    f.path.flags = 0;
    f.path_inline[0] = 0;
    f.count = 0;
    f.access = f.creation = f.sharing = 0;
    f.last_error = FILE_ERROR_CLOSED;
}

void assign_utf8(u32 file, u32 text, u32 sp) {
    const u32 path = file + offsetof(PlatformFile, path);
    f_002797d8(path, text, text + u32(std::strlen(ptr<char>(text))), 0, sp);
}

}  // namespace

// Constructor (storage, UTF-8 path or 0).
GUEST_FN(f_0027a4f0) {
    construct(r0, sp);
    if (r1) assign_utf8(r0, r1, sp);
    return ret(r0);
}

// Constructor (storage, UTF-16 path or 0): the path is held converted to UTF-8.
GUEST_FN(f_0027b204) {
    construct(r0, sp);
    if (r1) f_0027b0e4(r0 + offsetof(PlatformFile, path), r1, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0027b2c8) { return f_0027b204(r0, r1, r2, r3, sp); }

// Set the path (file, UTF-8 path) while no descriptor is open.
GUEST_FN(f_00279860) {
    if (ref<PlatformFile>(r0).fd == -1 && r1) assign_utf8(r0, r1, sp);
    return ret(r0);
}

// Set the path (file, UTF-16 path) while no descriptor is open.
GUEST_FN(f_0027b170) {
    if (ref<PlatformFile>(r0).fd == -1 && r1) f_0027b0e4(r0 + offsetof(PlatformFile, path), r1, 0, 0, sp);
    return ret(r0);
}

// Copy the path (file, destination, size in bytes, -1 for unlimited): the path's length. The copy
// is cut to size - 1 bytes and always terminated; size 0 copies nothing.
GUEST_FN(f_002798a8) {
    const auto& p = ref<PlatformFile>(r0).path;
    const u32 n = p.end - p.begin;
    if (r2 == 0) return ret(n);
    if (r2 > n) {
        std::memcpy(ptr<void>(r1), ptr<void>(p.begin), n + 1);
    } else {
        std::memcpy(ptr<void>(r1), ptr<void>(p.begin), r2 - 1);
        ref<u8>(r1 + r2 - 1) = 0;
    }
    return ret(n);
}
