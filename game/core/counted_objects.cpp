// Conventions shared by the reference-counted objects of the diagnostics framework: plain and
// atomic counting, interface queries by 32-bit id, allocation behind an allocator header,
// counted-pointer members, and the unit's small deleting and empty entries.
#include "game/core/log_types.h"
#include "guest_data.h"
#include "protos.h"

// The base table that a trivially destroyed object gets back before it is freed.
GUEST_TABLE(vt_CountedBase, f_00295620, f_00295624, f_00295628, f_00295a34, f_00295a34);

namespace {
constexpr u32 COUNT_WORD4 = 12;  // byte offset of the fourth word
constexpr u32 COUNT_WORD6 = 20;
constexpr u32 COUNT_REGISTRY = offsetof(DiagnosticsRegistry, count);
constexpr u32 COUNT_TRACE = offsetof(TraceLog, count);
constexpr u32 COUNT_MANAGER = offsetof(LogManager, count);

u64 plain_add(u32 obj, u32 at) {
    s32& count = ref<s32>(obj + at);
    count = count + 1;
    return ret(u32(count));
}

// A release of an object whose count is already 0 (released, or being destroyed) does nothing:
// the object is destroyed once.
u64 plain_release(u32 obj, u32 at, u32 sp) {
    s32& count = ref<s32>(obj + at);
    if (count <= 0) return 0;
    s32 now = count - 1;
    if (now > 0) {
        count = now;
        return ret(u32(now));
    }
    count = 0;
    vcall(obj, 3, 0, 0, 0, sp);
    return 0;
}

u64 atomic_add(u32 obj, u32 at, u32 sp) {
    u32 old = lo32(imp___atomic_inc(obj + at, 0, 0, 0, sp));
    return ret(old + 1);
}

// The count stays at 1 while the object is destroyed, so references taken and dropped by the
// destructor do not destroy it again.
u64 atomic_release(u32 obj, u32 at, u32 slot, u32 sp) {
    u32 old = lo32(imp___atomic_dec(obj + at, 0, 0, 0, sp));
    if (old == 1) {
        imp___atomic_swap(1, obj + at, 0, 0, sp);
        vcall(obj, slot, 0, 0, 0, sp);
    }
    return ret(old - 1);
}

u64 query(u32 obj, u32 id, std::initializer_list<u32> ids) {
    for (u32 known : ids)
        if (id == known) return ret(obj);
    return 0;
}

// Counted-pointer member at byte offset `at`.
u64 set_counted(u32 holder, u32 at, u32 value, u32 sp) {
    u32& member = ref<u32>(holder + at);
    u32 old = member;
    if (value == old) return ret(holder);
    if (value) vcall(value, 0, 0, 0, 0, sp);
    member = value;
    if (old) vcall(old, 1, 0, 0, 0, sp);
    return ret(holder);
}

u64 release_held(u32 holder, u32 sp) {
    u32 held = ref<u32>(holder);
    if (held) vcall(held, 1, 0, 0, 0, sp);
    return ret(holder);
}
}  // namespace

// ---- counting ----
GUEST_FN(f_00295680) { return plain_add(r0, COUNT_WORD4); }
GUEST_FN(f_00295694) { return plain_release(r0, COUNT_WORD4, sp); }
GUEST_FN(f_0029570c) { return plain_add(r0, COUNT_WORD4); }
GUEST_FN(f_00295720) { return plain_release(r0, COUNT_WORD4, sp); }
GUEST_FN(f_002957b0) { return plain_add(r0, COUNT_WORD4); }
GUEST_FN(f_002957c4) { return plain_release(r0, COUNT_WORD4, sp); }
GUEST_FN(f_002958d4) { return plain_add(r0, COUNT_WORD6); }
GUEST_FN(f_002958e8) { return plain_release(r0, COUNT_WORD6, sp); }
GUEST_FN(f_00295df4) { return atomic_add(r0, COUNT_REGISTRY, sp); }
GUEST_FN(f_00295d08) { return atomic_release(r0, COUNT_REGISTRY, 3, sp); }
GUEST_FN(f_00295e08) { return atomic_add(r0, COUNT_TRACE, sp); }
GUEST_FN(f_00295d58) { return atomic_release(r0, COUNT_TRACE, 8, sp); }
GUEST_FN(f_00295e28) { return atomic_add(r0, COUNT_MANAGER, sp); }
GUEST_FN(f_00295e20) { return atomic_add(r0 - 4, COUNT_MANAGER, sp); }
GUEST_FN(f_00295da4) { return atomic_release(r0, COUNT_MANAGER, 3, sp); }
GUEST_FN(f_00295d9c) { return atomic_release(r0 - 4, COUNT_MANAGER, 3, sp); }

