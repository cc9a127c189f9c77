// The static-object list: a process-wide circular list of the game's long-lived objects, linked
// through word 1 of each object, with its head created on first use.
#include "game/core/static_objects.h"

#include "game/core/limits_record.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

// Base tables of the class. Slot 2, the refresh that the rendering layer's walk of the list
// calls, is the derived classes' own; a class with nothing to refresh answers 0.
GUEST_TABLE(vt_StaticObject, f_00358234, f_003582e8, f_0028a710);
GUEST_TABLE(vt_StaticObjectBase2, f_0035826c, f_003582e8, f_0028a710);
// A static object with a SharedPtr member in words 4 and 5.
GUEST_TABLE(vt_SharedMemberStatic, f_00373028, f_0037389c, f_0028a710);

u32 g_static_unit_time[6];

namespace {
struct Head {
    u32 guard;
    ListLink link;
} head;

u32 head_link(u32 sp) {
    if (!(head.guard & 1) && lo32(imp___cxa_guard_acquire(gaddr(&head.guard), 0, 0, 0, sp))) {
        head.link.next = head.link.prev = gaddr(&head.link);
        imp___cxa_guard_release(gaddr(&head.guard), 0, 0, 0, sp);
        // The head's destructor is not translated; the host never runs exit-time handlers.
        imp___aeabi_atexit(gaddr(&head.link), 0, data_object("__dso_handle"), 0, sp);
    }
    return gaddr(&head.link);
}

uint64_t destruct(u32 obj, u32 vtable, u32 sp) {
    ref<StaticObject>(obj).vtable = vtable;
    head_link(sp);
    ListLink& l = ref<ListLink>(obj + 4);
    ref<ListLink>(l.prev).next = l.next;
    ref<ListLink>(l.next).prev = l.prev;
    return ret(obj);
}
}  // namespace

// List head.
GUEST_FN(f_00358010) { return ret(head_link(sp)); }

// Construct (object): links it in directly after the head.
GUEST_FN(f_003582a4) {
    ref<StaticObject>(r0).vtable = gaddr(vt_StaticObject);
    u32 h = head_link(sp);
    u32 l = r0 + 4;
    u32 first = ref<ListLink>(h).next;
    ref<ListLink>(l) = {first, h};
    ref<ListLink>(h).next = l;
    ref<ListLink>(first).prev = l;
    return ret(r0);
}

// Destruct (object), two entries with their own base vtables.
GUEST_FN(f_00358234) { return destruct(r0, gaddr(vt_StaticObject), sp); }
GUEST_FN(f_0035826c) { return destruct(r0, gaddr(vt_StaticObjectBase2), sp); }

// Deleting destructor (object).
GUEST_FN(f_003582e8) {
    f_00358234(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Derived destructor with a SharedPtr member, and its deleting form.
GUEST_FN(f_00373028) {
    ref<StaticObject>(r0).vtable = gaddr(vt_SharedMemberStatic);
    f_000559dc(r0 + 16, 0, 0, 0, sp);
    return f_0035826c(r0, 0, 0, 0, sp);
}
GUEST_FN(f_0037389c) {
    f_00373028(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Unit constants: TimeZero, TimeInfinite and a second zero value.
GUEST_FN(f_00358328) {
    write_default_limits(g_static_unit_time);
    return 0;
}
GUEST_INIT(f_00358328);
