// The containers of the visibility system: doubly linked pointer lists whose nodes, and pointer
// vectors whose buffers, come from the game heap (a full vector doubles, one element when empty).
#pragma once

#include <cstring>

#include "game/camera/culling/culling_layout.h"
#include "game/scene/scene_types.h"
#include "protos.h"

namespace cull {

inline u32 heap_new(u32 size, u32 sp) { return lo32(f_0027e8e8(size, 0, 0, 0, sp)); }
inline void heap_delete(u32 block, u32 sp) {
    if (block) f_0027e660(block, 0, 0, 0, sp);
}

// ---- lists ----

inline void list_init(PointerList& l) {
    l.first = l.last = gaddr(&l);
    l.alloc = 0;
}
inline bool list_empty(const PointerList& l) { return l.first == gaddr(&l); }
inline PointerListNode& node_at(u32 n) { return ref<PointerListNode>(n); }

// Links node n before `at` (a node or the list itself).
inline void list_link_before(u32 at, u32 n) {
    const u32 prev = node_at(at).prev;
    node_at(n).next = at;
    node_at(n).prev = prev;
    node_at(prev).next = n;
    node_at(at).prev = n;
}
inline void list_unlink(u32 n) {
    node_at(node_at(n).prev).next = node_at(n).next;
    node_at(node_at(n).next).prev = node_at(n).prev;
}
// Appends a value; false when no node could be had.
inline bool list_append(PointerList& l, u32 value, u32 sp) {
    const u32 n = heap_new(sizeof(PointerListNode), sp);
    if (!n) return false;
    node_at(n).value = value;
    list_link_before(gaddr(&l), n);
    return true;
}
inline bool list_contains(const PointerList& l, u32 value) {
    for (u32 n = l.first; n != gaddr(&l); n = node_at(n).next)
        if (node_at(n).value == value) return true;
    return false;
}
// Removes every node holding `value`; answers how many went.
inline int list_remove(PointerList& l, u32 value, u32 sp) {
    int removed = 0;
    for (u32 n = l.first; n != gaddr(&l);) {
        const u32 next = node_at(n).next;
        if (node_at(n).value == value) {
            list_unlink(n);
            heap_delete(n, sp);
            removed++;
        }
        n = next;
    }
    return removed;
}
// Removes the first node holding `value`.
inline bool list_remove_first(PointerList& l, u32 value, u32 sp) {
    for (u32 n = l.first; n != gaddr(&l); n = node_at(n).next)
        if (node_at(n).value == value) {
            list_unlink(n);
            heap_delete(n, sp);
            return true;
        }
    return false;
}
inline void list_clear(PointerList& l, u32 sp) {
    for (u32 n = l.first; n != gaddr(&l);) {
        const u32 next = node_at(n).next;
        heap_delete(n, sp);
        n = next;
    }
    l.first = l.last = gaddr(&l);
}
// The ordered merge of `from` into `into` by value (the nodes of `from` move; it ends empty).
inline void list_merge(PointerList& into, PointerList& from) {
    if (&into == &from) return;
    u32 a = into.first;
    u32 b = from.first;
    while (a != gaddr(&into) && b != gaddr(&from)) {
        if (node_at(b).value < node_at(a).value) {
            const u32 next = node_at(b).next;
            list_unlink(b);
            list_link_before(a, b);
            b = next;
        } else {
            a = node_at(a).next;
        }
    }
    while (b != gaddr(&from)) {
        const u32 next = node_at(b).next;
        list_unlink(b);
        list_link_before(gaddr(&into), b);
        b = next;
    }
}
template <class F>
void list_each(const PointerList& l, F&& f) {
    for (u32 n = l.first; n != gaddr(&l);) {
        const u32 next = node_at(n).next;
        f(node_at(n).value);
        n = next;
    }
}

// ---- records ----

// A record's visible state: its node's rendering switch, or its own byte without a node.
inline u8 record_state(const CullRecord& r) {
    return r.node ? ref<Node>(r.node).rendering_enabled : r.visible;
}

// ---- vectors ----

inline u32 vec_count(const ObjectVector& v, u32 element = 4) { return (v.end - v.begin) / element; }
inline u32 vec_at(const ObjectVector& v, u32 i) { return ref<u32>(v.begin + 4 * i); }

// Room for at least `count` elements of `element` bytes; false when no buffer could be had.
inline bool vec_reserve(ObjectVector& v, u32 count, u32 element, u32 sp) {
    const u32 room = (v.cap_end - v.begin) / element;
    if (room >= count) return true;
    const u32 used = v.end - v.begin;
    const u32 buffer = heap_new(count * element, sp);
    if (!buffer) return false;
    if (used) std::memcpy(ptr<void>(buffer), ptr<void>(v.begin), used);
    heap_delete(v.begin, sp);
    v.begin = buffer;
    v.end = buffer + used;
    v.cap_end = buffer + count * element;
    return true;
}
// Appends `element` bytes from `data`, doubling a full buffer.
inline bool vec_append_bytes(ObjectVector& v, const void* data, u32 element, u32 sp) {
    if (v.end == v.cap_end) {
        const u32 count = vec_count(v, element);
        if (!vec_reserve(v, count ? 2 * count : 1, element, sp)) return false;
    }
    std::memcpy(ptr<void>(v.end), data, element);
    v.end += element;
    return true;
}
inline bool vec_append(ObjectVector& v, u32 word, u32 sp) { return vec_append_bytes(v, &word, 4, sp); }
// Removes element i by moving the last element into its place.
inline void vec_remove_swap(ObjectVector& v, u32 i, u32 element = 4) {
    const u32 last = v.end - element;
    const u32 at = v.begin + i * element;
    if (at != last) std::memcpy(ptr<void>(at), ptr<void>(last), element);
    v.end = last;
}
inline void vec_free(ObjectVector& v, u32 sp) {
    heap_delete(v.begin, sp);
    v.begin = v.end = v.cap_end = 0;
}

}  // namespace cull
