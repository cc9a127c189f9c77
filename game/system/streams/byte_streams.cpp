// The counted byte block that memory streams share, and the allocation of small stream objects
// behind an 8-byte header that remembers the allocator which made them.
#include "game/core/kernel_types.h"
#include "game/system/platform/allocation.h"
#include "game/system/streams/io_stream.h"
#include "game/system/streams/memory_stream.h"
#include "guest_data.h"
#include "protos.h"

// 0 destructor, 1 deleting destructor (the block carries the allocator header).
GUEST_TABLE(vt_SharedByteBuffer, f_0026d1a0, f_002765b4);

namespace {
constexpr char kHeaderName[] = "SysStreamObject";
constexpr char kBufferName[] = "SysStreamBuffer";

// This unit's cache of the system-layer allocator.
u32 system_allocator(u32 sp) {
    static u32 cache;
    if (!cache) cache = lo32(f_0027e560(0, 0, 0, 0, sp));
    return cache;
}
}  // namespace

// Allocation with header (object size, Allocator or 0): the object's storage, 8 bytes into a
// block whose first word keeps the allocator; 0 when the allocation fails.
GUEST_FN(f_00276cb4) {
    const u32 allocator = r1 ? r1 : lo32(f_00271914(0, 0, 0, 0, sp));
    const u32 block = lo32(vcall(allocator, ALLOC_SLOT_ALIGNED, r0 + ALLOC_HEADER, gaddr(kHeaderName), 0,
                                 StackArgs(sp, {4, 8}).sp));
    if (!block) return ret(0);
    ref<u32>(block) = allocator;
    return ret(block + ALLOC_HEADER);
}

// Deleting destructor of a buffer made with the header: the block goes back to its allocator.
GUEST_FN(f_002765b4) {
    ref<SharedByteBuffer>(r0).vtable = gaddr(vt_SharedByteBuffer);
    const u32 block = r0 - ALLOC_HEADER;
    vcall(ref<u32>(block), ALLOC_SLOT_FREE, block, 0, 0, sp);
    return ret(r0);
}

// Shared byte block constructor (buffer, size, name tag or 0): a new data block of that size from
// the system-layer allocator; no reference counted yet.
GUEST_FN(f_00275680) {
    auto& b = ref<SharedByteBuffer>(r0);
    b.vtable = gaddr(vt_SharedByteBuffer);
    b.allocator = system_allocator(sp);
    b.data = lo32(vcall(b.allocator, ALLOC_SLOT_ALLOCATE, r1, r2 ? r2 : gaddr(kBufferName), 0, sp));
    b.count = 0;
    b.owns = 1;
    return ret(r0);
}

// Buffer constructor of the regrow (buffer, data size, Allocator or 0, name tag or 0).
GUEST_FN(f_00271940) {
    auto& b = ref<SharedByteBuffer>(r0);
    b.vtable = gaddr(vt_SharedByteBuffer);
    b.allocator = r2 ? r2 : lo32(f_00271914(0, 0, 0, 0, sp));
    b.data = lo32(vcall(b.allocator, ALLOC_SLOT_ALLOCATE, r1, r3 ? r3 : gaddr(kBufferName), 0, sp));
    b.count = 0;
    b.owns = 1;
    return ret(r0);
}

// Destructor (empty).
GUEST_FN(f_0026d1a0) { return ret(r0); }

// Release: the last release frees an owned data block and then the buffer itself (slot 1).
GUEST_FN(f_0026d1a4) {
    auto& b = ref<SharedByteBuffer>(r0);
    if (b.count > 1) return ret(u32(--b.count));
    if (b.owns && b.data) vcall(b.allocator, ALLOC_SLOT_FREE, b.data, 0, 0, sp);
    vcall(r0, io_slot::DELETING_DESTRUCTOR, 0, 0, 0, sp);
    return ret(0);
}

// Allocation with header through a given allocator (object size, Allocator, name tag, flags):
// the object's storage 8 bytes into the block, or 0.
GUEST_FN(f_0026e564) {
    const u32 block =
        lo32(vcall(r1, ALLOC_SLOT_ALIGNED, r0 + ALLOC_HEADER, r2, r3, StackArgs(sp, {4, 8}).sp));
    if (!block) return ret(0);
    ref<u32>(block) = r1;
    return ret(block + ALLOC_HEADER);
}

// The second buffer class made with the header: its deleting destructor, as above.
GUEST_FN(f_00276b7c) {
    ref<SharedByteBuffer>(r0).vtable = gaddr(vt_SharedByteBuffer);
    const u32 block = r0 - ALLOC_HEADER;
    vcall(ref<u32>(block), ALLOC_SLOT_FREE, block, 0, 0, sp);
    return ret(r0);
}

namespace {
// The stream layer's static record; its words 22 to 27 (bytes 88 to 111) are this source's
// limits record.
s32 g_stream_layer_record[28];
}  // namespace

// Reset of the limits (any word): that word, and 0x7FFFFFFF in r1.
GUEST_FN(f_0026e6f0) {
    s32* w = g_stream_layer_record + 22;
    w[0] = w[1] = 0;
    w[2] = w[3] = 0x7FFFFFFF;
    w[4] = w[5] = 0;
    return ret(r0, 0x7FFFFFFF);
}
GUEST_INIT(f_0026e6f0);
