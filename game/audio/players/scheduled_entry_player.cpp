// The scheduled-entry player's own bookkeeping: its construction with the shared play record,
// the engine-wide pool that holds detached play records, the release of the entry at the queue's
// release cursor, the player's reset (also as a command) and its final release; and the reset
// command of the single-decoder player.
#include <cstring>

#include "game/audio/plugins/plugin_construct.h"
#include "game/core/sync_types.h"
#include "guest_data.h"
#include "protos.h"

using namespace audio;

namespace audio {
const TypeDefaults kScheduledEntryPlayerDefaults{4};  // queue length
}

// 0 the release of the play record at destruction, 1 the control operation.
GUEST_TABLE(vt_scheduled_entry_player, f_002d0370, f_002b111c, f_002a721c, f_002a721c, f_002a721c);

namespace {

// ---- player fields ----
constexpr u32 kPaOutputs = 56;
constexpr u32 kPaStart = 128;  // double
constexpr u32 kPaCompanion = 136;
constexpr u32 kPaId = 156;    // float
constexpr u32 kPaRate = 160;  // float
constexpr u32 kPaCurrent = 484;
constexpr u32 kPaFadeCount = 487;  // channel count: one last sample each
constexpr u32 kPaEntryCount = 488;
constexpr u32 kPaFadeValues = 496;
constexpr u32 kEntryState = 46;
constexpr u32 kSourceRecordSize = 24;
constexpr u32 kEntryDataSize = 64;
constexpr u32 kPriorityA = 140;
constexpr u32 kPriorityB = 144;
constexpr u32 kRateFactor = 148;
constexpr u32 kReleasedId = 152;  // float +20 of the last released entry
constexpr u32 kCounters = 164;    // three words
constexpr u32 kSlotState = 420;   // + k
constexpr u32 kSlotEntry = 460;   // + k
constexpr u32 kFramesRequested = 480;
constexpr u32 kDetached = 482;
constexpr u32 kFinishWhenEmpty = 483;
constexpr u32 kLastValid = 485;
constexpr u32 kRampOut = 486;
constexpr u32 kFreeSlots = 489;
constexpr u32 kNextSlot = 490;
constexpr u32 kOldestSlot = 491;
constexpr u32 kCurrentSlot = 492;
constexpr u32 kRingSlots = 20;
constexpr u32 kEntryDecoder = 12;
constexpr u32 kEntryWord16 = 16;
constexpr u32 kEntryEnd = 20;  // float

enum SlotState : u8 { kSlotEmpty = 0, kSlotReady = 1, kSlotPlaying = 2, kSlotDone = 3 };

// ---- shared play record ----
constexpr u32 kRecNext = 0;
constexpr u32 kRecOwner = 4;  // the player, or the previous record while detached
constexpr u32 kRecPlayer = 8;
constexpr u32 kRecSlots = 40;
constexpr u32 kRecSources = 44;
constexpr u32 kRecPool = 48;
constexpr u32 kRecData = 52;
constexpr u32 kRecEmptyId = 56;
constexpr u32 kRecHeadFrames = 60;
constexpr u32 kRecWord64 = 64;
constexpr u32 kRecPending = 68;
constexpr u32 kRecFree = 69;
constexpr u32 kRecQueued = 70;
constexpr u32 kRecHead = 72;
constexpr u32 kRecWrite = 73;
constexpr u32 kRecRelease = 74;
constexpr u32 kRecHeadFlag = 75;
constexpr u32 kRecSlotArray = 80;
constexpr u32 kRecSourceArray = 560;
constexpr u32 kSlotRecordSize = 24;
constexpr u32 kSlotRecordBytes = 12;
constexpr u32 kSourceHeld = 4;

// ---- the pool: a registration record, then the head of the detached records ----
constexpr u32 kPoolSize = 32;
constexpr u32 kPoolHead = 28;
constexpr u32 kPlayRecordPoolKey = 0x504C5250;  // service key of the play-record pool

// ---- values of the library image ----
constexpr float kLastSampleClear = 0.0f;  // last samples, +152 and +156 at construction
constexpr float kRampOutTail = 16.0f;     // the player's tail share while a ramp-out is pending
constexpr u32 kRampOutFrames = 16;
constexpr u32 kMaxQueueLength = 255;

const char kPlayRecordTag[] = "AudioPlayer";

u32 pa_entry(u32 player, u32 i) {
    return player + kPaFadeValues + 4 * ref<u8>(player + kPaFadeCount) + 48 * i;
}
u32 engine_of(u32 player) { return load32(player + kInstEngine); }
u32 queue_length(u32 player) { return ref<u8>(player + kPaEntryCount); }
u32 next_index(u32 i, u32 n) { return i + 1 >= n ? 0 : i + 1; }
u32 next_slot(u32 k) { return k + 1 >= kRingSlots ? 0 : k + 1; }
u8& slot_state(u32 player, u32 k) { return ref<u8>(player + kSlotState + k); }

// Puts a detached play record back on its player: off the pool's list.
void attach(u32 player, u32 rec) {
    if (load32(rec + kRecOwner) == player) return;
    const u32 pool = load32(rec + kRecPool);
    const u32 next = load32(rec + kRecNext), prev = load32(rec + kRecOwner);
    if (prev)
        store32(prev + kRecNext, next);
    else if (pool && load32(pool + kPoolHead) == rec)
        store32(pool + kPoolHead, next);
    if (next) store32(next + kRecOwner, prev);
    store32(rec + kRecNext, 0);
    store32(rec + kRecWord64, 0);
    store32(rec + kRecOwner, player);
    ref<u8>(player + kDetached) = 0;
}

// Frees the done slots from the oldest on, handing their bytes back to their entries' sources.
void free_done_slots(u32 player, u32 rec) {
    const u32 n = queue_length(player);
    for (u32 guard = 0; guard < kRingSlots; guard++) {
        const u32 k = ref<u8>(player + kOldestSlot);
        if (k >= kRingSlots || slot_state(player, k) != kSlotDone) return;
        const u32 slot = load32(rec + kRecSlots) + kSlotRecordSize * k;
        store32(slot, 0);
        const u32 e = ref<u8>(player + kSlotEntry + k);
        if (e < n) {
            const u32 source = load32(rec + kRecSources) + kSourceRecordSize * e;
            store32(source + kSourceHeld, load32(source + kSourceHeld) - load32(slot + kSlotRecordBytes));
        }
        slot_state(player, k) = kSlotEmpty;
        ref<u8>(player + kOldestSlot) = u8(next_slot(k));
        if (ref<u8>(player + kFreeSlots) < kRingSlots) ref<u8>(player + kFreeSlots) += 1;
    }
}

// The reset: every entry from the release cursor released, the ring and counters back to their
// constructed values, a ramp-out when last samples were playing, the empty-queue finish and the
// play record attached again.
void reset_player(u32 player, u32 sp) {
    const u32 rec = load32(player + kPaCompanion);
    if (rec == 0) return;  // construction failed before the play record existed
    const u32 n = queue_length(player);
    for (u32 k = 0; k < n; k++) {
        const u32 a = ref<u8>(rec + kRecRelease);
        if (a >= n || ref<u8>(pa_entry(player, a) + kEntryState) == 0) break;
        f_002c2594(player, 0, 0, 0, sp);
    }
    const u32 graph = load32(player + kInstGraph);
    const u32 priority = graph ? load32(graph + kGraphPriority) : 0;
    store32(player + kPriorityA, priority);
    store32(player + kPriorityB, priority);
    // The ring is empty again: slots left behind by released entries are cleared with it.
    for (u32 k = 0; k < kRingSlots; k++) {
        if (slot_state(player, k) == kSlotEmpty) continue;
        const u32 slot = load32(rec + kRecSlots) + kSlotRecordSize * k;
        const u32 e = ref<u8>(player + kSlotEntry + k);
        // A released entry's source holds nothing any more; a live one gives the slot's bytes up.
        if (e < n && ref<u8>(pa_entry(player, e) + kEntryState) != 0) {
            const u32 source = load32(rec + kRecSources) + kSourceRecordSize * e;
            store32(source + kSourceHeld, load32(source + kSourceHeld) - load32(slot + kSlotRecordBytes));
        }
        store32(slot, 0);
        slot_state(player, k) = kSlotEmpty;
    }
    ref<u8>(player + kFreeSlots) = kRingSlots;
    for (u32 k = 0; k < 3; k++) store32(player + kCounters + 4 * k, 0);
    ref<u8>(player + kNextSlot) = 0;
    ref<u8>(player + kOldestSlot) = 0;
    ref<u8>(player + kCurrentSlot) = 0;
    const u32 pending = ref<u8>(rec + kRecPending);
    ref<u8>(rec + kRecFree) = u8(pending <= n ? n - pending : 0);
    ref<u8>(rec + kRecQueued) = 0;
    ref<u8>(rec + kRecHeadFlag) = 0;
    if (ref<u8>(player + kLastValid)) {
        ref<u8>(player + kRampOut) = kRampOutFrames;
        if (graph) ref<float>(graph + kGraphTail) += kRampOutTail - ref<float>(player + kInstTailShare);
        ref<float>(player + kInstTailShare) = kRampOutTail;
    }
    if (pending == 0) {
        ref<u8>(player + kPaCurrent) = 0;
        ref<u8>(rec + kRecHead) = 0;
        ref<u8>(rec + kRecWrite) = 0;
        ref<u8>(rec + kRecRelease) = 0;
        store32(player + kPaId, load32(rec + kRecEmptyId));
        if (ref<u8>(player + kFinishWhenEmpty) && graph && ref<u8>(graph + kGraphState) == kRunning) {
            store32(graph + kGraphEnd, load32(graph + kGraphTail));
            ref<u8>(graph + kGraphState) = kFinishing;
            graph_list_push(engine_of(player), kEngFinishing, graph);
        }
    }
    attach(player, rec);
}

// The pool's per-update service and its teardown are routines of the library that do nothing
// here: detached records wait for their player's reset.
u32 pool_update_callback() { return no_operation(); }
u32 pool_destroy_callback() { return no_operation(); }

}  // namespace

