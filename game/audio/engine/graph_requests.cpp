// Small pieces of the engine's bookkeeping: state requests that move a graph instance between
// the engine's pending-stop, stopped and pending-start lists; voice-limit groups that hand out a
// bounded number of playing slots and steal the least important one; the engine's service table;
// and a few lookups beside them.
#include "game/audio/engine/engine.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace audio {
// Head of the process-wide list of voice-limit groups (each linked through its word +12).
u32 g_voice_limit_groups = 0;
}  // namespace audio

namespace {

// VoiceLimitGroup fields.
constexpr u32 kGroupClock = 0;
constexpr u32 kGroupSlots = 4;
constexpr u32 kGroupLink = 12;
constexpr u32 kGroupSlotCount = 48;
constexpr u32 kGroupFree = 52;
constexpr u32 kGroupId = 56;
constexpr u32 kGroupDisabled = 60;

// VoiceLimitSlot (32 bytes).
struct VoiceLimitSlot {
    alignas(8) double start;
    float priority;
    u32 steal;
    u32 owner;
    u32 word20;
    u16 uses;
    u8 in_use;
    u8 pad[5];
};
static_assert(sizeof(VoiceLimitSlot) == 32 && offsetof(VoiceLimitSlot, uses) == 24 &&
              offsetof(VoiceLimitSlot, in_use) == 26);

// A slot of this priority or above is never stolen.
constexpr float kStealCeiling = 3.0e38f;
// Start time the victim search begins with: every real slot is older.
constexpr double kCandidateStartTime = 1.0e300;

// Service table: ids in words 0-15, objects in 16-31, teardown routines in 32-47.
constexpr u32 kServiceSlots = 16;

// Float the pending tails of a port's buffer are reset to.
constexpr float kTailReset = 0.0f;

void take_slot(u32 group, VoiceLimitSlot& s, float priority, u32 steal, u32 owner) {
    s.priority = priority;
    s.in_use = 1;
    s.uses++;
    s.steal = steal;
    s.owner = owner;
    s.start = ref<double>(load32(group + kGroupClock));
    store32(group + kGroupFree, load32(group + kGroupFree) - 1);
}

}  // namespace

// State request r1 (0-3) for graph instance r0; answers the graph and the recorded request.
// Request 0 queues a running instance to stop; 2 and 3 queue a stopped one to start again, and
// cancel a stop that is still queued; 1 only records whether the instance is running.
GUEST_FN(f_002aedcc) {
    const u32 g = r0, request = r1;
    const u32 e = load32(g + kGraphEngine);
    auto& state = ref<u8>(g + kGraphState);
    auto& recorded = ref<u8>(g + kGraphRequest);
    switch (request) {
        case 0:
            if (state == kRunning) {
                graph_list_push(e, kEngPendingStop, g);
                state = kStopRequested;
            }
            recorded = 0;
            break;
        case 1:
            recorded = state == kRunning ? 1 : 0;
            break;
        case 2:
        case 3:
            if (request == 2 && state <= kFinished) {
                recorded = 2;
                break;
            }
            if (state == kStopped) {
                graph_list_unlink(e, kEngStopped, g);
                graph_list_push(e, kEngPendingStart, g);
                state = kStartRequested;
            } else if (state == kStopRequested && request == 2) {
                // Still in the active array: leaving the pending-stop list keeps it running.
                graph_list_unlink(e, kEngPendingStop, g);
                state = kRunning;
            }
            recorded = 3;
            break;
        default:
            break;
    }
    return ret(g, recorded);
}

// Grants a slot of voice-limit group r0 to owner r3 with priority r1 (float bits) and steal
// callback r2, stealing a less important slot when all are taken; 0 when refused.
GUEST_FN(f_002aeaa0) {
    const u32 group = r0, steal = r2, owner = r3;
    const float p = asf(r1);
    const s32 count = s32(load32(group + kGroupSlotCount));
    if (ref<u8>(group + kGroupDisabled) != 0 || count <= 0) return ret(0);
    const u32 slots = load32(group + kGroupSlots);
    auto slot = [&](s32 k) -> VoiceLimitSlot& { return ref<VoiceLimitSlot>(slots + 32 * u32(k)); };
    if (owner != 0)
        for (s32 k = 0; k < count; k++)
            if (slot(k).in_use && slot(k).owner == owner) {
                slot(k).uses++;
                return ret(slots + 32 * u32(k));
            }
    for (s32 k = 0; k < count; k++)
        if (!slot(k).in_use) {
            take_slot(group, slot(k), p, steal, owner);
            return ret(slots + 32 * u32(k));
        }
    s32 victim = -1;
    float best_priority = p;
    double best_start = kCandidateStartTime;
    for (s32 k = 0; k < count; k++) {
        const auto& s = slot(k);
        if (s.priority < best_priority || (s.priority == best_priority && s.start < best_start)) {
            victim = k;
            best_priority = s.priority;
            best_start = s.start;
        }
    }
    if (victim < 0 || !(p > best_priority) || !(best_priority < kStealCeiling)) return ret(0);
    auto& v = slot(victim);
    call_ind(v.steal, v.owner, fbits(p), steal, owner, sp);
    take_slot(group, v, p, steal, owner);
    return ret(slots + 32 * u32(victim));
}

// The voice-limit group of id r0, or 0.
GUEST_FN(f_002aea48) {
    for (u32 link = g_voice_limit_groups; link != 0; link = load32(link)) {
        const u32 group = link - kGroupLink;
        if (load32(group + kGroupId) == r0) return ret(group);
    }
    return ret(0);
}

// Registers service r2 under id r1 with teardown routine r3 in engine r0's table: 0 when stored
// or when the id is present already, 0xFFFFFFFF when the table is full. The whole table is
// searched for the id, so a service is never held (and torn down) twice.
GUEST_FN(f_002aecb0) {
    const u32 table = load32(r0 + kEngServices);
    for (u32 k = 0; k < kServiceSlots; k++)
        if (load32(table + 4 * k) == r1) return ret(0);
    for (u32 k = 0; k < kServiceSlots; k++) {
        if (load32(table + 4 * k) != 0) continue;
        store32(table + 4 * k, r1);
        store32(table + 64 + 4 * k, r2);
        store32(table + 128 + 4 * k, r3);
        return ret(0);
    }
    return ret(0xFFFFFFFFu);
}

// Initialises a 32-byte registration record as registered on no list.
GUEST_FN(f_002aed68) {
    store32(r0, 0);
    store32(r0 + 12, img(0x002ae1f8));
    store32(r0 + 16, 0);
    store32(r0 + 20, 0);
    ref<u8>(r0 + 24) = kListIndexNone;
    return ret(r0);
}

// The resident data of sound object r0 (object + 12) when its first byte is 1, else 0.
GUEST_FN(f_002ae914) { return ret(ref<u8>(r0) == 1 ? r0 + 12 : 0); }

// Resets the pending tail values of a port's buffer record {float table, channel count n}: the n
// values after the channel frames, then the sign bit of the status word before them.
GUEST_FN(f_002ae928) {
    const u32 table = load32(r0);
    const u32 n = ref<u8>(r0 + 4);
    for (u32 i = 1; i <= n; i++) ref<float>(table + 4 * (256 * n + i)) = kTailReset;
    store32(table + 4 * 256 * n, load32(table + 4 * 256 * n) & 0x7FFFFFFFu);
    return ret(r0);
}
