// IndexBuffer: which vertices a submesh draws, as a run from a first index or as explicit 16-bit
// indices, with a primitive type and count, the draw range the renderer uses, and the strip
// lengths of its TriangleStripArray form.
#include <algorithm>
#include <cstring>

#include "game/scene/counted_arrays.h"
#include "guest_data.h"

GUEST_TABLE(vt_IndexBuffer, f_003649dc, f_00364bfc, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394,
            f_003648bc, f_003682bc, f_003682c0, f_003682b8, f_00369510, f_0036946c, f_003682bc, f_003688cc,
            f_00364388, f_00364390, f_003682c4, f_0036441c);

namespace {

IndexBuffer& ib(u32 a) { return ref<IndexBuffer>(a); }

void construct(u32 a, u32 sp) {
    f_00368844(a, 0, 0, 0, sp);
    IndexBuffer& b = ib(a);
    b.base.vtable = gaddr(vt_IndexBuffer);
    b.first_index = -1;
    b.primitive_count = -1;
    scene::construct_counted(gaddr(&b.indices), gaddr(vt_CountedShortArray), 0, 2, sp);
    scene::construct_counted(gaddr(&b.strip_lengths), gaddr(vt_CountedShortArray), 0, 2, sp);
    b.flag = 0;
    b.primitive_type = 0;
    b.ranges_begin = b.ranges_end = b.ranges_cap = 0;
}

// The array takes over `from`'s block with one reference added.
void take_block(u32 array, u32 from, u32 sp) {
    vcall(array, SLOT_ARRAY_CLEAR, 0, 0, 0, sp);
    const CountedArray& src = ref<CountedArray>(from);
    scene::add_ref(src.block, sp);
    ref<CountedArray>(array).count = src.count;
    ref<CountedArray>(array).block = src.block;
}

// Fills `array` with the values of a CountedIntArray truncated to 16 bits.
void set_shorts_from_ints(u32 array, u32 ints, u32 sp) {
    CountedArray temp;
    f_0010cdb0(gaddr(&temp), u32(ref<CountedArray>(ints).count), 0, 0, sp);
    take_block(array, gaddr(&temp), sp);
    f_0010cf3c(gaddr(&temp), 0, 0, 0, sp);
    const u32 to = scene::counted_data(array), from = scene::counted_data(ints);
    if (!to || !from) return;
    for (s32 i = 0; i < ref<CountedArray>(array).count; i++)
        ref<u16>(to + 2 * u32(i)) = u16(ref<u32>(from + 4 * u32(i)));
}

void destroy_array(u32 array, u32 sp) { f_0010cf3c(array, 0, 0, 0, sp); }

u64 destroy(u32 a, u32 sp) {
    IndexBuffer& b = ib(a);
    b.base.vtable = gaddr(vt_IndexBuffer);
    if (b.ranges_begin) scene::global_delete(b.ranges_begin, sp);
    b.ranges_begin = b.ranges_end = b.ranges_cap = 0;
    destroy_array(gaddr(&b.strip_lengths), sp);
    destroy_array(gaddr(&b.indices), sp);
    return f_00369238(a, 0, 0, 0, sp);
}

}  // namespace

