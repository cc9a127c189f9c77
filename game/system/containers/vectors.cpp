// The system layer's vectors of 4-byte elements (storage through an AllocatorRef) and its
// listener lists, whose removed entries stay as nulls until the list is compacted.
#include "game/system/containers/vectors.h"

#include <cstring>

#include "game/core/kernel_types.h"
#include "game/system/text/string_types.h"
#include "guest_data.h"
#include "protos.h"

GUEST_TABLE(vt_SysListenerList, f_00280c40, f_002814e4);

namespace {

WordVector& vec(u32 v) { return ref<WordVector>(v); }
u32 count(const WordVector& v) { return (v.end - v.begin) / 4; }

void free_storage(WordVector& v, u32 sp) {
    if (v.begin) vcall(v.alloc.allocator, ALLOC_SLOT_FREE, v.begin, v.cap - v.begin, 0, sp);
}

// Insert one word before the position (vector, position, address of the value).
u64 insert_word(u32 vr, u32 pos, u32 value_addr, u32 sp) {
    auto& v = vec(vr);
    // Read before anything moves: a value inside the vector itself keeps what it held.
    const u32 value = ref<u32>(value_addr);
    if (v.end != v.cap) {
        if (pos != v.end) {
            ref<u32>(v.end) = ref<u32>(v.end - 4);
            std::memmove(ptr<void>(pos + 4), ptr<void>(pos), v.end - 4 - pos);
        }
        ref<u32>(pos) = value;
        v.end += 4;
        return ret(0);
    }
    const u32 n = count(v);
    const u32 capacity = n == 0 ? 1 : 2 * n;
    const u32 fresh = lo32(f_00280a10(vr + offsetof(WordVector, alloc), capacity * 4, 0, 0, sp));
    const u32 before = pos - v.begin;
    if (before) std::memcpy(ptr<void>(fresh), ptr<void>(v.begin), before);
    ref<u32>(fresh + before) = value;
    if (v.end != pos) std::memcpy(ptr<void>(fresh + before + 4), ptr<void>(pos), v.end - pos);
    free_storage(v, sp);
    v.begin = fresh;
    v.end = fresh + 4 * (n + 1);
    v.cap = fresh + 4 * capacity;
    return ret(0);
}

}  // namespace

// Storage through an AllocatorRef (address of the AllocatorRef, byte size).
GUEST_FN(f_00280a10) {
    const auto& a = ref<AllocatorRef>(r0);
    return ret(lo32(vcall(a.allocator, ALLOC_SLOT_ALLOCATE, r1, 0, a.flags, sp)));
}

// Erase [first, last) (vector, first, last): answers first.
GUEST_FN(f_00280c9c) {
    auto& v = vec(r0);
    if (r1 != r2) {
        std::memmove(ptr<void>(r1), ptr<void>(r2), v.end - r2);
        v.end -= r2 - r1;
    }
    return ret(r1);
}

// Assign (destination, source): the destination holds the source's elements; a vector assigned
// to itself is left alone. New storage only when the elements exceed the capacity.
GUEST_FN(f_00281658) {
    if (r0 == r1) return ret(r0);
    auto& d = vec(r0);
    const auto& s = vec(r1);
    const u32 bytes = s.end - s.begin;
    if (bytes > d.cap - d.begin) {
        const u32 fresh = bytes ? lo32(f_00280a10(r0 + offsetof(WordVector, alloc), bytes, 0, 0, sp)) : 0;
        if (bytes) std::memcpy(ptr<void>(fresh), ptr<void>(s.begin), bytes);
        free_storage(d, sp);
        d.begin = fresh;
        d.end = d.cap = fresh + bytes;
        return ret(r0);
    }
    if (bytes) std::memmove(ptr<void>(d.begin), ptr<void>(s.begin), bytes);
    d.end = d.begin + bytes;
    return ret(r0);
}

// Copy constructor (new vector, source): the same AllocatorRef and exactly the source's elements.
GUEST_FN(f_002817ac) {
    auto& d = vec(r0);
    const auto& s = vec(r1);
    d.alloc = s.alloc;
    const u32 bytes = s.end - s.begin;
    d.begin = bytes ? lo32(f_00280a10(r0 + offsetof(WordVector, alloc), bytes, 0, 0, sp)) : 0;
    if (bytes) std::memcpy(ptr<void>(d.begin), ptr<void>(s.begin), bytes);
    d.end = d.cap = d.begin + bytes;
    return ret(r0);
}

// Insert one element before the position: four instances for the element types of the layer.
GUEST_FN(f_00280f9c) { return insert_word(r0, r1, r2, sp); }
GUEST_FN(f_00281178) { return insert_word(r0, r1, r2, sp); }
GUEST_FN(f_00281334) { return insert_word(r0, r1, r2, sp); }
GUEST_FN(f_00281830) { return insert_word(r0, r1, r2, sp); }

// Compaction (list): with removals pending, the null entries go, the others keep their order.
GUEST_FN(f_00280ad0) {
    auto& l = ref<SysListenerList>(r0);
    if (l.pending <= 0) return ret(r0);
    u32 out = l.entries.begin;
    for (u32 in = l.entries.begin; in != l.entries.end; in += 4)
        if (ref<u32>(in)) {
            ref<u32>(out) = ref<u32>(in);
            out += 4;
        }
    l.entries.end = out;
    l.pending = 0;
    return ret(r0);
}

// List destructor body (list), and the deleting form.
GUEST_FN(f_00280c40) {
    auto& l = ref<SysListenerList>(r0);
    l.vtable = gaddr(vt_SysListenerList);
    f_00280ad0(r0, 0, 0, 0, sp);
    free_storage(l.entries, sp);
    return ret(r0);
}
GUEST_FN(f_002814e4) {
    f_00280c40(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
