// The system layer's 8-bit string operations that the core runtime's records use: the shared
// empty buffers, the C-string constructor, the fixed-capacity append and the inline append.
#include <cstring>

#include "game/core/kernel_types.h"
#include "game/system/text/string_types.h"
#include "protos.h"

u8 g_empty_bytes[4];

namespace {
// Growth step: twice the capacity above 8, else 8; at least the required length.
u32 grown_capacity(u32 capacity, u32 required) {
    u32 step = capacity > 8 ? 2 * capacity : 8;
    return step > required ? step : required;
}
}  // namespace

// ByteString from a C string (string, text): the empty buffer for an empty text, else exactly
// length + 1 bytes from global new. Answers begin.
GUEST_FN(f_001a76d0) {
    auto& s = ref<WordArray>(r0);
    const u32 n = u32(std::strlen(ptr<char>(r1)));
    if (n == 0) {
        s.begin = s.end = gaddr(g_empty_bytes);
        s.cap = s.begin + 1;
        return ret(s.begin);
    }
    s.begin = lo32(f_0027e7c4(n + 1, 0, 0, 0, StackArgs(sp, {0, 0}).sp));
    std::memcpy(ptr<void>(s.begin), ptr<void>(r1), n + 1);
    s.end = s.begin + n;
    s.cap = s.begin + n + 1;
    return ret(s.begin);
}

// FixedByteString append (string, range begin, range end): in place; a range that does not fit
// the 127 characters is cut.
GUEST_FN(f_00281e88) {
    auto& s = ref<InlineByteString128>(r0);
    const u32 room = s.cap - 1 - s.end;
    u32 n = r2 - r1;
    if (n > room) n = room;
    std::memmove(ptr<void>(s.end), ptr<void>(r1), n);
    s.end += n;
    ref<u8>(s.end) = 0;
    return ret(r0);
}

// InlineByteString append (string, range begin, range end): grows through the AllocatorRef; the
// inline buffer is never released.
GUEST_FN(f_001ca8b0) {
    auto& s = ref<InlineByteStringHead>(r0);
    const u32 n = r2 - r1;
    if (n == 0) return ret(r0);
    const u32 length = s.end - s.begin;
    const u32 capacity = s.cap - s.begin - 1;
    if (length + n > capacity) {
        const u32 units = grown_capacity(capacity, length + n);
        u32 fresh = lo32(vcall(s.allocator, ALLOC_SLOT_ALLOCATE, units + 1, 0, s.flags, sp));
        std::memcpy(ptr<void>(fresh), ptr<void>(s.begin), length);
        // The range may lie inside the old buffer: copy it before that buffer goes.
        std::memcpy(ptr<void>(fresh + length), ptr<void>(r1), n);
        const bool owned = s.begin && s.cap - s.begin >= 2 && s.begin != s.inline_ptr;
        if (owned) vcall(s.allocator, ALLOC_SLOT_FREE, s.begin, s.cap - s.begin, 0, sp);
        s.begin = fresh;
        s.cap = fresh + units + 1;
    } else {
        std::memmove(ptr<void>(s.begin + length), ptr<void>(r1), n);
    }
    s.end = s.begin + length + n;
    ref<u8>(s.end) = 0;
    return ret(r0);
}

// InlineByteString destructor body (string): releases an owned buffer that is not the inline one.
GUEST_FN(f_00284a30) {
    auto& s = ref<InlineByteStringHead>(r0);
    if (s.begin && s.begin != s.inline_ptr && s.cap - s.begin >= 2)
        vcall(s.allocator, ALLOC_SLOT_FREE, s.begin, s.cap - s.begin, 0, sp);
    return ret(r0);
}
