// The DoubleBufferSlot: a front buffer that readers hold and a back buffer a writer prepares,
// coordinated through one control word changed only by compare-and-exchange.
#include <sched.h>

#include "game/audio/engine/engine.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

constexpr u32 kSlotWait = 4;
constexpr u32 kSlotFront = 16;
constexpr u32 kSlotBack = 20;
constexpr u32 kSlotControl = 24;

constexpr u32 kWriterActive = 0x80000000u;
constexpr u32 kBlocked = 0x40000000u;
constexpr u32 kMark = 0x20000000u;
constexpr u32 kBarrier = 0x10000000u;
constexpr u32 kPending = 0x04000000u;
constexpr u32 kReaders = 0xFFFFu;

struct SlotReaderView {
    u32 front;
    u32 slot;
    u16 sequence;
    u16 nesting;
};
static_assert(sizeof(SlotReaderView) == 12);

u32 control(u32 slot) { return atomic_load32(slot + kSlotControl); }

}  // namespace

// Publishes slot r0: swaps its buffers when a publication is pending, no reader holds it and
// neither a writer nor the barrier is active. 0 when swapped, -1 otherwise.
GUEST_FN(f_002b3290) {
    const u32 slot = r0;
    const u32 c = control(slot);
    if ((c & kReaders) != 0 || (c & kPending) == 0 || (c & (kWriterActive | kBarrier)) != 0)
        return ret(0xFFFFFFFFu);
    const u32 b = c | kWriterActive;
    if (atomic_cmpxchg(c, b, slot + kSlotControl) != 0) return ret(0xFFFFFFFFu);
    const u32 old_front = atomic_swap(load32(slot + kSlotBack), slot + kSlotFront);
    atomic_swap(old_front, slot + kSlotBack);
    atomic_cmpxchg(b, ((b + 0x10000u) & 0x3FF0000u) | (c & 0x7800FFFFu), slot + kSlotControl);
    return ret(0);
}

// Leaves slot r0 as a reader; the last reader completes a pending publication.
GUEST_FN(f_002b3328) {
    const u32 slot = r0;
    for (;;) {
        const u32 c = control(slot);
        const u32 lowered = (c & 0xFFFF0000u) | ((c - 1) & kReaders);
        if (atomic_cmpxchg(c, lowered, slot + kSlotControl) != 0) continue;
        if ((c & kReaders) == 1 && (c & kPending) != 0) return f_002b3290(slot, 0, 0, 0, sp);
        return ret(0);
    }
}

// Enters slot r0 as a reader through view r1 (waiting while the slot is blocked) and refreshes
// the view's front buffer and sequence.
GUEST_FN(f_002c51dc) {
    const u32 slot = r0;
    auto& view = ref<SlotReaderView>(r1);
    for (;;) {
        const u32 c = control(slot);
        if (c < kBlocked) {
            const u32 entered = (c + 1) | ((c >> 1) & kBarrier);
            if (atomic_cmpxchg(c, entered, slot + kSlotControl) != 0) continue;
            const u32 front = load32(slot + kSlotFront);
            const u16 sequence = u16((entered >> 16) & 0x3FF);
            if (view.front != front || view.sequence != sequence) {
                view.front = front;
                view.sequence = sequence;
            }
            return ret(0);
        }
        if (c & kWriterActive) {
            sched_yield();  // a publication holds the word for a few instructions
            continue;
        }
        const u32 wait = load32(slot + kSlotWait);
        f_0029453c(wait, gaddr(&g_time_infinite), 0, 0, sp);
        while (atomic_load32(wait + 20) == slot) f_00294814(wait + 16, wait, gaddr(&g_time_infinite), 0, sp);
        f_0029425c(wait, 0, 0, 0, sp);
    }
}
