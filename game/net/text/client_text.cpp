// The HTTP client's C-string routines: case-insensitive search and compares, and bounded copies
// and appends that never write past the capacity they are given.
#include "game/net/text/client_text.h"

#include "host.h"
#include "protos.h"

namespace {

u8 byte_at(u32 a) { return ref<u8>(a); }
u8 ascii_lower(u8 c) { return c >= 'A' && c <= 'Z' ? u8(c + 32) : c; }

// The C library's lower-case table (indexed by character + 1).
u32 lower_table() { return ref<u32>(data_object("_tolower_tab_")); }
u32 table_lower(u32 table, u8 c) { return ref<u16>(table + 2 * (u32(c) + 1)); }

}  // namespace

// TextFindNoCase (text, pattern): first occurrence, letters compared through the lower-case table.
GUEST_FN(f_003b6b70) {
    if (!r0 || !r1 || !byte_at(r1)) return 0;
    const u32 table = lower_table();
    for (u32 t = r0; byte_at(t); t++) {
        u32 i = 0;
        while (byte_at(r1 + i) && byte_at(t + i) &&
               table_lower(table, byte_at(t + i)) == table_lower(table, byte_at(r1 + i)))
            i++;
        if (!byte_at(r1 + i)) return ret(t);
    }
    return 0;
}

// TextCompareNoCase (a, b): difference of the first differing characters ('A'-'Z' as 'a'-'z').
GUEST_FN(f_003b6c58) {
    for (u32 i = 0;; i++) {
        const u8 a = ascii_lower(byte_at(r0 + i)), b = ascii_lower(byte_at(r1 + i));
        if (a != b || !a) return ret(u32(s32(a) - s32(b)));
    }
}

// TextCompareNoCaseN (a, b, n): the same over at most n characters.
GUEST_FN(f_003b6cbc) {
    for (u32 i = 0; s32(i) < s32(r2); i++) {
        const u8 a = ascii_lower(byte_at(r0 + i)), b = ascii_lower(byte_at(r1 + i));
        if (a != b || !a) return ret(u32(s32(a) - s32(b)));
    }
    return 0;
}

// TextCopyBounded (destination, capacity, source, limit): count copied.
GUEST_FN(f_003b6d38) {
    const s32 capacity = s32(r1), limit = s32(r3);
    if (capacity <= 0) return 0;
    s32 n = 0;
    if (limit > 0)
        while (n < capacity - 1 && n < limit && byte_at(r2 + n)) {
            ref<u8>(r0 + n) = byte_at(r2 + n);
            n++;
        }
    ref<u8>(r0 + n) = 0;
    return ret(u32(n));
}

// TextAppendBounded (destination, source, capacity): the resulting length.
GUEST_FN(f_003b6db4) {
    const s32 capacity = s32(r2);
    if (capacity <= 0) return 0;
    s32 len = 0;
    while (len < capacity - 1 && byte_at(r0 + len)) len++;
    if (len == capacity - 1 && byte_at(r0 + len)) {
        ref<u8>(r0 + len) = 0;
        return ret(u32(len));
    }
    for (u32 s = r1; len < capacity - 1 && byte_at(s); s++) ref<u8>(r0 + len++) = byte_at(s);
    ref<u8>(r0 + len) = 0;
    return ret(u32(len));
}

// TextCopyTerminated (destination, source, capacity): strncpy, last byte always NUL.
GUEST_FN(f_003b6e70) {
    const s32 capacity = s32(r2);
    if (capacity <= 0) return ret(r0);
    imp_strncpy(r0, r1, r2, 0, sp);
    ref<u8>(r0 + capacity - 1) = 0;
    return ret(r0);
}