// Construct function of the ScheduledEntryPlayer: r0 instance, r1 parameter values or 0, r2 the
// type descriptor.
GUEST_FN(f_002cd634) {
    const u32 player = r0;
    if (player == 0) return ret(0);
    store32(player + kInstVtable, gaddr(vt_scheduled_entry_player));
    store32(player + kPaCompanion, 0);
    init_runtime_params(player, kPaOutputs, r2);
    const u32 engine = engine_of(player);
    const u32 pool = lo32(f_002cd530(engine, 0, 0, 0, sp));
    if (pool == 0) return ret(0);
    const CreationParams p(r1, kScheduledEntryPlayerDefaults.addr(), sp);
    // Unsigned, as the size function limits it: a negative length is a long one.
    const u32 n = p.word(0) > kMaxQueueLength ? kMaxQueueLength : p.word(0);
    const u32 size = n * kSourceRecordSize + n * kEntryDataSize + kRecSourceArray;
    const u32 block = instance_alloc(player, size, 16, kPlayRecordTag, sp);
    if (block == 0) return ret(0);
    std::memset(ptr<void>(block), 0, size);
    const u32 rec = (block + 7) & ~7u;
    store32(player + kPaCompanion, rec);
    store32(rec + kRecOwner, player);
    store32(rec + kRecPlayer, player);
    store32(rec + kRecSlots, rec + kRecSlotArray);
    store32(rec + kRecSources, rec + kRecSourceArray);
    store32(rec + kRecPool, pool);
    store32(rec + kRecData, rec + kRecSourceArray + kSourceRecordSize * n);
    ref<u8>(rec + kRecFree) = u8(n);

    const u32 graph = load32(player + kInstGraph);
    ref<double>(player + kPaStart) = ref<double>(engine + kEngTime);
    const u32 priority = graph ? load32(graph + kGraphPriority) : 0;
    store32(player + kPriorityA, priority);
    store32(player + kPriorityB, priority);
    ref<float>(player + kRateFactor) = ref<float>(engine + kEngRate);
    ref<float>(player + kReleasedId) = kLastSampleClear;
    ref<float>(player + kPaId) = kLastSampleClear;
    ref<float>(player + kPaRate) = ref<float>(engine + kEngRate);
    for (u32 k = 0; k < 3; k++) store32(player + kCounters + 4 * k, 0);
    for (u32 k = 0; k < kRingSlots; k++) slot_state(player, k) = kSlotEmpty;
    store16(player + kFramesRequested, 0);
    for (u32 at = kDetached; at <= kRampOut; at++) ref<u8>(player + at) = 0;
    const u32 channels = ref<u8>(player + kInstChannels);
    ref<u8>(player + kPaFadeCount) = u8(channels);
    ref<u8>(player + kPaEntryCount) = u8(n);
    ref<u8>(player + kFreeSlots) = kRingSlots;
    for (u32 at = kNextSlot; at <= kCurrentSlot; at++) ref<u8>(player + at) = 0;
    for (u32 c = 0; c < channels; c++) ref<float>(player + kPaFadeValues + 4 * c) = kLastSampleClear;
    for (u32 i = 0; i < n; i++) {
        const u32 e = pa_entry(player, i);
        ref<u8>(e + kEntryState) = 0;
        store32(e + kEntryWord16, 255);
    }
    return ret(1);
}

