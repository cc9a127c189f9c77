// Text engine helper routines: ASCII-case-insensitive comparison and search of 8-bit and UTF-16
// text, bounded and in-place UTF-16 copies, byte-order helpers, allocation helpers, release
// helpers of two counted classes, file-holder destructors and the error callbacks.
#include "game/text/text_internal.h"
#include "guest_data.h"

using namespace textengine;

namespace {
u8 fold8(u8 c) { return c >= 'A' && c <= 'Z' ? u8(c + 32) : c; }

const char k_message_read[] = "text engine: font data could not be read";
const char k_message_format[] = "text engine: font data is damaged";
const char k_message_memory[] = "text engine: out of memory";
const char k_message_warning[] = "text engine: font data warning";
const char k_arena_name[] = "text engine";
}  // namespace

GUEST_TABLE(vt_FileHolder, f_0038e848, f_00391040);
GUEST_TABLE(vt_StreamHolder, f_0038e870, f_00393ae4);

// Compare, 8-bit, A to Z folded.
GUEST_FN(f_0038e424) {
    for (u32 i = 0;; i++) {
        const u8 a = fold8(ref<u8>(r0 + i)), b = fold8(ref<u8>(r1 + i));
        if (a != b) return ret(u32(s32(s8(a)) - s32(s8(b))));
        if (!a) return ret(0);
    }
}

// Compare, UTF-16, A to Z folded.
GUEST_FN(f_0038e494) {
    for (u32 i = 0;; i++) {
        const u16 a = fold(ref<u16>(r0 + 2 * i)), b = fold(ref<u16>(r1 + 2 * i));
        if (a != b) return ret(u32(s32(a) - s32(b)));
        if (!a) return ret(0);
    }
}

// Search, 8-bit: first place where the pattern matches, folded.
GUEST_FN(f_0038e4fc) {
    if (!ref<u8>(r1)) return ret(r0);
    for (u32 t = r0; ref<u8>(t); t++) {
        u32 k = 0;
        while (ref<u8>(r1 + k) && fold8(ref<u8>(t + k)) == fold8(ref<u8>(r1 + k))) k++;
        if (!ref<u8>(r1 + k)) return ret(t);
    }
    return ret(0);
}

// Search, UTF-16.
GUEST_FN(f_0038e5c4) {
    if (!ref<u16>(r1)) return ret(r0);
    for (u32 t = r0; ref<u16>(t); t += 2) {
        u32 k = 0;
        while (ref<u16>(r1 + 2 * k) && fold(ref<u16>(t + 2 * k)) == fold(ref<u16>(r1 + 2 * k))) k++;
        if (!ref<u16>(r1 + 2 * k)) return ret(t);
    }
    return ret(0);
}

// Bounded copy, UTF-16: destination, source, capacity in units; answers the source length.
GUEST_FN(f_0038e7b4) {
    const u32 n = u16len(r1);
    if (r2 == 0) return ret(n);
    const u32 copy = n + 1 <= r2 ? n : r2 - 1;
    std::memmove(ptr<void>(r0), ptr<void>(r1), 2 * copy);
    ref<u16>(r0 + 2 * copy) = 0;
    return ret(n);
}

// Close a gap inside a WString: destination, source.
GUEST_FN(f_0038ef14) {
    if (r1 == r2) return ret(r1);
    WString& s = ref<WString>(r0);
    std::memmove(ptr<void>(r1), ptr<void>(r2), s.end - r2 + 2);
    s.end -= r2 - r1;
    return ret(r1);
}

// Widen bytes into 16-bit units: r1 bytes, r2 count, r3 destination.
GUEST_FN(f_0038d350) {
    for (u32 i = 0; i < r2; i++) ref<u16>(r3 + 2 * i) = ref<u8>(r1 + i);
    return ret(r2);
}

// Copy 16-bit units: r1 source, r2 count, r3 destination.
GUEST_FN(f_0038e798) {
    std::memmove(ptr<void>(r3), ptr<void>(r1), 2 * r2);
    return ret(r2);
}

// Big-endian 32-bit read.
GUEST_FN(f_0038dd80) {
    const u8* p = ptr<u8>(r0);
    return ret(u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]);
}

// Byte reversal.
GUEST_FN(f_0038dff8) { return ret(__builtin_bswap32(r0)); }

// Operator new with flags 0.
GUEST_FN(f_0038fb0c) { return f_0027e7c4(r0, 0, 0, 0, sp); }

// Pop a node from a free-list record {head, cursor, end, node size}.
GUEST_FN(f_0038fb38) {
    const u32 head = ref<u32>(r0);
    if (head) {
        ref<u32>(r0) = ref<u32>(head);
        return ret(head);
    }
    const u32 cursor = ref<u32>(r0 + 4), end = ref<u32>(r0 + 8), size = ref<u32>(r0 + 12);
    if (cursor + size <= end && cursor < end) {
        ref<u32>(r0 + 4) = cursor + size;
        return ret(cursor);
    }
    return f_0038fb0c(size, 0, 0, 0, sp);
}

// Allocate through an Allocator: r0 size, r2 allocator.
GUEST_FN(f_0038fb80) { return vcall(r2, 2, r0, 0, 0, sp); }

// Arena callbacks: allocate (size, size out, allocator) and free (block, allocator).
GUEST_FN(f_0038df9c) {
    ref<u32>(r1) = r0;
    return vcall(r2, 2, r0, gaddr(k_arena_name), 0, sp);
}
GUEST_FN(f_0038dfd4) { return vcall(r1, 4, r0, 0, 0, sp); }

namespace {
u64 release_counted(u32 obj, u32 count_at, u32 allocator_at, u32 sp) {
    s32& count = ref<s32>(obj + count_at);
    if (count >= 2) return ret(u32(--count));
    const u32 allocator = ref<u32>(obj + allocator_at);
    if (allocator) {
        vcall(obj, 0, 0, 0, 0, sp);
        release_block(allocator, obj, 0, sp);
    }
    return ret(0);
}
}  // namespace

GUEST_FN(f_0038e364) { return release_counted(r0, 140, 168, sp); }
GUEST_FN(f_0038e3c4) { return release_counted(r0, 16, 48, sp); }

// File-holder destructors.
GUEST_FN(f_0038e848) {
    ref<u32>(r0) = gaddr(vt_FileHolder);
    return f_002773e4(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00391040) {
    f_0038e848(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0038e870) {
    ref<u32>(r0) = gaddr(vt_StreamHolder);
    if (ref<u32>(r0 + 4)) f_0026d1a4(ref<u32>(r0 + 4), 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00393ae4) {
    f_0038e870(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Error callbacks: one fixed message each.
GUEST_FN(f_0038e8e8) {
    f_00035ee4(gaddr(k_message_read), 0, 0, 0, sp);
    return ret(1);
}
GUEST_FN(f_0038e904) {
    f_00035ee4(gaddr(k_message_format), 0, 0, 0, sp);
    return ret(1);
}
GUEST_FN(f_0038e920) {
    f_00035ee4(gaddr(k_message_memory), 0, 0, 0, sp);
    return ret(1);
}
GUEST_FN(f_0038e93c) {
    f_00035ee4(gaddr(k_message_warning), 0, 0, 0, sp);
    return ret(0);
}
