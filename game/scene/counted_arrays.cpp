// The counted short arrays (indices, strip lengths, keyframe values) and the counted integer
// array's construction: a count and a shared, counted block of elements.
#include "game/scene/counted_arrays.h"

#include <cstring>

#include "guest_data.h"

// Builds arrays of 1, 2 or 4 byte elements and tears them down again. construct_counted and
// clear_counted do the work, and the construct functions differ just in the table and element size
// they pass. An array holds a count and a reference to an ArrayBlock; whoever gives up the block's
// last reference frees the elements, which sit 4 bytes into their allocation, behind a copy of the
// count.
GUEST_TABLE(vt_CountedShortArray, f_0010cf3c, f_0010cf80, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394,
            f_0010cec0);
GUEST_TABLE(vt_CountedIntArray, f_0005bc9c, f_0005bce0, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394,
            f_0005bc20);

namespace scene {

void construct_counted(u32 array, u32 vtable, s32 count, u32 element_size, u32 sp) {
    f_0036f3e8(array, 0, 0, 0, sp);
    auto& a = ref<CountedArray>(array);
    a.vtable = vtable;
    // Set empty first, so each early return below leaves a valid array without a block.
    a.count = 0;
    a.block = 0;
    if (count <= 0) return;
    const u32 alloc = default_allocator(sp);
    // Four extra bytes hold the count in front of the elements: three shorts take 3 * 2 + 4 = 10
    // bytes.
    const u32 raw = gallocator_allocate(alloc, u32(count) * element_size + 4, 0, 0, sp);
    if (!raw) return;
    ref<s32>(raw) = count;
    const u32 data = raw + 4;
    std::memset(ptr<u8>(data), 0, size_t(count) * element_size);
    const u32 block = gallocator_aligned(alloc, sizeof(ArrayBlock), 0, 0, 4, 0, sp);
    if (!block) {
        // Nothing refers to the raw memory yet, so it would leak if it were not freed here.
        gallocator_free(alloc, raw, 0, sp);
        return;
    }
    f_0036f578(block, 0, 0, 0, sp);
    auto& b = ref<ArrayBlock>(block);
    b.vtable = gaddr(vt_ArrayBlock);
    b.data = data;
    b.element_size = s32(element_size);
    b.count = count;
    b.owns_data = 1;
    // The block's constructor leaves its count at 0; this is the array's own reference.
    add_ref(block, sp);
    // Must run before the new values are stored, because clearing zeroes count and block and would
    // give up the new block.
    vcall(array, SLOT_ARRAY_CLEAR, 0, 0, 0, sp);
    a.count = count;
    a.block = block;
}

void clear_counted(u32 array, u32 sp) {
    auto& a = ref<CountedArray>(array);
    const u32 block = a.block;
    a.count = 0;
    a.block = 0;
    if (!block) return;
    // Read before the release, since the block may be gone after it.
    const u8 owns = ref<ArrayBlock>(block).owns_data;
    const u32 data = ref<ArrayBlock>(block).data;
    // The allocation begins 4 bytes before the data. Elements are freed only if this was the last
    // reference and the block owns them.
    if (release(block, sp) && owns == 1 && data) gallocator_free(default_allocator(sp), data - 4, 0, sp);
}

}  // namespace scene

namespace {
void destroy_short(u32 a, u32 sp) {
    ref<CountedArray>(a).vtable = gaddr(vt_CountedShortArray);
    scene::clear_counted(a, sp);
    f_0036f3c0(a, 0, 0, 0, sp);
}
}  // namespace

// construct (array, count)
GUEST_FN(f_0010cdb0) {
    scene::construct_counted(r0, gaddr(vt_CountedShortArray), s32(r1), 2, sp);
    return ret(r0);
}
GUEST_FN(f_0010cec0) {
    scene::clear_counted(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0010cf3c) {
    destroy_short(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0010cf80) {
    destroy_short(r0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0010d0b0) {
    scene::construct_counted(r0, gaddr(vt_CountedIntArray), s32(r1), 4, sp);
    return ret(r0);
}

// ---- the byte and vertex-short arrays (file data of images and vertex arrays) ----

GUEST_TABLE(vt_CountedByteArray, f_00324e98, f_00324edc, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394,
            f_00324e1c);
GUEST_TABLE(vt_CountedVertexShortArray, f_00324fa4, f_00324fe8, f_0036f5d8, f_0036f5f4, f_0036f384,
            f_0036f394, f_00324f28);

namespace {
// Clearing has to precede the EngineObject destructor, which ends the object's life as an array.
void destroy_as(u32 a, u32 vtable, u32 sp) {
    ref<CountedArray>(a).vtable = vtable;
    scene::clear_counted(a, sp);
    f_0036f3c0(a, 0, 0, 0, sp);
}
}  // namespace

GUEST_FN(f_00325280) {
    scene::construct_counted(r0, gaddr(vt_CountedByteArray), s32(r1), 1, sp);
    return ret(r0);
}
GUEST_FN(f_00324e1c) {
    scene::clear_counted(r0, sp);
    return ret(r0);
}
GUEST_FN(f_00324e98) {
    destroy_as(r0, gaddr(vt_CountedByteArray), sp);
    return ret(r0);
}
GUEST_FN(f_00324edc) {
    destroy_as(r0, gaddr(vt_CountedByteArray), sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}
GUEST_FN(f_00325388) {
    scene::construct_counted(r0, gaddr(vt_CountedVertexShortArray), s32(r1), 2, sp);
    return ret(r0);
}
GUEST_FN(f_00324f28) {
    scene::clear_counted(r0, sp);
    return ret(r0);
}
GUEST_FN(f_00324fa4) {
    destroy_as(r0, gaddr(vt_CountedVertexShortArray), sp);
    return ret(r0);
}
GUEST_FN(f_00324fe8) {
    // The block is given up first; then the array object's own memory goes.
    destroy_as(r0, gaddr(vt_CountedVertexShortArray), sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}