// The engine's play-record pool (engine r0), created and registered on first use; 0 when it
// cannot be.
GUEST_FN(f_002cd530) {
    const u32 engine = r0;
    const u32 table = load32(engine + kEngServices);
    if (table == 0) return ret(0);
    for (u32 k = 0; k < 16; k++) {
        const u32 key = load32(table + 4 * k);
        if (key == 0) break;
        if (key == kPlayRecordPoolKey && load32(table + 64 + 4 * k) != 0)
            return ret(load32(table + 64 + 4 * k));
    }
    const u32 allocator = load32(engine + kEngAllocator);
    const u32 pool = lo32(f_002ba4c4(kPoolSize, 16, allocator, 0, sp));
    if (pool == 0) return ret(0);
    f_002aed68(pool, 0, 0, 0, sp);
    store32(pool + kPoolHead, 0);
    if (s32(lo32(f_002aecb0(engine, kPlayRecordPoolKey, pool, pool_destroy_callback(), sp))) != 0) {
        gallocator_free(allocator, pool, 0, sp);
        return ret(0);
    }
    StackArgs st(sp, {no_operation(), kListB, 0});
    if (lo32(f_002cd430(engine + kEngCallbackLists, pool, pool_update_callback(), pool, st.sp)) != 0) {
        // The table keeps no entry for the freed object: it is the last one registered.
        for (u32 k = 0; k < 16; k++) {
            if (load32(table + 4 * k) != kPlayRecordPoolKey || load32(table + 64 + 4 * k) != pool) continue;
            store32(table + 4 * k, 0);
            store32(table + 64 + 4 * k, 0);
            store32(table + 128 + 4 * k, 0);
        }
        gallocator_free(allocator, pool, 0, sp);
        return ret(0);
    }
    return ret(pool);
}

