// Editing global-heap UTF-16 strings in the middle: inserting a range (or one '/') at a position
// and erasing a prefix. Buffers come from global operator new; the shared empty buffer is never
// freed.
#include <cstring>

#include "game/core/kernel_types.h"
#include "protos.h"

namespace {

u32 length_of(const PlainWString& s) { return (s.end - s.begin) / 2; }
u32 capacity_of(const PlainWString& s) { return (s.cap - s.begin) / 2 - 1; }

u32 new_units(u32 units, u32 sp) {
    return lo32(f_0027e7c4(2 * (units + 1), 0, 0, 0, StackArgs(sp, {0, 0}).sp));
}

// Rebuilds the string in a buffer of `capacity` units with the source inserted at `at`.
void insert_into_new(PlainWString& s, u32 at, u32 src, u32 n, u32 capacity, u32 sp) {
    const u32 length = length_of(s), before = (at - s.begin) / 2;
    const u32 fresh = new_units(capacity, sp);
    std::memcpy(ptr<void>(fresh), ptr<void>(s.begin), 2 * before);
    std::memcpy(ptr<void>(fresh + 2 * before), ptr<void>(src), 2 * n);
    std::memcpy(ptr<void>(fresh + 2 * (before + n)), ptr<void>(at), 2 * (length - before));
    ref<u16>(fresh + 2 * (length + n)) = 0;
    if (s.begin && s.cap - s.begin > 3) f_0027e644(s.begin, 0, 0, 0, sp);
    s.begin = fresh;
    s.end = fresh + 2 * (length + n);
    s.cap = fresh + 2 * (capacity + 1);
}

const char16_t kSeparator[] = u"/";

}  // namespace

// Insert (string, insertion point, begin and end of the units to insert); the units may lie in
// the string itself.
GUEST_FN(f_002711a8) {
    auto& s = ref<PlainWString>(r0);
    const u32 at = r1, src = r2, n = (r3 - r2) / 2;
    if (n == 0) return ret(0);
    const u32 length = length_of(s);
    const bool room = length + n <= capacity_of(s);
    const bool apart = r3 <= s.begin || src >= s.cap;
    if (room && apart) {
        std::memmove(ptr<void>(at + 2 * n), ptr<void>(at), s.end + 2 - at);
        std::memcpy(ptr<void>(at), ptr<void>(src), 2 * n);
        s.end += 2 * n;
        return ret(0);
    }
    u32 capacity = length + n;
    if (!room) {
        const u32 old = capacity_of(s);
        const u32 step = old > 8 ? 2 * old : 8;
        if (step > capacity) capacity = step;
    }
    insert_into_new(s, at, src, n, capacity, sp);
    return ret(0);
}

// Insert one '/' (string, position).
GUEST_FN(f_002749a0) { return f_002711a8(r0, r1, gaddr(kSeparator), gaddr(kSeparator + 1), sp); }

// Erase the first count units (string, count); fewer when the string is shorter.
GUEST_FN(f_002719d0) {
    auto& s = ref<PlainWString>(r0);
    const u32 k = r1 < length_of(s) ? r1 : length_of(s);
    if (k) {
        std::memmove(ptr<void>(s.begin), ptr<void>(s.begin + 2 * k), s.end + 2 - (s.begin + 2 * k));
        s.end -= 2 * k;
    }
    return ret(r0);
}
