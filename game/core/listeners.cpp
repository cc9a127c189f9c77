// Listener lists (vectors of listener addresses that tolerate removal during a walk: a removed
// entry becomes null and the list is compacted after the walk) and the listener modules that
// keep two such lists and forward each event both to the event bus and to their listeners.
#include "game/core/kernel_types.h"
#include "game/system/platform/platform_events.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr u32 EVENT_CHARACTER = 0x103;

ListenerList& list_at(u32 a) { return ref<ListenerList>(a); }
u32 list_count(const ListenerList& l) { return (l.end - l.begin) / 4; }

}  // namespace

// Appends the listener unless it is null or present; a full vector doubles (at least one entry).
void listener_list_add(u32 list_addr, u32 listener, u32 sp) {
    auto& l = list_at(list_addr);
    if (!listener) return;
    for (u32 a = l.begin; a != l.end; a += 4)
        if (ref<u32>(a) == listener) return;
    if (l.end != l.cap) {
        ref<u32>(l.end) = listener;
        l.end += 4;
        return;
    }
    const u32 count = list_count(l);
    const u32 capacity = count ? 2 * count : 1;
    u32 fresh = lo32(f_00286ba4(list_addr, 4 * capacity, 0, 0, sp));
    if (count) std::memcpy(ptr<void>(fresh), ptr<void>(l.begin), 4 * count);
    ref<u32>(fresh + 4 * count) = listener;
    if (l.begin) vcall(l.allocator, ALLOC_SLOT_FREE, l.begin, l.cap - l.begin, 0, sp);
    l.begin = fresh;
    l.end = fresh + 4 * (count + 1);
    l.cap = fresh + 4 * capacity;
}

// Nulls the first entry equal to the listener; entries never move here.
void listener_list_remove(u32 list_addr, u32 listener) {
    auto& l = list_at(list_addr);
    for (u32 a = l.begin; a != l.end; a += 4) {
        if (ref<u32>(a) == listener) {
            ref<u32>(a) = 0;
            l.removed++;
            return;
        }
    }
}

void listener_list_compact(u32 list_addr) {
    auto& l = list_at(list_addr);
    if (l.removed <= 0) return;
    u32 out = l.begin;
    for (u32 a = l.begin; a != l.end; a += 4)
        if (ref<u32>(a)) {
            ref<u32>(out) = ref<u32>(a);
            out += 4;
        }
    l.end = out;
    l.removed = 0;
}

void listener_list_destroy(u32 list_addr, u32 sp) {
    listener_list_compact(list_addr);
    auto& l = list_at(list_addr);
    if (l.begin) vcall(l.allocator, ALLOC_SLOT_FREE, l.begin, l.cap - l.begin, 0, sp);
    l.begin = l.end = l.cap = 0;
}

// Walks a list by index, re-reading it after every call, and calls `slot` of every listener.
void listener_list_notify(u32 list_addr, u32 slot, u32 a, u32 b, u32 sp) {
    for (u32 i = 0;; i++) {
        auto& l = list_at(list_addr);
        if (i >= list_count(l)) break;
        u32 listener = ref<u32>(l.begin + 4 * i);
        if (listener) vcall(listener, slot, a, b, 0, sp);
    }
}

namespace {

void empty_list(ListenerList& l, u32 vtable, u32 allocator) { l = {vtable, 0, 0, 0, allocator, 0, 0}; }

// A counted event record on the caller's stack, with the module's event allocator.
void stack_event(PlatformEvent& e, u32 allocator, u32 sp) { f_002807a0(gaddr(&e), allocator, 0, 0, sp); }

}  // namespace

// The lists' own vtables (destructor, deleting destructor), one per place in an owner.
GUEST_TABLE(vt_ListenerListFirst, f_00286d98, f_002873b8);
GUEST_TABLE(vt_ListenerListSecond, f_00286ffc, f_0028741c);
GUEST_TABLE(vt_ListenerListHub, f_00287d9c, f_00288158);

// Listener module: 0 destructor, 1 deleting destructor, 2 attach (bus, allocator), 3 shut down,
// 4 to 7 add and remove list-two (key) and first-list (character) listeners.
GUEST_TABLE(vt_ListenerModule, f_00287548, f_00287480, f_00286a98, f_0028a710, f_00287330, f_00286b18,
            f_00287180, f_00286abc);
// The key event hubs of the application shell: the same slots, and 8 maps a platform key code.
GUEST_TABLE(vt_KeyEventHub, f_00284908, f_00284980, f_00286a98, f_0028a710, f_00287330, f_00286b18,
            f_00287180, f_00286abc, f_0028459c);
GUEST_TABLE(vt_KeyEventHubBase, f_002848e0, f_00284980, f_00286a98, f_0028a710, f_00287330, f_00286b18,
            f_00287180, f_00286abc, f_0028459c);

// Allocation for a list (list, size): allocator slot 2 with the size, 0 and the list's tag.
GUEST_FN(f_00286ba4) {
    auto& l = list_at(r0);
    return ret(lo32(vcall(l.allocator, ALLOC_SLOT_ALLOCATE, r1, 0, l.tag, sp)));
}

// Add (owner, listener): the module's first list, its second list, the hub's list.
GUEST_FN(f_00287180) {
    listener_list_add(gaddr(&ref<ListenerModule>(r0).first), r1, sp);
    return ret(r0);
}
GUEST_FN(f_00287330) {
    listener_list_add(gaddr(&ref<ListenerModule>(r0).second), r1, sp);
    return ret(r0);
}
GUEST_FN(f_002880d0) {
    listener_list_add(gaddr(&ref<LifecycleHub>(r0).listeners), r1, sp);
    return ret(r0);
}

