// Helpers every unit of the element family uses: allocation through the default Allocator, empty
// and owning shared pointers, the shared one-bucket map array, strings, callbacks, corners of the
// first two layout points, and the clip slot of the 2D renderer's top state.
#include <cstring>

#include "game/render/renderer2d_types.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

// One null chain head and the end marker.
u32 g_ui_empty_buckets[2] = {0, 0xFFFFFFFFu};
u32 g_ui_layout_word = 0;

namespace uielem {

u32 allocate(u32 size, u32 sp) {
    const u32 allocator = lo32(f_00350930(0, 0, 0, 0, sp));
    return gallocator_aligned(allocator, size, 0, 0, 4, 0, sp);
}

// Accepts null, so growth code can pass the old storage of a vector that never had any.
void global_free(u32 block, u32 sp) {
    if (block) f_0027e660(block, 0, 0, 0, sp);
}

// The object half is null but a control block is still owned, so the result must be released like
// any other pointer. If the allocation fails, both halves are null.
SharedPtr empty_shared(u32 sp) {
    const u32 block = lo32(f_0027e7c4(sizeof(SharedControlBlock), 0, 0, 0, StackArgs(sp, {0, 0}).sp));
    if (block) ref<SharedControlBlock>(block) = {gaddr(vt_EmptyControlBlock), 1, 1, 16, 0, 0};
    return {0, block};
}

// The object's address is kept in the word just after the 16-byte block header. A zero `vtable`
// selects the element block's table.
SharedPtr owning_shared(u32 object, u32 sp, u32 vtable) {
    const u32 block = lo32(f_0027e7c4(20, 0, 0, 0, StackArgs(sp, {0, 0}).sp));
    if (block) {
        ref<SharedControlBlock>(block) = {vtable ? vtable : gaddr(vt_UiElementBlock), 1, 1, 20, 0x80, 0};
        ref<u32>(block + 16) = object;
    }
    return {object, block};
}

// Only the objects are compared, so two empty pointers count as equal and `dst` keeps its own
// block. The old value is released last, when `dst` already holds the new one.
void assign_shared(SharedPtr& dst, const SharedPtr& src, u32 sp) {
    if (dst.obj == src.obj) return;
    SharedPtr old = dst;
    shared_copy(dst, src);
    shared_release(old, sp);
}

void empty_slot(SharedPtr& slot, u32 sp) {
    if (!slot.obj) return;
    const u32 block = lo32(f_0027e7c4(20, 0, 0, 0, StackArgs(sp, {0, 0}).sp));
    if (block) {
        ref<SharedControlBlock>(block) = {gaddr(vt_EmptyControlBlock), 1, 1, 20, 0, 0};
        ref<u32>(block + 16) = 0;
    }
    SharedPtr old = slot;
    // The slot is overwritten before the release, so anything the release runs finds it already
    // empty.
    slot = {0, block};
    shared_release(old, sp);
}

void wstring_init(WString& s, u32 sp) {
    f_00348210(gaddr(&s.alloc), 0, 0, 0, sp);
    s.begin = s.end = wstring_empty_addr();
    s.cap_end = s.begin + 2;
}

void wstring_from(WString& s, const char16_t* t, u32 sp) {
    f_00348210(gaddr(&s.alloc), 0, 0, 0, sp);
    // The end is a byte address without the terminator: two code units end at t + 4.
    f_0003dbb0(gaddr(&s), gaddr(t), gaddr(t) + 2 * text_length(gaddr(t)), 0, sp);
}

void wstring_assign(WString& dst, const WString& src, u32 sp) {
    if (&dst == &src) return;
    f_000470b0(gaddr(&dst), src.begin, src.end, 0, sp);
}

void wstring_copy(WString& dst, const WString& src, u32 sp) {
    dst.alloc[0] = src.alloc[0];
    dst.alloc[1] = src.alloc[1];
    f_0003dbb0(gaddr(&dst), src.begin, src.end, 0, sp);
}

void wstring_free(WString& s, u32 sp) { f_00048dc4(gaddr(&s), 0, 0, 0, sp); }

// Names are short: their bytes are compared four at a time in line rather than by a library call.
bool wstring_equal(const WString& a, const WString& b) {
    // A length in bytes, not code units: a three-unit name has n = 6, compared as one word and
    // then two single bytes.
    const u32 n = a.end - a.begin;
    if (n != b.end - b.begin) return false;
    const u8* x = ptr<u8>(a.begin);
    const u8* y = ptr<u8>(b.begin);
    u32 i = 0;
    for (; i + 4 <= n; i += 4) {
        u32 u, v;
        std::memcpy(&u, x + i, 4);
        std::memcpy(&v, y + i, 4);
        if (u != v) return false;
    }
    for (; i < n; i++)
        if (x[i] != y[i]) return false;
    return true;
}

u32 text_length(u32 t) {
    u32 n = 0;
    while (ref<u16>(t + 2 * n)) n++;
    return n;
}

// Reads up to the zero unit, not `key.end`, and mixes in only the low byte of each unit. Units
// 0x0141 and 0x0041 therefore hash alike, and `wstring_equal` must tell such names apart within a
// chain. A null begin gives the basis.
u32 name_hash(const WString& key) {
    u32 h = uidata::kHashBasis;
    for (u32 a = key.begin; a && ref<u16>(a); a += 2) h = (h * uidata::kHashPrime) ^ (ref<u16>(a) & 0xFF);
    return h;
}

// Asks whether one more entry fits. Zero means keep the buckets; otherwise the result is the new
// count to hand to the rehash.
u32 growth_needed(UiNameMap& m, u32 sp) {
    u32 answer[2] = {0, 0};
    f_00293584(gaddr(answer), gaddr(&m.policy), m.bucketCount, m.size, StackArgs(sp, {1}).sp);
    return (answer[0] & 0xFF) ? answer[1] : 0;
}

u32 new_buckets(u32 n, u32 sp) {
    const u32 a = lo32(f_0027e7c4(4 * (n + 1), 0, 0x400000, 0, StackArgs(sp, {0, 0}).sp));
    if (!a) return 0;
    for (u32 i = 0; i < n; i++) ref<u32>(a + 4 * i) = 0;
    // The extra word is the end marker that the map's end position refers to: with n = 8 the block
    // has 36 bytes and the marker sits at offset 32.
    ref<u32>(a + 4 * n) = 0xFFFFFFFFu;
    return a;
}

bool insert_shared_slot(u32 vector, u32 pos, const SharedPtr& value, u32 sp) {
    auto& v = ref<LayoutPoints>(vector);
    SharedPtr copy;
    shared_copy(copy, value);  // before any move: the value may lie inside the vector
    const u32 slot = sizeof(SharedSlot);
    if (v.end != v.cap) {
        std::memmove(ptr<void>(pos + slot), ptr<void>(pos), v.end - pos);
        // The count taken by `copy` passes to the slot, so `copy` isn't released here.
        ref<SharedSlot>(pos) = {copy, 0};
        v.end += slot;
        return true;
    }
    // Three used slots in a full vector give room for six, with four in use afterwards.
    const u32 used = v.end - v.begin, bytes = used ? 2 * used : slot;
    const u32 fresh = lo32(f_0027e7c4(bytes, 0, 0, 0, StackArgs(sp, {0, 0}).sp));
    if (!fresh) {
        // Gives back the count taken above; the vector is unchanged.
        shared_release(copy, sp);
        return false;
    }
    const u32 before = pos - v.begin;
    if (before) std::memcpy(ptr<void>(fresh), ptr<void>(v.begin), before);
    ref<SharedSlot>(fresh + before) = {copy, 0};
    if (used - before) std::memcpy(ptr<void>(fresh + before + slot), ptr<void>(pos), used - before);
    // Frees only the storage: the slots moved bytewise, so their counts now belong to the new
    // block.
    global_free(v.begin, sp);
    v.begin = fresh;
    v.end = fresh + used + slot;
    v.cap = fresh + bytes;
    return true;
}

// Needs at least two points. The corners aren't sorted, so left may exceed right; the base
// rectangle orders them itself.
Corners corners(const UiElement& e, float px, float py, float pw, float ph) {
    const LayoutItem& a = point(e, 0);
    const LayoutItem& b = point(e, 1);
    return {int_corner(point_x(a, px, pw)), int_corner(point_y(a, py, ph)), int_corner(point_x(b, px, pw)),
            int_corner(point_y(b, py, ph))};
}

// `end` lies just past the last state, so the stack must not be empty.
u32 top_state(u32 renderer) { return ref<Renderer2D>(renderer).states.end - sizeof(Renderer2DState); }

void install_clip(u32 renderer, const SharedPtr& clip, u32 sp) {
    // An empty clip leaves the state's current one in place rather than clearing it.
    if (!clip.obj) return;
    auto& state = ref<Renderer2DState>(top_state(renderer));
    assign_shared(state.filter, clip, sp);
}

}  // namespace uielem
