// The path stream holder: opens a path as a platform file, or reads the whole file into a
// memory stream, and keeps the stream it made.
#include "game/core/kernel_types.h"
#include "protos.h"

namespace {
constexpr u32 PLATFORM_FILE_SIZE = 168;

void free_plain(PlainWString& s, u32 sp) {
    if (s.begin && s.cap - s.begin > 3) f_0027e644(s.begin, 0, 0, 0, sp);
}
}  // namespace

// Path stream holder (storage, 8-bit path, kind, context word): kind 0 keeps a platform file on the
// path, kind 1 the whole file in a memory stream.
GUEST_FN(f_0028b3a4) {
    auto& h = ref<StreamSource>(r0);
    h.vtable = gaddr(vt_StreamSource);
    h.mode = r2;
    h.allocator = r3;
    h.stream = 0;
    WordArray bytes;
    f_001a76d0(gaddr(&bytes), r1, 0, 0, sp);
    PlainWString wide, path;
    f_0028b1e8(gaddr(&wide), gaddr(&bytes), 0, 0, sp);
    if (bytes.begin && bytes.cap - bytes.begin > 1) f_0027e644(bytes.begin, 0, 0, 0, sp);
    f_0028aab4(gaddr(&path), 0, gaddr(&wide), 0, sp);
    if (r2 == 0) {
        const u32 file = lo32(f_0027e8e8(PLATFORM_FILE_SIZE, 0, 0, 0, sp));
        if (file) f_0027b204(file, path.begin, 0, 0, sp);
        h.stream = file;
    } else if (r2 == 1) {
        h.stream = lo32(f_0028a718(r0, path.begin, 0, 0, sp));
    }
    free_plain(wide, sp);
    free_plain(path, sp);
    return ret(r0);
}
