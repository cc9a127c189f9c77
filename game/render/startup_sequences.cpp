// Fixed call sequences of start-up and teardown that sit beside the 2D renderer (UI set-up, the
// shared set-up and tear-down of the use count, the static-object teardown at shutdown), the
// static holders' destructors and a few one-line operations reached through tables.
#include "game/core/types.h"
#include "guest_data.h"
#include "protos.h"

namespace {

struct ListHead {
    u32 guard;
    ListLink link;
};
ListHead g_second_head;

struct HashTable {
    u32 buckets;
    u32 bucket_count;
    u32 element_count;
};

}  // namespace

// Start-up: the binding registry, the predefined log channels, then the record tracker and its
// bindings.
GUEST_FN(f_00357fd8) {
    f_00307d48(r0, r1, r2, r3, sp);
    f_00323ef0(r0, r1, r2, r3, sp);
    const u32 tracker = lo32(f_0030e778(r0, r1, r2, r3, sp));
    return f_0030c310(tracker, r1, r2, r3, sp);
}

// Shared tear-down: the interning table, then the UI step.
GUEST_FN(f_00357ff0) {
    f_00357958(r0, r1, r2, r3, sp);
    return f_0030e7a4(r0, r1, r2, r3, sp);
}

// Shared set-up: the UI registry static, then the interning table.
GUEST_FN(f_00358000) {
    f_0030e1ac(r0, r1, r2, r3, sp);
    return f_00357a58(r0, r1, r2, r3, sp);
}

// Static teardown: every object of the static-object list is told to let go (slot 2), the second
// list is emptied, then the UI and log-channel teardown.
GUEST_FN(f_00358088) {
    const u32 head = lo32(f_00358010(0, 0, 0, 0, sp));
    for (u32 link = ref<ListLink>(head).next; link != head;) {
        const u32 next = ref<ListLink>(link).next;
        vcall(link - 4, 2, 0, 0, 0, sp);
        link = next;
    }
    if (!(g_second_head.guard & 1) &&
        lo32(imp___cxa_guard_acquire(gaddr(&g_second_head.guard), 0, 0, 0, sp))) {
        g_second_head.link = {gaddr(&g_second_head.link), gaddr(&g_second_head.link)};
        imp___cxa_guard_release(gaddr(&g_second_head.guard), 0, 0, 0, sp);
    }
    g_second_head.link = {gaddr(&g_second_head.link), gaddr(&g_second_head.link)};
    const u32 tracker = lo32(f_0030e778(0, 0, 0, 0, sp));
    f_00308ea0(tracker, 0, 0, 0, sp);
    f_00323a84(0, 0, 0, 0, sp);
    return f_00307c94(0, 0, 0, 0, sp);
}

// Static holder destructor (holder): the held object's deleting destructor, then unlinking.
GUEST_FN(f_00354100) {
    if (const u32 obj = ref<u32>(r0 + 12)) vcall(obj, 1, 0, 0, 0, sp);
    ref<u32>(r0 + 12) = 0;
    return f_0035826c(r0, 0, 0, 0, sp);
}

// Static holder deleting destructor (holder).
GUEST_FN(f_00354850) {
    f_00354100(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Lets go of the object in word 4 through its slot 2.
GUEST_FN(f_00353dac) {
    if (const u32 obj = ref<u32>(r0 + 16)) vcall(obj, 2, 0, 0, 0, sp);
    ref<u32>(r0 + 16) = 0;
    return ret(r0);
}

// Lets go of the object in word 3 through its deleting destructor.
GUEST_FN(f_00353ddc) {
    if (const u32 obj = ref<u32>(r0 + 12)) vcall(obj, 1, 0, 0, 0, sp);
    ref<u32>(r0 + 12) = 0;
    return ret(r0);
}

// Empty operations.
GUEST_FN(f_00352b58) { return ret(r0, r1); }

// Deleting destructor of an object with nothing to destroy.
GUEST_FN(f_00352b78) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Clears a chained hash table (table): nodes freed, count 0, buckets freed when two or more.
GUEST_FN(f_00357f54) {
    auto& t = ref<HashTable>(r0);
    for (u32 b = 0; b < t.bucket_count; b++) {
        u32& slot = ref<u32>(t.buckets + 4 * b);
        for (u32 node = slot; node;) {
            const u32 next = ref<u32>(node + 8);
            f_0027e660(node, 0, 0, 0, sp);
            node = next;
        }
        slot = 0;
    }
    t.element_count = 0;
    if (t.bucket_count >= 2) {
        f_0027e660(t.buckets, 0, 0, 0, sp);
        t.buckets = 0;
    }
    return ret(r0);
}

GUEST_FN(f_00353da8) { return ret(r0, r1); }
GUEST_FN(f_00357fd4) { return ret(r0, r1); }
GUEST_FN(f_00353f54) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
