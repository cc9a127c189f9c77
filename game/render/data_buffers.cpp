// Data buffers: the counted buffer base (capacity, limit, position, mark), the byte buffer with its
// byte order, the heap-backed byte buffer the renderer keeps vertex data in, and the three byte
// orders (little-endian, big-endian, native).
#include "game/render/render3d_types.h"
#include "guest_data.h"

// Member-less classes of the family: a buffer built on the counted base, one built on DataBuffer.
GUEST_TABLE(vt_CountedBufferBase, f_00387a98, f_00387b2c, f_0036f5d8, f_0036f5f4);
GUEST_TABLE(vt_DataBuffer, f_00387b5c, f_00387c44, f_0036f5d8, f_0036f5f4);
GUEST_TABLE(vt_ByteDataBuffer, f_00387b84, f_00387c44, f_0036f5d8, f_0036f5f4);
// The heap buffer: slot 11 answers its data address, slot 12 is the (empty) synchronisation step
// called around handing that address to GL.
GUEST_TABLE(vt_HeapByteDataBuffer, f_00387e8c, f_00387f30, f_0036f5d8, f_0036f5f4, f_00387a70, f_00387a74,
            f_00387a7c, f_00387a84, f_00387dd4, f_00387cd4, f_00387cdc, f_00387dc0, f_00387dc8, f_00387dcc,
            f_00387dd0);
GUEST_TABLE(vt_LittleEndianOrder, f_00387cd8, f_00387ce0, f_00387c74, f_00387c94);
GUEST_TABLE(vt_BigEndianOrder, f_00387cd8, f_00387cf4, f_00387c9c, f_00387cbc);
GUEST_TABLE(vt_NativeOrder, f_00387cd8, f_00387d08, f_00387cc4, f_00387ccc);

namespace {
struct ByteOrderObject {
    u32 vtable;
};
ByteOrderObject g_orders[3];
}  // namespace

u32 g_current_byte_order;
u32 g_little_endian_order, g_big_endian_order, g_native_order;

// Static initialiser: the three byte orders. They hold nothing, so nothing is left for exit.
GUEST_FN(f_00387d1c) {
    g_orders[0].vtable = gaddr(vt_LittleEndianOrder);
    g_orders[1].vtable = gaddr(vt_BigEndianOrder);
    g_orders[2].vtable = gaddr(vt_NativeOrder);
    g_little_endian_order = gaddr(&g_orders[0]);
    g_big_endian_order = gaddr(&g_orders[1]);
    g_native_order = gaddr(&g_orders[2]);
    if (!g_current_byte_order) g_current_byte_order = g_native_order;
    return ret(0);
}
GUEST_INIT(f_00387d1c);

// ---- byte orders: put(order, address, value), get(order, address) ----

GUEST_FN(f_00387c74) {
    for (int i = 0; i < 4; i++) ref<u8>(r1 + i) = u8(r2 >> (8 * i));
    return ret(0);
}
GUEST_FN(f_00387c94) {
    u32 v = 0;
    for (int i = 0; i < 4; i++) v |= u32(ref<u8>(r1 + i)) << (8 * i);
    return ret(v);
}
GUEST_FN(f_00387c9c) {
    for (int i = 0; i < 4; i++) ref<u8>(r1 + i) = u8(r2 >> (24 - 8 * i));
    return ret(0);
}
GUEST_FN(f_00387cbc) {
    u32 v = 0;
    for (int i = 0; i < 4; i++) v |= u32(ref<u8>(r1 + i)) << (24 - 8 * i);
    return ret(v);
}
GUEST_FN(f_00387cc4) {
    store32(r1, r2);
    return ret(0);
}
GUEST_FN(f_00387ccc) { return ret(load32(r1)); }

// ---- constructors ----

