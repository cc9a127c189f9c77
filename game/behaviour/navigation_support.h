// Helpers of the navigation code: typed access to graphs, nodes, links and list entries, and the
// operations on the circular lists of list entries (global heap) that the graph, the nodes and
// the path follower keep.
#pragma once

#include "game/behaviour/navigation_layout.h"
#include "game/camera/utility_support.h"
#include "guest.h"

namespace nav {

inline NavGraph& G(u32 graph) { return ref<NavGraph>(graph); }
inline NavNode& N(u32 node) { return ref<NavNode>(node); }
inline ListEntry& L(u32 entry) { return ref<ListEntry>(entry); }

// An empty list: the sentinel points at itself.
inline void list_init(u32 head) { L(head).next = L(head).prev = head, L(head).item = 0; }
inline bool list_empty(u32 head) { return L(head).next == head; }

// A new entry for `item` linked before `at` (the sentinel for the back of the list).
inline void list_insert_before(u32 at, u32 item, u32 sp) {
    const u32 e = cu::global_new(sizeof(ListEntry), sp);
    ListEntry& x = L(e);
    x.item = item;
    x.next = at;
    x.prev = L(at).prev;
    L(x.prev).next = e;
    L(at).prev = e;
}
inline void list_push_back(u32 head, u32 item, u32 sp) { list_insert_before(head, item, sp); }
inline void list_push_front(u32 head, u32 item, u32 sp) { list_insert_before(L(head).next, item, sp); }

// Unlinks and frees one entry.
inline void list_remove(u32 entry, u32 sp) {
    ListEntry& x = L(entry);
    L(x.prev).next = x.next;
    L(x.next).prev = x.prev;
    cu::global_delete(entry, sp);
}

// Frees every entry; the list is then empty.
inline void list_clear(u32 head, u32 sp) {
    for (u32 e = L(head).next; e != head;) {
        const u32 next = L(e).next;
        cu::global_delete(e, sp);
        e = next;
    }
    L(head).next = L(head).prev = head;
}

inline u32 list_size(u32 head) {
    u32 n = 0;
    for (u32 e = L(head).next; e != head; e = L(e).next) n++;
    return n;
}
// The item of the k-th entry from the front, or 0.
inline u32 list_item(u32 head, u32 k) {
    u32 e = L(head).next;
    for (; e != head && k; k--) e = L(e).next;
    return e == head ? 0 : L(e).item;
}

// ---- geometry of positions (x, y, z) ----

inline float squared(const Vec4& a, const Vec4& b) {
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return dx * dx + dy * dy + dz * dz;
}
inline float dot3(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// An entity's world position (its GetPosition, copied) and up axis.
inline Vec4 entity_position(u32 entity, u32 sp) {
    return ref<Vec4>(lo32(vcall(entity, EntitySlot::GetPosition, 0, 0, 0, sp)));
}
Vec4 entity_up(u32 entity, u32 sp);

}  // namespace nav