// Releases the entry at the release cursor of player r0: its decoder, the ring slots it played
// and the hold of its source.
GUEST_FN(f_002c2594) {
    const u32 player = r0;
    const u32 rec = load32(player + kPaCompanion);
    const u32 n = queue_length(player);
    if (rec == 0 || n == 0) return ret(0);
    const u32 a = ref<u8>(rec + kRecRelease);
    if (a >= n) {  // a cursor beyond the queue starts it again
        ref<u8>(rec + kRecRelease) = 0;
        return ret(0);
    }
    const u32 e = pa_entry(player, a);
    const u32 source = load32(rec + kRecSources) + kSourceRecordSize * a;
    auto& state = ref<u8>(e + kEntryState);
    if (state != 4) {
        if (a == ref<u8>(rec + kRecHead)) {
            ref<u8>(rec + kRecHeadFlag) = 0;
            state = 3;
            ref<u8>(rec + kRecHead) = u8(next_index(a, n));
            store32(rec + kRecHeadFrames, 0);
            if (ref<u8>(rec + kRecQueued)) ref<u8>(rec + kRecQueued) -= 1;
        }
        if (a == ref<u8>(player + kPaCurrent)) {
            state = 4;
            ref<u8>(player + kPaCurrent) = u8(next_index(a, n));
        }
    }
    if (const u32 decoder = load32(e + kEntryDecoder)) {
        f_002c2508(decoder, 0, 0, 0, sp);
        store32(e + kEntryDecoder, 0);
    }
    const float g = ref<float>(e + kEntryEnd);
    for (u32 guard = 0; guard < kRingSlots; guard++) {
        const u32 k = ref<u8>(player + kCurrentSlot);
        if (k >= kRingSlots) break;
        const u8 s = slot_state(player, k);
        if (s != kSlotReady && s != kSlotPlaying) break;
        const u32 owner = ref<u8>(player + kSlotEntry + k);
        if (owner >= n || !(ref<float>(pa_entry(player, owner) + kEntryEnd) <= g)) break;
        slot_state(player, k) = kSlotDone;
        ref<u8>(player + kCurrentSlot) = u8(next_slot(k));
    }
    free_done_slots(player, rec);
    if (const u32 segments = load32(source)) {
        vcall(segments, 10, 0, 0, 0, sp);
        store32(source, 0);
    }
    store32(source + kSourceHeld, 0);
    store32(player + kReleasedId, load32(e + kEntryEnd));
    state = 0;
    if (ref<u8>(rec + kRecFree) < n) ref<u8>(rec + kRecFree) += 1;
    ref<u8>(rec + kRecRelease) = u8(next_index(a, n));
    return ret(0);
}