// constructor (primitive type, primitive count, CountedIntArray of indices)
GUEST_FN(f_00364b5c) {
    construct(r0, sp);
    ib(r0).primitive_type = s32(r1);
    ib(r0).primitive_count = s32(r2);
    return f_00364a70(r0, r3, 0, 0, sp);
}
GUEST_FN(f_003647b4) {
    construct(r0, sp);
    return ret(r0);
}
GUEST_FN(f_00364838) {
    construct(r0, sp);
    return ret(r0);
}
GUEST_FN(f_003648bc) {
    const u32 a = scene::allocate_object(sizeof(IndexBuffer), sp);
    if (a) construct(a, sp);
    return ret(a);
}
GUEST_FN(f_003649dc) { return destroy(r0, sp); }
GUEST_FN(f_00364bfc) {
    destroy(r0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}
GUEST_FN(f_00364388) { return ret(u32(CLASS_INDEX_BUFFER)); }
GUEST_FN(f_00364390) {
    if (s32(r1) == CLASS_INDEX_BUFFER) return ret(1);
    return ret(s32(r1) == scene::class_id(r0, sp) ? 1 : 0);
}
GUEST_FN(f_0036441c) { return ret(r0); }

GUEST_FN(f_00364404) {
    ib(r0).first_index = s32(r1);
    return ret(r0);
}
GUEST_FN(f_0036440c) {
    ib(r0).primitive_count = s32(r1);
    return ret(r0);
}
GUEST_FN(f_00364414) {
    ib(r0).primitive_type = s32(r1);
    return ret(r0);
}
GUEST_FN(f_003643c4) {
    ib(r0).flag = 1;
    return ret(r0);
}
// the first `count` indices zero-extended into a 32-bit array (never more than are held)
GUEST_FN(f_003643d0) {
    const IndexBuffer& b = ib(r0);
    const u32 data = scene::counted_data(gaddr(&b.indices));
    const s32 n = data ? std::min(s32(r2), b.indices.count) : 0;
    for (s32 i = 0; i < n; i++) ref<u32>(r1 + 4 * u32(i)) = ref<u16>(data + 2 * u32(i));
    return ret(r0);
}

// explicit indices from a CountedIntArray
GUEST_FN(f_00364a70) {
    set_shorts_from_ints(gaddr(&ib(r0).indices), r1, sp);
    f_003645f4(r0, 0, 0, 0, sp);
    return ret(r0);
}
// explicit indices sharing a CountedShortArray's block
GUEST_FN(f_00364764) {
    take_block(gaddr(&ib(r0).indices), r1, sp);
    f_003645f4(r0, 0, 0, 0, sp);
    return ret(r0);
}
// strip lengths from a CountedIntArray
GUEST_FN(f_00364900) {
    set_shorts_from_ints(gaddr(&ib(r0).strip_lengths), r1, sp);
    return ret(r0);
}

// recompute the draw range
GUEST_FN(f_003645f4) {
    IndexBuffer& b = ib(r0);
    b.ranges_end = b.ranges_begin;
    DrawRange range{b.first_index, s32(u32(b.primitive_count) * 3u)};
    if (b.first_index < 0) {
        const u32 data = scene::counted_data(gaddr(&b.indices));
        const s32 n = data ? b.indices.count : 0;
        if (n <= 0) {
            range = {0, 0};  // nothing to draw
        } else {
            s32 lo = 0x7FFFFFFF, hi = 0;
            for (s32 i = 0; i < n; i++) {
                const s32 v = ref<u16>(data + 2 * u32(i));
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            range = {lo, hi + 1 - lo};
        }
    }
    f_00364420(gaddr(&b.ranges_begin), b.ranges_end, gaddr(&range), 0, sp);
    return ret(r0);
}

// insert a range (range vector, position, pair)
GUEST_FN(f_00364420) {
    u32& begin = ref<u32>(r0);
    u32& end = ref<u32>(r0 + 4);
    u32& cap = ref<u32>(r0 + 8);
    const DrawRange pair = ref<DrawRange>(r2);
    const u32 at = r1;
    if (end != cap) {
        std::memmove(ptr<u8>(at + 8), ptr<u8>(at), end - at);
        ref<DrawRange>(at) = pair;
        end += 8;
        return ret(r0);
    }
    const u32 used = end - begin;
    const u32 bytes = std::max(2 * used, 8u);
    const u32 fresh = scene::global_new(bytes, sp);
    const u32 head = at - begin;
    if (head) std::memcpy(ptr<u8>(fresh), ptr<u8>(begin), head);
    ref<DrawRange>(fresh + head) = pair;
    if (end > at) std::memcpy(ptr<u8>(fresh + head + 8), ptr<u8>(at), end - at);
    if (begin) scene::global_delete(begin, sp);
    begin = fresh;
    end = fresh + used + 8;
    cap = fresh + bytes;
    return ret(r0);
}