// ---- interface queries ----
GUEST_FN(f_0029564c) { return query(r0, r1, {IID_COUNTED, IID_LOG_FILTER, IID_FILTER_OBJECT}); }
GUEST_FN(f_002956d8) { return query(r0, r1, {IID_COUNTED, IID_FORMATTER_OBJECT, IID_LOG_FORMATTER}); }
GUEST_FN(f_0029577c) { return query(r0, r1, {IID_COUNTED, IID_FORMATTER_OBJECT, IID_LINE_FORMATTER}); }
GUEST_FN(f_00296c0c) { return query(r0, r1, {IID_COUNTED, IID_REPORT, IID_REPORT + 1}); }
GUEST_FN(f_00296c40) { return query(r0, r1, {IID_COUNTED, IID_EVENT, IID_EVENT + 2}); }
GUEST_FN(f_00296ddc) { return query(r0, r1, {IID_COUNTED, IID_TRACE_LOG, IID_TRACE_LOG + 1}); }
GUEST_FN(f_002958b0) { return query(r0, r1, {IID_COUNTED, IID_LOG_OUTPUT}); }
GUEST_FN(f_002959f4) { return query(r0, r1, {IID_COUNTED, IID_TRACE_LOG}); }
GUEST_FN(f_00295a5c) { return query(r0, r1, {IID_COUNTED, IID_REGISTRY}); }
GUEST_FN(f_00296bd4) { return query(r0, r1, {IID_REGISTRY, IID_REGISTRY + 0x1F41B940, IID_COUNTED}); }
GUEST_FN(f_00296c74) {
    return query(r0, r1, {IID_TAGGED_FORMATTER, IID_TAGGED_FORMATTER + 0x1F41B920, IID_COUNTED});
}

// The log manager: three ids answered with the object, one with its second interface.
GUEST_FN(f_00295934) {
    if (r1 == IID_LOG_MANAGER || r1 == IID_LOG_MANAGER - 0x1F41CB77 || r1 == IID_MANAGER_SINK) return ret(r0);
    if (r1 == IID_MANAGER_DISPATCH) return ret(r0 + 4);
    return 0;
}
GUEST_FN(f_0029592c) { return f_00295934(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_00295924) { return ret(r0 + 4); }

// ---- allocation behind a header ----

// Allocate with header (object size, allocator or null, tag): the object 8 bytes into the block.
GUEST_FN(f_002988cc) {
    u32 alloc = r1 ? r1 : lo32(f_0027e560(0, 0, 0, 0, sp));
    StackArgs out(sp, {4, ALLOC_HEADER});
    u32 block = lo32(vcall(alloc, 3, r0 + ALLOC_HEADER, r2, 0, out.sp));
    if (!block) return 0;
    ref<u32>(block) = alloc;
    return ret(block + ALLOC_HEADER);
}

// Free through the header (object or null).
GUEST_FN(f_00297d70) {
    if (!r0) return 0;
    u32 block = r0 - ALLOC_HEADER;
    vcall(ref<u32>(block), 4, block, 0, 0, sp);
    return 0;
}

// Destroy a trivial object through its header.
GUEST_FN(f_00297d9c) {
    ref<u32>(r0) = gaddr(vt_CountedBase);
    f_00297d70(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Delete (object or null): its deleting destructor.
GUEST_FN(f_00295a18) {
    if (r0) vcall(r0, 3, 0, 0, 0, sp);
    return 0;
}

// Deleting destructors through the global delete.
GUEST_FN(f_00295b08) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00295b1c) { return f_00295b08(r0, 0, 0, 0, sp); }
GUEST_FN(f_0029ab3c) { return f_00295b08(r0, 0, 0, 0, sp); }
GUEST_FN(f_0029ab50) { return f_00295b08(r0, 0, 0, 0, sp); }

// ---- counted-pointer members ----
GUEST_FN(f_002980dc) { return set_counted(r0, 8, r1, sp); }
GUEST_FN(f_0029817c) { return set_counted(r0, 12, r1, sp); }
GUEST_FN(f_0029808c) { return set_counted(r0, 52, r1, sp); }
GUEST_FN(f_0029812c) { return set_counted(r0, 56, r1, sp); }
GUEST_FN(f_00295ab0) { return release_held(r0, sp); }
GUEST_FN(f_00295adc) { return release_held(r0, sp); }

// ---- empty operations ----
GUEST_FN(f_00295620) { return ret(r0, r1); }
GUEST_FN(f_00295624) { return ret(r0, r1); }
GUEST_FN(f_00295628) { return ret(r0, r1); }
GUEST_FN(f_0029ab30) { return ret(r0, r1); }
GUEST_FN(f_0029ab34) { return ret(r0, r1); }
GUEST_FN(f_0029ab38) { return ret(r0, r1); }
GUEST_FN(f_00295a34) { return 0; }
