// TriangleStripArray: an IndexBuffer whose indices form triangle strips (an implicit run or
// explicit indices cut by strip lengths), turned into a plain triangle list on load.
#include "game/scene/counted_arrays.h"
#include "guest_data.h"

GUEST_TABLE(vt_TriangleStripArray, f_0036cafc, f_0036d0b4, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394,
            f_003648bc, f_003682bc, f_003682c0, f_003682b8, f_00369510, f_0036946c, f_003682bc, f_003688cc,
            f_0036ca20, f_0036ca28, f_003682c4, f_0036cb9c);

namespace {

IndexBuffer& ib(u32 a) { return ref<IndexBuffer>(a); }

u64 destroy(u32 a, u32 sp) {
    IndexBuffer& b = ib(a);
    b.base.vtable = gaddr(vt_TriangleStripArray);
    if (b.ranges_begin) scene::global_delete(b.ranges_begin, sp);
    b.ranges_begin = b.ranges_end = b.ranges_cap = 0;
    f_0010cf3c(gaddr(&b.strip_lengths), 0, 0, 0, sp);
    f_0010cf3c(gaddr(&b.indices), 0, 0, 0, sp);
    return f_00369238(a, 0, 0, 0, sp);
}

void append(WordVector& list, u32 value, u32 sp) {
    if (list.end != list.cap) {
        ref<u32>(list.end) = value;
        list.end += 4;
    } else {
        f_001d5b58(gaddr(&list), list.end, gaddr(&value), 0, sp);
    }
}

// Calls `emit(a, b, c)` for every triangle of the strips; explicit indices past the end of the
// index array end the walk.
template <typename Emit>
void for_each_triangle(const IndexBuffer& b, Emit emit) {
    const u32 lengths = scene::counted_data(gaddr(&b.strip_lengths));
    const s32 strips = lengths ? b.strip_lengths.count : 0;
    const bool explicit_indices = b.first_index == -1;
    const u32 indices = scene::counted_data(gaddr(&b.indices));
    const s64 held = indices ? b.indices.count : 0;
    s64 start = 0;
    for (s32 j = 0; j < strips; j++) {
        const s32 n = ref<u16>(lengths + 2 * u32(j));
        for (s32 i = 2; i < n; i++) {
            u32 t[3];
            if (explicit_indices) {
                if (start + i >= held) return;
                for (int k = 0; k < 3; k++) t[k] = ref<u16>(indices + 2 * u32(start + i - 2 + k));
                if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) continue;
            } else {
                // Implicit indices run to the last vertex a 16-bit index can name.
                if (s64(b.first_index) + start + i > 0xFFFF) return;
                for (int k = 0; k < 3; k++) t[k] = u32(s64(b.first_index) + start + i - 2 + k);
            }
            if (i % 2 == 0)
                emit(t[0], t[1], t[2]);
            else
                emit(t[0], t[2], t[1]);
        }
        start += n;
    }
}

}  // namespace

GUEST_FN(f_0036ca64) {
    f_003647b4(r0, 0, 0, 0, sp);
    ib(r0).base.vtable = gaddr(vt_TriangleStripArray);
    f_00364414(r0, PRIMITIVE_TRIANGLES, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0036ca98) {
    const u32 a = scene::allocate_object(sizeof(IndexBuffer), sp);
    if (!a) return ret(0);
    return f_0036ca64(a, 0, 0, 0, sp);
}
GUEST_FN(f_0036cafc) { return destroy(r0, sp); }
GUEST_FN(f_0036d0b4) {
    destroy(r0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0036ca20) { return ret(u32(CLASS_TRIANGLE_STRIP_ARRAY)); }
GUEST_FN(f_0036ca28) {
    const s32 id = s32(r1);
    if (id == CLASS_TRIANGLE_STRIP_ARRAY || id == CLASS_INDEX_BUFFER) return ret(1);
    return ret(id == scene::class_id(r0, sp) ? 1 : 0);
}

// to triangle list: a new IndexBuffer (count 0) listing every triangle, or null
GUEST_FN(f_0036cb9c) {
    const IndexBuffer& b = ib(r0);
    u32 triangles = 0;
    for_each_triangle(b, [&](u32, u32, u32) { triangles++; });
    // The list is sized up front, so appends never grow it.
    WordVector list{};
    if (triangles) {
        list.begin = list.end = list.cap = scene::global_new(12 * triangles, sp);
        if (list.begin) list.cap = list.begin + 12 * triangles;  // without a block appends must grow
    }
    for_each_triangle(b, [&](u32 x, u32 y, u32 z) {
        append(list, x, sp);
        append(list, y, sp);
        append(list, z, sp);
    });
    const s32 n = s32((list.end - list.begin) / 4);
    CountedArray ints;
    f_0010d0b0(gaddr(&ints), u32(n), 0, 0, sp);
    if (const u32 data = scene::counted_data(gaddr(&ints)))
        for (s32 i = 0; i < n; i++) ref<u32>(data + 4 * u32(i)) = ref<u32>(list.begin + 4 * u32(i));
    const u32 result = scene::allocate_object(sizeof(IndexBuffer), sp);
    if (result) f_00364b5c(result, PRIMITIVE_TRIANGLES, u32(n / 3), gaddr(&ints), sp);
    f_0005bc20(gaddr(&ints), 0, 0, 0, sp);
    f_0036f3c0(gaddr(&ints), 0, 0, 0, sp);
    if (list.begin) scene::global_delete(list.begin, sp);
    return ret(result);
}
