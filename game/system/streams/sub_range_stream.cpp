// SubRangeIoStream: an IoStream over the window [base, base + length) of a parent IoStream. It
// positions the parent before every read and write and never reaches outside its window.
#include "game/core/kernel_types.h"
#include "game/system/streams/io_stream.h"
#include "game/system/streams/stream_types.h"
#include "guest_data.h"
#include "protos.h"

GUEST_TABLE(vt_SubRangeIoStream, f_0026cd0c, f_0026e720, f_0026cd10, f_0026cd24, f_0026cd00, f_0026cd84,
            f_0026cd8c, f_0026cd58, f_0026cdb8, f_0026cdc0, f_0026cdc8, f_0026cdec, f_0026ce7c, f_0026ce8c,
            f_0026cf2c, f_0026cf34);

namespace {
SubRangeIoStream& S(u32 s) { return ref<SubRangeIoStream>(s); }
bool open(const SubRangeIoStream& s) { return s.access != 0 && s.parent != 0; }
bool place_parent(const SubRangeIoStream& s, u32 sp) {
    return lo32(vcall(s.parent, io_slot::SEEK, s.base + s.position, 0, 0, sp)) != 0;
}
}  // namespace

GUEST_FN(f_0026cd00) { return ret(TYPE_ID_SUB_RANGE_STREAM); }
GUEST_FN(f_0026cd0c) { return ret(r0); }
GUEST_FN(f_0026cd10) { return ret(u32(++S(r0).count)); }

GUEST_FN(f_0026cd24) {
    auto& s = S(r0);
    if (s.count > 1) return ret(u32(--s.count));
    vcall(r0, io_slot::DELETING_DESTRUCTOR, 0, 0, 0, sp);
    return ret(0);
}

// Close: back to the all-zero state; 1 either way.
GUEST_FN(f_0026cd58) {
    auto& s = S(r0);
    if (s.access) s.length = s.access = s.parent = s.base = s.position = 0;
    return ret(1);
}

GUEST_FN(f_0026cd84) { return ret(S(r0).access); }

// Last error: the parent's (arguments passed on), 0 without one.
GUEST_FN(f_0026cd8c) {
    const auto& s = S(r0);
    return ret(s.parent ? lo32(vcall(s.parent, io_slot::LAST_ERROR, r1, r2, r3, sp)) : 0);
}

GUEST_FN(f_0026cdb8) { return ret(S(r0).length); }
GUEST_FN(f_0026cdc0) { return ret(0); }

// Tell (stream, origin): 0 the position, 2 the position minus the length, else 0.
GUEST_FN(f_0026cdc8) {
    const auto& s = S(r0);
    if (r1 == 0) return ret(s.position);
    if (r1 == 2) return ret(s.position - s.length);
    return ret(0);
}

// Seek (stream, offset, whence): a target inside the window becomes the position (1); a target
// at or past its end (a negative one included) leaves the position at the end and answers 0.
GUEST_FN(f_0026cdec) {
    auto& s = S(r0);
    if (!s.access) return ret(0);
    if (r2 == 1) return f_0026cdec(r0, s.position + r1, 0, 0, sp);
    if (r2 == 2) return f_0026cdec(r0, s.length + r1, 0, 0, sp);
    if (r2 != 0) return ret(0);
    if (r1 < s.length) {
        s.position = r1;
        return ret(1);
    }
    s.position = s.length;
    return ret(0);
}

GUEST_FN(f_0026ce7c) { return ret(S(r0).length - S(r0).position); }

// Read (stream, destination, count): the count read, cut to the window; -1 when closed, when the
// parent cannot be positioned or reads short.
GUEST_FN(f_0026ce8c) {
    auto& s = S(r0);
    if (!open(s) || !place_parent(s, sp)) return ret(u32(-1));
    const u32 left = lo32(vcall(r0, io_slot::REMAINING, 0, 0, 0, sp));
    const u32 n = r2 < left ? r2 : left;
    if (lo32(vcall(s.parent, io_slot::READ, r1, n, 0, sp)) != n) return ret(u32(-1));
    s.position += n;
    return ret(n);
}

GUEST_FN(f_0026cf2c) { return ret(1); }

// Write (stream, source, count): the bytes that fit in the window go to the parent; 1 only when
// all of them fitted and were written.
GUEST_FN(f_0026cf34) {
    auto& s = S(r0);
    if (!open(s) || !place_parent(s, sp)) return ret(0);
    const u32 left = s.length - s.position;
    const u32 n = r2 < left ? r2 : left;
    if (!lo32(vcall(s.parent, io_slot::WRITE, r1, n, 0, sp))) return ret(0);
    s.position += n;
    return ret(n == r2 ? 1 : 0);
}

// Deleting destructor (the destructor is empty).
GUEST_FN(f_0026e720) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
