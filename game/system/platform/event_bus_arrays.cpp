// The platform event bus's listener, subscription and pending arrays: removal that leaves a null
// for the later compaction, the flush of pending entries, the subscription test; the bus classes'
// small operations and the limits records of their sources.
#include <cstddef>

#include "game/core/limits_record.h"
#include "guest_data.h"
#include "protos.h"

namespace {

// The words of the platform event bus that the operations below use.
struct PlatformEventBusWords {
    u32 unused0[6];
    u32 listeners_begin;  // 24
    u32 listeners_end;
    u32 unused32[3];
    s32 removed;  // 44: listener entries set to 0 and not yet compacted
    u32 subscriptions_begin;
    u32 subscriptions_end;
    u32 unused56[3];
    u32 pending_begin;  // 68
    u32 pending_end;
};
static_assert(offsetof(PlatformEventBusWords, removed) == 44 &&
              offsetof(PlatformEventBusWords, subscriptions_begin) == 48 &&
              offsetof(PlatformEventBusWords, pending_begin) == 68);

constexpr u32 BUS_SLOT_DELIVER_PENDING = 5;
constexpr u32 SUBSCRIPTION_SLOT_DESCRIPTOR = 4;
constexpr u32 DESCRIPTOR_SLOT_ID = 1;
constexpr u32 DESCRIPTOR_SLOT_TARGET = 4;

// The per-file limits records of these sources.
s32 g_event_limits[3][6];
u64 fill_limits(s32* record, u32 r0) {
    write_default_limits(record);
    return ret(r0, 0x7FFFFFFF);
}

}  // namespace

// Listener removal (bus, listener): the first entry naming it becomes 0 and is counted for the
// later compaction; the array keeps its length.
GUEST_FN(f_0028083c) {
    auto& b = ref<PlatformEventBusWords>(r0);
    if (!r1) return ret(r0);
    for (u32 at = b.listeners_begin; at != b.listeners_end; at += 4)
        if (ref<u32>(at) == r1) {
            ref<u32>(at) = 0;
            b.removed++;
            return ret(r0);
        }
    return ret(r0);
}

// Flush (bus, word passed on): every pending entry goes to the bus's own slot 5 in order (the end
// is re-read after each call), then the pending and subscription arrays are emptied.
GUEST_FN(f_002807e8) {
    auto& b = ref<PlatformEventBusWords>(r0);
    for (u32 i = 0; b.pending_begin + 4 * i < b.pending_end; i++) {
        const u32 entry = ref<u32>(b.pending_begin + 4 * i);
        if (entry) vcall(r0, BUS_SLOT_DELIVER_PENDING, entry, r1, 0, sp);
    }
    b.pending_end = b.pending_begin;
    b.subscriptions_end = b.subscriptions_begin;
    return ret(r0);
}

// Subscription test (bus, event id, target): 1 when a subscription for that id and target exists.
GUEST_FN(f_00280898) {
    const auto& b = ref<PlatformEventBusWords>(r0);
    for (u32 at = b.subscriptions_begin; at != b.subscriptions_end; at += 4) {
        const u32 entry = ref<u32>(at);
        if (!entry) continue;
        const u32 descriptor = lo32(vcall(entry, SUBSCRIPTION_SLOT_DESCRIPTOR, 0, 0, 0, sp));
        if (lo32(vcall(descriptor, DESCRIPTOR_SLOT_ID, 0, 0, 0, sp)) != r1) continue;
        const u32 again = lo32(vcall(entry, SUBSCRIPTION_SLOT_DESCRIPTOR, 0, 0, 0, sp));
        if (lo32(vcall(again, DESCRIPTOR_SLOT_TARGET, 0, 0, 0, sp)) == r2) return ret(1);
    }
    return ret(0);
}

// Deleting destructor: global delete and nothing else.
GUEST_FN(f_002809fc) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Empty operation, and operations that always answer 1.
GUEST_FN(f_002807e4) { return ret(r0, r1); }
GUEST_FN(f_00280934) { return ret(1); }
GUEST_FN(f_0028093c) { return ret(1); }

// Static initialisers of the limits records of three source files.
GUEST_FN(f_0027fcf0) { return fill_limits(g_event_limits[0], r0); }
GUEST_FN(f_002806d8) { return fill_limits(g_event_limits[1], r0); }
GUEST_FN(f_00280944) { return fill_limits(g_event_limits[2], r0); }
GUEST_INIT(f_0027fcf0);
GUEST_INIT(f_002806d8);
GUEST_INIT(f_00280944);