GUEST_FN(f_00387ae8) {
    f_0036f3e8(r0, 0, 0, 0, sp);
    DataBuffer& b = ref<DataBuffer>(r0);
    b.vtable = gaddr(vt_DataBuffer);
    b.capacity = s32(r1);
    b.limit = 0;
    b.position = 0;
    b.mark = -1;
    return ret(r0);
}
GUEST_FN(f_00387bac) {
    f_00387ae8(r0, r1, 0, 0, sp);
    ByteDataBuffer& b = ref<ByteDataBuffer>(r0);
    b.base.vtable = gaddr(vt_ByteDataBuffer);
    b.order = g_current_byte_order;
    b.base.limit = s32(r1);
    return ret(r0);
}
GUEST_FN(f_00387edc) {
    f_00387bac(r0, r1, 0, 0, sp);
    HeapByteDataBuffer& b = ref<HeapByteDataBuffer>(r0);
    b.base.base.vtable = gaddr(vt_HeapByteDataBuffer);
    const u32 block = gallocator_allocate(scene::default_allocator(sp), r1 + 4, 0, 0, sp);
    if (block) {
        ref<u32>(block) = r1;
        b.data = block + 4;
    } else {
        b.data = 0;
    }
    return ret(r0);
}
// allocateHeapBuffer(byteSize) -> buffer or null
GUEST_FN(f_00387bf8) {
    const u32 obj = scene::allocate_object(sizeof(HeapByteDataBuffer), sp);
    if (!obj) return ret(0);
    return f_00387edc(obj, r0, 0, 0, sp);
}

// ---- destructors ----

GUEST_FN(f_00387e8c) {
    HeapByteDataBuffer& b = ref<HeapByteDataBuffer>(r0);
    if (b.data) gallocator_free(scene::default_allocator(sp), b.data - 4, ref<u32>(b.data - 4) + 4, sp);
    b.data = 0;
    f_00387b84(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00387f30) {
    f_00387e8c(r0, 0, 0, 0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}
GUEST_FN(f_00387b84) {
    f_00387ac0(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00387b5c) {
    f_00387ac0(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00387ac0) {
    f_0036f3c0(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00387a98) {
    f_0036f3c0(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00387b2c) {
    f_00387a98(r0, 0, 0, 0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}
GUEST_FN(f_00387c44) {
    f_00387b5c(r0, 0, 0, 0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}
GUEST_FN(f_00387ce0) {
    scene::global_delete(r0, sp);
    return ret(r0);
}
GUEST_FN(f_00387cf4) {
    scene::global_delete(r0, sp);
    return ret(r0);
}
GUEST_FN(f_00387d08) {
    scene::global_delete(r0, sp);
    return ret(r0);
}

// ---- position operations ----

GUEST_FN(f_00387a74) {
    ref<DataBuffer>(r0).limit = s32(r1);
    return ret(r0);
}
GUEST_FN(f_00387a7c) {
    ref<DataBuffer>(r0).position = s32(r1);
    return ret(r0);
}
GUEST_FN(f_00387a84) {
    DataBuffer& b = ref<DataBuffer>(r0);
    b.position = 0;
    b.mark = -1;
    return ret(r0);
}
// getInt(): the 32-bit value at the position in the buffer's byte order; the position moves on 4.
GUEST_FN(f_00387dd4) {
    HeapByteDataBuffer& b = ref<HeapByteDataBuffer>(r0);
    const u32 v =
        lo32(vcall(b.base.order, BYTE_ORDER_SLOT_GET, b.data + u32(b.base.base.position), 0, 0, sp));
    b.base.base.position += 4;
    return ret(v);
}

// ---- trivial operations ----

GUEST_FN(f_00387a70) { return ret(r0); }
GUEST_FN(f_00387cd4) { return ret(0); }
GUEST_FN(f_00387cd8) { return ret(r0); }
GUEST_FN(f_00387cdc) { return ret(0); }
// Slot 11: the data address.
GUEST_FN(f_00387dc0) { return ret(ref<HeapByteDataBuffer>(r0).data); }
// Slot 12: synchronisation around GL's use of the data; nothing to do for heap storage.
GUEST_FN(f_00387dc8) { return ret(r0); }
GUEST_FN(f_00387dcc) { return ret(0); }
GUEST_FN(f_00387dd0) { return ret(0); }
