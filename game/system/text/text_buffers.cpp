// Small text buffers of the file layer: the byte and UTF-16 scratch buffers (an inline area that
// moves to the system-layer allocator when a text outgrows it), the bounded UTF-16 copy, and the
// zero-filling growth of the 32-unit HeapInlineWString, with the configuration reader's helpers
// that set up new scratch buffers and hold a UTF-8 text as UTF-16.
#include <cstring>

#include "game/core/kernel_types.h"
#include "game/system/config/config_text.h"
#include "game/system/text/string_types.h"
#include "game/system/text/sys_strings.h"
#include "protos.h"

namespace {

constexpr char kScratchTag[] = "ScratchBuffer";
constexpr u32 SCRATCH_INLINE = 256;

u32 system_allocator(u32 sp) { return lo32(f_0027e560(0, 0, 0, 0, sp)); }

template <class Buffer>
void release_scratch(Buffer& b, u32 sp) {
    if (b.data != gaddr(b.storage) && b.data != b.external && b.data)
        vcall(system_allocator(sp), ALLOC_SLOT_FREE, b.data, 0, 0, sp);
    b.data = gaddr(b.storage);
    // The capacity goes back with the data: a later reserve must not trust the old heap size.
    b.capacity = SCRATCH_INLINE;
}

template <class Buffer>
u32 reserve_scratch(Buffer& b, u32 n, u32 unit, u32 sp) {
    if (b.capacity >= n) return b.data;
    release_scratch(b, sp);
    b.data = lo32(vcall(system_allocator(sp), ALLOC_SLOT_ALLOCATE, n * unit, gaddr(kScratchTag), 0, sp));
    b.capacity = n;
    return b.data;
}

bool owns(const HeapInlineWString32& s) { return s.begin && s.cap - s.begin >= 4 && s.begin != s.inline_ptr; }

}  // namespace

namespace cfgtext {

Utf8AsWide::Utf8AsWide(u32 utf8, u32 sp) {
    s.unused = 0;
    s.inline_ptr = s.begin = s.end = gaddr(s.storage);
    s.cap = s.begin + sizeof s.storage;
    s.storage[0] = 0;
    if (!utf8) return;
    const u32 n = lo32(f_0026d5fc(0, 0, utf8, 0xFFFFFFFFu, sp));
    f_00275870(gaddr(&s), n, 0, 0, sp);
    f_0026d5fc(s.begin, n + 1, utf8, 0xFFFFFFFFu, sp);
    text = s.begin;
}

void Utf8AsWide::release(u32 sp) {
    if (owns(s)) f_0027e660(s.begin, 0, 0, 0, sp);
    s.begin = s.end = s.inline_ptr;
    s.cap = s.begin + sizeof s.storage;
}

void init_scratch(WideScratchBuffer& b) {
    b.data = gaddr(b.storage);
    b.external = 0;
    b.capacity = SCRATCH_INLINE;
    b.storage[0] = 0;
}

void init_scratch(ScratchBuffer& b) {
    b.data = gaddr(b.storage);
    b.external = 0;
    b.capacity = SCRATCH_INLINE;
    b.storage[0] = 0;
}

}  // namespace cfgtext

// ScratchBuffer release (buffer): two copies of one operation.
GUEST_FN(f_0027647c) {
    release_scratch(ref<ScratchBuffer>(r0), sp);
    return ret(r0);
}
GUEST_FN(f_0027654c) {
    release_scratch(ref<ScratchBuffer>(r0), sp);
    return ret(r0);
}
// ScratchBuffer reserve (buffer, n bytes): the data pointer, 0 when the allocation failed.
GUEST_FN(f_00277a4c) { return ret(reserve_scratch(ref<ScratchBuffer>(r0), r1, 1, sp)); }

// WideScratchBuffer release (buffer) and reserve (buffer, n units).
GUEST_FN(f_002764e4) {
    release_scratch(ref<WideScratchBuffer>(r0), sp);
    return ret(r0);
}
GUEST_FN(f_00277be8) { return ret(reserve_scratch(ref<WideScratchBuffer>(r0), r1, 2, sp)); }

// Bounded copy (destination, NUL-terminated source, capacity in units): the source length. A
// source that does not fit is cut to capacity - 1 units and terminated.
GUEST_FN(f_0026e7b4) {
    const u32 n = sysstr::wide_length(r1);
    if (n < r2) {
        std::memcpy(ptr<void>(r0), ptr<void>(r1), 2 * (n + 1));
    } else if (r2 != 0) {
        std::memcpy(ptr<void>(r0), ptr<void>(r1), 2 * (r2 - 1));
        ref<u16>(r0 + 2 * (r2 - 1)) = 0;
    }
    return ret(n);
}

// HeapInlineWString: append n zero units (string, n), growing by the growth step when needed.
GUEST_FN(f_00275870) {
    auto& s = ref<HeapInlineWString32>(r0);
    const u32 len = (s.end - s.begin) / 2, capacity = (s.cap - s.begin) / 2 - 1;
    if (len + r1 > capacity) {
        const u32 units = sysstr::grown_capacity(capacity, len + r1);
        const u32 fresh = lo32(f_0027e8e8(2 * (units + 1), 0, 0, 0, sp));
        std::memcpy(ptr<void>(fresh), ptr<void>(s.begin), 2 * len);
        if (owns(s)) f_0027e660(s.begin, 0, 0, 0, sp);
        s.begin = fresh;
        s.end = fresh + 2 * len;
        s.cap = fresh + 2 * (units + 1);
    }
    std::memset(ptr<void>(s.end), 0, 2 * (r1 + 1));
    s.end += 2 * r1;
    return ret(r0);
}