// Remove (owner, listener).
GUEST_FN(f_00286abc) {
    listener_list_remove(gaddr(&ref<ListenerModule>(r0).first), r1);
    return ret(r0);
}
GUEST_FN(f_00286b18) {
    listener_list_remove(gaddr(&ref<ListenerModule>(r0).second), r1);
    return ret(r0);
}
GUEST_FN(f_00287908) {
    listener_list_remove(gaddr(&ref<LifecycleHub>(r0).listeners), r1);
    return ret(r0);
}

// Compact (list).
GUEST_FN(f_00286c48) {
    listener_list_compact(r0);
    return ret(r0);
}
GUEST_FN(f_00286df4) {
    listener_list_compact(r0);
    return ret(r0);
}
GUEST_FN(f_00287b04) {
    listener_list_compact(r0);
    return ret(r0);
}

// Destroy (list), and the deleting forms.
GUEST_FN(f_00286d98) {
    list_at(r0).vtable = gaddr(vt_ListenerListFirst);
    listener_list_destroy(r0, sp);
    return ret(r0);
}
GUEST_FN(f_00286ffc) {
    list_at(r0).vtable = gaddr(vt_ListenerListSecond);
    listener_list_destroy(r0, sp);
    return ret(r0);
}
GUEST_FN(f_00287d9c) {
    list_at(r0).vtable = gaddr(vt_ListenerListHub);
    listener_list_destroy(r0, sp);
    return ret(r0);
}
GUEST_FN(f_002873b8) {
    f_00286d98(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0028741c) {
    f_00286ffc(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00288158) {
    f_00287d9c(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Attach (module, bus, allocator).
GUEST_FN(f_00286a98) {
    auto& m = ref<ListenerModule>(r0);
    m.first.allocator = m.second.allocator = m.event_allocator = r2;
    m.first.tag = m.second.tag = 0;
    m.bus = r1;
    return ret(r0);
}

// Construct the listener module base (module).
GUEST_FN(f_00286bc8) {
    auto& m = ref<ListenerModule>(r0);
    const u32 allocator = lo32(f_0027e560(0, 0, 0, 0, sp));
    m.vtable = gaddr(vt_ListenerModule);
    empty_list(m.first, gaddr(vt_ListenerListFirst), allocator);
    empty_list(m.second, gaddr(vt_ListenerListSecond), allocator);
    m.bus = 0;
    m.event_allocator = 0;
    return ret(r0);
}

// Derived constructors: the base, then their own vtable.
GUEST_FN(f_00284930) {
    f_00286bc8(r0, 0, 0, 0, sp);
    ref<ListenerModule>(r0).vtable = gaddr(vt_KeyEventHub);
    return ret(r0);
}
GUEST_FN(f_00284958) {
    f_00286bc8(r0, 0, 0, 0, sp);
    ref<ListenerModule>(r0).vtable = gaddr(vt_KeyEventHubBase);
    return ret(r0);
}

// Module destruction: the second list, then the first.
GUEST_FN(f_00287548) {
    auto& m = ref<ListenerModule>(r0);
    m.vtable = gaddr(vt_ListenerModule);
    f_00286ffc(gaddr(&m.second), 0, 0, 0, sp);
    f_00286d98(gaddr(&m.first), 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00287608) { return f_00287548(r0, 0, 0, 0, sp); }
GUEST_FN(f_00287480) {
    f_00287548(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Derived destructors: their vtable, then the base destructor.
GUEST_FN(f_002848e0) {
    ref<ListenerModule>(r0).vtable = gaddr(vt_KeyEventHubBase);
    return f_00287548(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00284908) {
    ref<ListenerModule>(r0).vtable = gaddr(vt_KeyEventHub);
    return f_00287548(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00284980) {
    f_00284908(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Send character event (module, sender, code): bus event 0x103, then slot 2 (sender, code) of
// every first-list listener.
GUEST_FN(f_00286ce0) {
    auto& m = ref<ListenerModule>(r0);
    PlatformEvent e;
    stack_event(e, m.event_allocator, sp);
    ref<u16>(gaddr(&e.payload[0])) = u16(r2);
    vcall(m.bus, BUS_SLOT_SEND, EVENT_CHARACTER, gaddr(&e), 0, sp);
    listener_list_notify(gaddr(&m.first), 2, r1, r2, sp);
    f_00286c48(gaddr(&m.first), 0, 0, 0, sp);
    f_002806b8(gaddr(&e), 0, 0, 0, sp);
    return ret(r0);
}

// Send list-two event (module, event id, sender, word): bus event, then the slot chosen by the id
// on every second-list listener with (sender, word).
GUEST_FN(f_00286e8c) {
    auto& m = ref<ListenerModule>(r0);
    PlatformEvent e;
    stack_event(e, m.event_allocator, sp);
    e.payload[0] = r3;
    vcall(m.bus, BUS_SLOT_SEND, r1, gaddr(&e), 0, sp);
    u32 slot = 0;
    switch (r1) {
        case 0x108:
            slot = 5;
            break;
        case 0x40108:
            slot = 2;
            break;
        case 0x60108:
            slot = 3;
            break;
        case 0x80108:
            slot = 4;
            break;
    }
    if (slot) listener_list_notify(gaddr(&m.second), slot, r2, r3, sp);
    f_00286df4(gaddr(&m.second), 0, 0, 0, sp);
    f_002806b8(gaddr(&e), 0, 0, 0, sp);
    return ret(r0);
}
