// Helpers the animation, scene-graph and resource utilities share (see utility_support.h).
#include "game/camera/utility_support.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "guest_data.h"

// Empty control blocks: nothing to destroy, freed with global delete, nothing to dispose of.
GUEST_TABLE(vt_UtilityEmptyBlock, f_0005f790, f_0005f90c, f_0005f794);

namespace cu {

u32 counted_array(s32 n, u32 sp) {
    // The upper bound keeps the byte size far from 32-bit overflow: 0x3FFFFFF elements need 4 +
    // 0xFFFFFFC = 0x10000000 bytes. A count of 0 is accepted and yields a block that holds the
    // count word alone.
    if (n < 0 || n > 0x3FFFFFF) return 0;
    const u32 block = gallocator_allocate(default_allocator(sp), 4 + 4 * u32(n), 0, 0, sp);
    if (!block) return 0;
    ref<s32>(block) = n;
    return block + 4;
}

void free_counted_array(u32 data, u32 sp) {
    if (data) gallocator_free(default_allocator(sp), data - 4, 0, sp);
}

void wstr_empty(WString& s, u32 sp) {
    f_00348210(gaddr(s.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&s), 0, 0, 0, sp);
}

void wstr_literal(WString& s, const char16_t* text, u32 sp) {
    // The range passed below leaves the terminator out: u"ab" gives n = 2 and ends at text + 2.
    u32 n = 0;
    while (text[n]) n++;
    f_00348210(gaddr(s.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&s), gaddr(text), gaddr(text + n), 0, sp);
}

void wstr_copy(WString& s, u32 source, u32 sp) {
    const WString& src = ref<WString>(source);
    f_00348210(gaddr(s.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&s), src.begin, src.end, 0, sp);
}

void wstr_free(WString& s, u32 sp) { f_00048dc4(gaddr(&s), 0, 0, 0, sp); }

void wstr_assign(WString& s, u32 source, u32 sp) {
    const WString& src = ref<WString>(source);
    f_000470b0(gaddr(&s), src.begin, src.end, 0, sp);
}

// Just the low byte of the result carries the answer, so the rest is masked off.
bool wstr_equal(u32 a, u32 b, u32 sp) { return (lo32(f_000522cc(a, b, 0, 0, sp)) & 0xFF) != 0; }

s32 wstr_compare(u32 a, u32 b, u32 sp) {
    const WString& x = ref<WString>(a);
    const WString& y = ref<WString>(b);
    return s32(lo32(f_0004c248(x.begin, x.end, y.begin, y.end, sp)));
}

void report(const char* key, u32 name) {
    std::string text;
    const WString& w = ref<WString>(name);
    // At most 400 units are shown, so a long name is cut. A surrogate pair counts as two units and
    // prints as two question marks.
    for (u32 p = w.begin; p < w.end && text.size() < 400; p += 2) {
        const u16 c = ref<u16>(p);
        text.push_back(c >= 0x20 && c < 0x7F ? char(c) : '?');
    }
    std::fprintf(stderr, "[RESOURCE] %s=%s\n", key, text.c_str());
}

void shared_empty(SharedPtr& p, u32 sp) {
    p.obj = 0;
    p.ctrl = global_new(sizeof(SharedControlBlock), sp);
    if (p.ctrl) ref<SharedControlBlock>(p.ctrl) = {gaddr(vt_UtilityEmptyBlock), 1, 1, BLOCK_SIZE_EMPTY, 0, 0};
}

SharedPtr shared_owning(u32 obj, u32 vtable, u32 sp) {
    SharedPtr p{obj, global_new(sizeof(OwningBlock), sp)};
    if (p.ctrl) ref<OwningBlock>(p.ctrl) = {vtable, 1, 1, BLOCK_SIZE_OWNING, BLOCK_DISPOSES, 0, obj};
    return p;
}

SharedPtr shared_plain(u32 obj, u32 sp) {
    SharedPtr p{obj, global_new(sizeof(OwningBlock), sp)};
    // With the flag at 0, shared_release_with never takes the dispose slot of this table and hands
    // the object to its destroy callback instead.
    if (p.ctrl) ref<OwningBlock>(p.ctrl) = {gaddr(vt_UtilityEmptyBlock), 1, 1, BLOCK_SIZE_OWNING, 0, 0, obj};
    return p;
}

void shared_reset(SharedPtr& p, u32 sp) {
    SharedPtr old = p;
    shared_empty(p, sp);
    shared_release(old, sp);
}

// The handle keeps its old words afterwards, so the caller must not release it again. A handle
// without a block returns early with its object untouched.
void shared_release_with(SharedPtr& p, void (*destroy)(u32, u32), u32 sp) {
    const u32 ctrl = p.ctrl;
    if (!ctrl) return;
    auto& b = ref<OwningBlock>(ctrl);
    // Each handle holds one of both counts. Two handles start at 2/2; the first release gives 1/1,
    // the second 0/0. The object goes before the block, because disposal runs through the block.
    if (--b.use_count == 0) {
        if (b.flag & BLOCK_DISPOSES)
            vcall(ctrl, BLOCK_SLOT_DISPOSE, 0, 0, 0, sp);
        else if (p.obj)
            destroy(p.obj, sp);
    }
    if (--b.weak_count == 0) {
        vcall(ctrl, 0, 0, 0, 0, sp);
        global_delete(ctrl, sp);
    }
}

void shared_assign(SharedPtr& dst, const SharedPtr& src, u32 sp) {
    // Objects alone are compared, so two empty pointers count as equal and dst keeps its own
    // block. Below, the copy comes before the release because dropping the old object could also
    // destroy src.
    if (dst.obj == src.obj) return;
    SharedPtr old = dst;
    shared_copy(dst, src);
    shared_release(old, sp);
}

namespace {
// Entries move as raw bytes and the old storage is freed without releasing them, so the counts
// stay right. n must be at least the current size. On failure the vector is unchanged.
bool slot_vector_grow(ObjectVector& v, u32 n, u32 sp) {
    const u32 size = slot_vector_size(v);
    const u32 block = global_new(n * sizeof(SharedSlot), sp);
    if (!block) return false;
    if (size) std::memcpy(ptr<void>(block), ptr<void>(v.begin), size * sizeof(SharedSlot));
    if (v.begin) global_delete(v.begin, sp);
    v.begin = block;
    v.end = block + size * sizeof(SharedSlot);
    v.cap_end = block + n * sizeof(SharedSlot);
    return true;
}
}  // namespace

bool slot_vector_push(ObjectVector& v, const SharedPtr& p, u32 sp) {
    if (v.end == v.cap_end) {
        const u32 size = slot_vector_size(v);
        if (!slot_vector_grow(v, size ? 2 * size : 1, sp)) return false;
    }
    SharedSlot& s = ref<SharedSlot>(v.end);
    shared_copy(s.ptr, p);
    s.unused = 0;
    v.end += sizeof(SharedSlot);
    return true;
}

void slot_vector_reserve(ObjectVector& v, u32 n, u32 sp) {
    if ((v.cap_end - v.begin) / sizeof(SharedSlot) < n) slot_vector_grow(v, n, sp);
}

void slot_vector_clear(ObjectVector& v, u32 sp) {
    for (u32 e = v.begin; e != v.end; e += sizeof(SharedSlot)) shared_release_at(e, sp);
    v.end = v.begin;
}

void slot_vector_free(ObjectVector& v, u32 sp) {
    slot_vector_clear(v, sp);
    if (v.begin) global_delete(v.begin, sp);
    // Zeroed bounds make a second free do nothing and let a later push start again with one entry.
    v.begin = v.end = v.cap_end = 0;
}

}  // namespace cu