// Reset of player r0 (two entries of the library).
GUEST_FN(f_002d01ac) {
    reset_player(r0, sp);
    return ret(0);
}
GUEST_FN(f_002d036c) {
    reset_player(r0, sp);
    return ret(0);
}

// Reset and release of the play record of player r0: its pre-destroy operation.
GUEST_FN(f_002d0370) {
    const u32 player = r0;
    const u32 rec = load32(player + kPaCompanion);
    if (rec == 0) return ret(0);
    reset_player(player, sp);
    attach(player, rec);
    // The record is the block's own start: the block is 16-aligned.
    gallocator_free(load32(engine_of(player) + kEngAllocator), rec, 0, sp);
    store32(player + kPaCompanion, 0);
    return ret(0);
}

// Reset command {handler, player}.
GUEST_FN(f_002d03f8) {
    reset_player(load32(r0 + 4), sp);
    return ret(8);
}

// Reset command of the SingleDecoderPlayer {handler, player}: decoder gone, stopped, queue of
// buffer nodes and slot records emptied, a ramp-out pending.
GUEST_FN(f_002c2838) {
    const u32 player = load32(r0 + 4);
    if (const u32 decoder = load32(player + 348)) f_002c2508(decoder, 0, 0, 0, sp);
    for (u32 at : {348u, 352u, 356u, 360u, 364u}) store32(player + at, 0);
    ref<u8>(player + 362) = 4;
    const u32 tail = load32(player + 344);
    for (u32 node = load32(player + 340); node != 0;) {
        const u32 next = load32(node + 12);
        store32(node + 12, 0);
        if (node == tail) break;  // the tail ends the list even when its link was left set
        node = next;
    }
    store32(player + 340, 0);
    store32(player + 344, 0);
    for (u32 k = 0; k < kRingSlots; k++) {
        store32(player + 96 + 12 * k, 0);
        ref<u8>(player + 96 + 12 * k + 9) = 0;
    }
    ref<u8>(player + 384) = 0;
    ref<u8>(player + 383) = 0;
    ref<u8>(player + 382) = kRampOutFrames;
    return ret(8);
}
