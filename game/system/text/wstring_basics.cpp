// The out-of-line WString operations the core runtime uses: range initialiser, assign, append,
// erase and the destructor body, and the shared empty buffer every empty string points at.
#include "game/system/text/wstring.h"
#include "protos.h"

alignas(4) u16 g_wstring_empty[2];

namespace {
u32 alloc_of(u32 s) { return s + offsetof(WString, alloc); }

void move_units(u32 dst, u32 src, u32 units, u32 sp) {
    if (units) imp_memmove(dst, src, units * 2, 0, sp);
}

void release_buffer(u32 s, u32 sp) {
    WString& w = ref<WString>(s);
    if (wstring_owns(w)) f_00348290(alloc_of(s), w.begin, (w.cap_end - w.begin) & ~1u, 0, sp);
}

// A new buffer by the growth step: room for max(step, required) characters and the terminator.
u32 grow_units(const WString& w, u32 required) {
    u32 cap = wstring_capacity(w);
    u32 step = cap > 8 ? 2 * cap : 8;
    return (step > required ? step : required) + 1;
}
}  // namespace

// Range initialiser (string, begin, end): the three pointers are overwritten.
GUEST_FN(f_0003dbb0) {
    WString& w = ref<WString>(r0);
    u32 n = (r2 - r1) / 2;
    if (n == 0) {
        w.begin = w.end = wstring_empty_addr();
        w.cap_end = w.begin + 2;
        g_wstring_empty[0] = 0;
        return ret(w.begin);
    }
    u32 buf = lo32(f_00348298(alloc_of(r0), 2 * n + 2, 0, 0, sp));
    move_units(buf, r1, n, sp);
    ref<u16>(buf + 2 * n) = 0;
    w.begin = buf;
    w.end = buf + 2 * n;
    w.cap_end = buf + 2 * n + 2;
    return ret(buf);
}

// Append a range (string, begin, end); the range may be the string itself.
GUEST_FN(f_00046f84) {
    WString& w = ref<WString>(r0);
    u32 n = (r2 - r1) / 2;
    if (n == 0) return ret(r0);
    u32 len = wstring_length(w);
    if (len + n <= wstring_capacity(w)) {
        // The old terminator is replaced last, so the string stays valid until the final store.
        move_units(w.end + 2, r1 + 2, n - 1, sp);
        ref<u16>(w.end + 2 * n) = 0;
        ref<u16>(w.end) = ref<u16>(r1);
        w.end += 2 * n;
        return ret(r0);
    }
    u32 units = grow_units(w, len + n);
    u32 buf = lo32(f_00348298(alloc_of(r0), units * 2, 0, 0, sp));
    move_units(buf, w.begin, len, sp);
    move_units(buf + 2 * len, r1, n, sp);
    ref<u16>(buf + 2 * (len + n)) = 0;
    release_buffer(r0, sp);
    w.begin = buf;
    w.end = buf + 2 * (len + n);
    w.cap_end = buf + 2 * units;
    return ret(r0);
}

// Erase [first, last): returns first.
GUEST_FN(f_00046a00) {
    WString& w = ref<WString>(r0);
    if (r1 == r2) return ret(r1);
    move_units(r1, r2, (w.end - r2) / 2 + 1, sp);
    w.end -= r2 - r1;
    return ret(r1);
}

// Assign a range (string, begin, end); the range may lie inside the string.
GUEST_FN(f_000470b0) {
    WString& w = ref<WString>(r0);
    u32 n = (r2 - r1) / 2;
    u32 len = wstring_length(w);
    if (n <= len) {
        move_units(w.begin, r1, n, sp);
        f_00046a00(r0, w.begin + 2 * n, w.end, 0, sp);
    } else {
        move_units(w.begin, r1, len, sp);
        f_00046f84(r0, r1 + 2 * len, r2, 0, sp);
    }
    return ret(r0);
}

// Destructor body: gives an owned buffer back through the string's allocator.
GUEST_FN(f_00048dc4) {
    release_buffer(r0, sp);
    return 0;
}

// A second entry of the destructor body, with the same effect.
GUEST_FN(f_00065708) { return f_00048dc4(r0, 0, 0, 0, sp); }

// Find one unit (string, unit, start index): its index, or -1.
GUEST_FN(f_001a9d40) {
    const WString& w = ref<WString>(r0);
    u32 len = wstring_length(w);
    for (u32 i = r2; i < len; i++)
        if (ref<u16>(w.begin + 2 * i) == u16(r1)) return ret(i);
    return ret(u32(-1));
}
