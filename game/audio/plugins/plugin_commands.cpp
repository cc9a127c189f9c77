// Command records of the plug-in types and the handlers that run them in the engine update,
// with the small operations those types reach through vtables, ports and callbacks: flushing
// pending per-channel values into a connection, registration changes, a node's control of its
// own graph, the packet splitters of streamed sounds and the resets of the output path.
// Posting checks the command buffer's room: a record that does not fit is refused (and logged
// once) rather than written past the buffer.
#include <atomic>
#include <cstdio>

#include "game/audio/output/audio_track_bridge.h"
#include "game/audio/output/output_device.h"
#include "game/audio/plugins/plugin_construct.h"
#include "game/core/sync_types.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

using namespace audio;

namespace audio {
// The library's record of deferred name pairs: +8 pending flag, +24 and +44 the two words
// handed to the object.
u32 g_deferred_name_pair[12] = {};
// Words a queued entry carries at +8: one for segments, one for silences.
u32 g_segment_entry_word = 0;
u32 g_silence_entry_word = 0;
}  // namespace audio

namespace {

// ---- literals ----
constexpr float kEntryRate = 1.0f;
constexpr float kEntryGain = 1.0f;
constexpr float kPendingEmpty = 0.0f;
constexpr float kMeterLevelClear = 0.0f;
constexpr float kMeterBlocksPerSecond = 187.5f;
constexpr float kRoundHalf = 0.5f;
constexpr float kOutputGain = 1.0f;
constexpr float kOutputLoadClear = 0.0f;

// ---- ScheduledEntryPlayer ----
constexpr u32 kSepGraph = 16;
constexpr u32 kSepPlay = 136;
constexpr u32 kSepSlotWordA = 180;
constexpr u32 kSepSlotWordB = 260;
constexpr u32 kSepSlotWordC = 340;
constexpr u32 kSepSlotReady = 420;
constexpr u32 kSepSlotEvent = 440;
constexpr u32 kSepSlotTag = 460;
constexpr u32 kSepDetached = 482;
constexpr u32 kSepFinishWhenEmpty = 483;
constexpr u32 kSepChannels = 487;
constexpr u32 kSepQueueLength = 488;
constexpr u32 kSepFreeSlots = 489;
constexpr u32 kSepNextSlot = 490;
constexpr u32 kSepEntries = 496;
constexpr u32 kRingSlots = 20;

// Shared play record.
constexpr u32 kPlayLink = 0;
constexpr u32 kPlayOwner = 4;
constexpr u32 kPlaySlotRecords = 40;    // 24 bytes each
constexpr u32 kPlaySourceRecords = 44;  // 24 bytes each
constexpr u32 kPlayPool = 48;
constexpr u32 kPlayFrames = 60;
constexpr u32 kPlayQueueRoom = 68;
constexpr u32 kPlayQueued = 70;
constexpr u32 kPlayTag = 72;
constexpr u32 kPlayWriteIndex = 73;
constexpr u32 kPlayContinue = 75;
constexpr u32 kPoolFree = 28;

// Entry states.
constexpr u8 kEntryQueued = 1;
constexpr u8 kEntryPlaying = 2;

// Segment source and listener: the source is a queue entry, and its listener at +12 is the
// entry's decoder instance. The decoder's segment queue holds the events: 32-byte records at
// the instance's own offset +40 from its start, slot count in byte +54, next index to fill in
// byte +51; an event is free while its +20 is 0. An event holds the segment's words +4..+16 and
// the slot record's +4, +8, +16, +20; the listener's slot 0 receives the event and the player's
// per-slot word.
constexpr u32 kSourceListener = 12;
constexpr u32 kListenerQueueOffset = 40;
constexpr u32 kListenerIndex = 51;
constexpr u32 kListenerQueueLength = 54;

u32 entry_of(u32 player, u32 e) { return player + kSepEntries + 4 * ref<u8>(player + kSepChannels) + 48 * e; }
u32 source_record(u32 play, u32 e) { return load32(play + kPlaySourceRecords) + 24 * e; }

void detach(u32 player) {
    const u32 play = load32(player + kSepPlay);
    if (load32(play + kPlayOwner) != player) return;
    const u32 pool = load32(play + kPlayPool);
    const u32 head = load32(pool + kPoolFree);
    store32(play + kPlayLink, head);
    if (head) store32(head + kPlayOwner, play);
    store32(pool + kPoolFree, play);
    store32(play + kPlayOwner, 0);
    ref<u8>(player + kSepDetached) = 1;
}

// Tells the source of entry j that no more data follows it, once.
void finish_entry(u32 player, u32 j, u32 sp) {
    const u32 play = load32(player + kSepPlay);
    const u8 state = ref<u8>(entry_of(player, j) + 46);
    const u32 f = source_record(play, j);
    if ((state == kEntryQueued || state == kEntryPlaying) && ref<u8>(f + 20) == 0) {
        ref<u8>(f + 20) = 1;
        vcall(load32(f), 9, player, 0, 0, sp);
    }
}

u32 previous_index(u32 index, u32 n) { return index == 0 ? n - 1 : index - 1; }

// The first steps of both queue handlers: counts, detaching, and the ring advance. Answers the
// entry index written.
u32 queue_advance(u32 player) {
    const u32 play = load32(player + kSepPlay);
    const u32 n = ref<u8>(player + kSepQueueLength);
    ref<u8>(play + kPlayQueueRoom) -= 1;
    ref<u8>(play + kPlayQueued) += 1;
    detach(player);
    u32 b = ref<u8>(play + kPlayWriteIndex);
    if (b >= n) b = 0;  // an index beyond the queue restarts it
    ref<u8>(play + kPlayWriteIndex) = u8(b + 1 == n ? 0 : b + 1);
    return b;
}

void fill_entry(u32 e, double start, u32 word8, u32 word20) {
    ref<double>(e) = start;
    store32(e + 8, word8);
    store32(e + 12, 0);
    store32(e + 16, 255);
    store32(e + 20, word20);
    ref<float>(e + 24) = kEntryRate;
    ref<float>(e + 28) = kEntryGain;
    store32(e + 32, 0);
    ref<s32>(e + 36) = -1;
    store32(e + 40, 0);
    store16(e + 44, 0);
    ref<u8>(e + 46) = kEntryQueued;
    ref<u8>(e + 47) = 0;
}

// Adds per-channel values into the pending floats of a connection buffer and marks them.
void add_pending(u32 buffer, u32 channels, const float* values) {
    const u32 status = buffer + 1024 * channels;
    for (u32 c = 0; c < channels; c++) ref<float>(status + 4 + 4 * c) += values[c];
    store32(status, load32(status) | 0x80000000u);
}

void fill(u32 at, u32 count, float v) {
    for (u32 i = 0; i < count; i++) ref<float>(at + 4 * i) = v;
}

u32 bridge() { return gaddr(&g_audio_track_bridge); }
constexpr u32 kBridgeOutputState = 52;
constexpr u32 kBridgeBusy = 252;
constexpr u32 kBridgeBusyStart = 256;
constexpr u32 kBridgeLoad = 264;
constexpr u32 kBridgeResetPending = 284;

// The PCM tap's stop record: which handler the library stores in it is not known, so the record
// is consumed (8 bytes) and changes nothing; the first one run is reported.
uint64_t tap_stop_record(u32, u32, u32, u32, u32) {
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true)) std::fprintf(stderr, "[AUDIO] pcm tap stop record: no handler, skipped\n");
    return ret(8);
}

u32 tap_stop_handler() {
    static const u32 a = make_stub("pcm_tap_stop_record", tap_stop_record);
    return a;
}

}  // namespace

// ---- posting ----

// Queues a value record on a ScheduledEntryPlayer: mode 0 a segment (word 4 is its counted
// source), mode 1 a silence of the duration in word 0.
GUEST_FN(f_002ca0a8) {
    const u32 inst = r0, mode = r1, value = r2;
    const u32 e = load32(inst + kInstEngine);
    if (mode == 0) {
        const u32 at = command_reserve(e, 32);
        if (at == 0) return ret(0);
        const u32 source = load32(value + 16);
        if (source) atomic_inc(source + 28);
        store32(at, code_address(f_002c4d0c));
        store32(at + 4, inst);
        for (u32 k = 0; k < 6; k++) store32(at + 8 + 4 * k, load32(value + 4 * k));
    } else if (mode == 1) {
        if (!command_fits(e, 16)) return ret(0);
        StackArgs st(sp, {value});
        f_002a7194(e, code_address(f_002c7a34), inst, 1, st.sp);
    }
    return ret(0);
}

// PCM tap control: with the flag set it posts the stop record, otherwise the start record with
// the ten words at r2 (target rate, channels, float-output flag, callback, user value; two words
// each).
GUEST_FN(f_002cfe7c) {
    const u32 inst = r0, e = load32(inst + kInstEngine);
    if (r1 != 0) {
        const u32 at = command_reserve(e, 8);
        if (at == 0) return ret(0);
        store32(at, tap_stop_handler());
        store32(at + 4, inst);
    } else {
        const u32 at = command_reserve(e, 48);
        if (at == 0) return ret(0);
        store32(at, code_address(f_002d1998));
        store32(at + 4, inst);
        for (u32 k = 0; k < 10; k++) store32(at + 8 + 4 * k, load32(r2 + 4 * k));
    }
    return ret(0);
}

// Tone control: with the flag set the tone stops, otherwise it starts at the double in r2.
GUEST_FN(f_002cff14) {
    const u32 inst = r0, e = load32(inst + kInstEngine);
    if (r1 != 0) {
        const u32 at = command_reserve(e, 8);
        if (at == 0) return ret(0);
        store32(at, code_address(f_002b1884));
        store32(at + 4, inst);
    } else {
        const u32 at = command_reserve(e, 16);
        if (at == 0) return ret(0);
        store32(at, code_address(f_002b1868));
        store32(at + 4, inst);
        store32(at + 8, load32(r2));
        store32(at + 12, load32(r2 + 4));
    }
    return ret(0);
}

// ---- handlers ----

// Appends queue node +8 to the SingleDecoderPlayer +4.
GUEST_FN(f_002c07ac) {
    const u32 player = load32(r0 + 4), node = load32(r0 + 8);
    store32(node + 12, 0);
    if (load32(player + 340) == 0)
        store32(player + 340, node);
    else
        store32(load32(player + 344) + 12, node);
    store32(player + 344, node);
    return ret(12);
}

// Detaches the ScheduledEntryPlayer's play record.
GUEST_FN(f_002c3370) {
    detach(load32(r0 + 4));
    return ret(8);
}

// Queues a segment: the entry at the write index, its source record, the end of the entry
// before it, and the new source's start.
GUEST_FN(f_002c4d0c) {
    const u32 rec = r0, player = load32(rec + 4);
    const u32 n = ref<u8>(player + kSepQueueLength);
    const u32 source = load32(rec + 24);
    if (n == 0) {  // no queue to hold the entry: the reference taken when posting goes back
        if (source) atomic_dec(source + 28);
        return ret(32);
    }
    const u32 play = load32(player + kSepPlay);
    const u32 b = queue_advance(player);
    fill_entry(entry_of(player, b), ref<double>(rec + 8), g_segment_entry_word, load32(rec + 28));
    const u32 f = source_record(play, b);
    store32(f, source);
    for (u32 at = 4; at <= 16; at += 4) store32(f + at, 0);
    ref<u8>(f + 20) = 0;
    if (n >= 2) finish_entry(player, previous_index(b, n), sp);
    StackArgs st(sp, {load32(rec + 20)});
    vcall(source, 2, player, load32(load32(player + kSepGraph) + kGraphPriority), load32(rec + 16), st.sp);
    return ret(32);
}

// End of queue: the last entry queued is told that nothing follows; the player finishes when
// its queue runs empty.
GUEST_FN(f_002c794c) {
    const u32 player = load32(r0 + 4);
    const u32 n = ref<u8>(player + kSepQueueLength);
    if (n != 0) {
        const u32 play = load32(player + kSepPlay);
        const u32 w = ref<u8>(play + kPlayWriteIndex);
        finish_entry(player, previous_index(w < n ? w : 0, n), sp);
    }
    ref<u8>(player + kSepFinishWhenEmpty) = 1;
    detach(player);
    return ret(8);
}

// Queues a silence of the float duration at +8.
GUEST_FN(f_002c7a34) {
    const u32 rec = r0, player = load32(rec + 4);
    const u32 n = ref<u8>(player + kSepQueueLength);
    if (n == 0) return ret(16);
    const u32 play = load32(player + kSepPlay);
    const u32 b = queue_advance(player);
    fill_entry(entry_of(player, b), double(ref<float>(rec + 8)), g_silence_entry_word, load32(rec + 12));
    const u32 f = source_record(play, b);
    for (u32 at = 0; at <= 16; at += 4) store32(f + at, 0);
    ref<u8>(f + 20) = 1;
    if (n >= 2) finish_entry(player, previous_index(b, n), sp);
    return ret(16);
}

// Reset command: the instance's structures from +284, then its counters and flags.
GUEST_FN(f_002c33bc) {
    const u32 inst = load32(r0 + 4);
    f_002b09f0(inst, inst + 284, inst + 284 + load32(inst + 300), 0, sp);
    store32(inst + 332, 0);
    ref<u8>(inst + 346) = 1;
    ref<u8>(inst + 344) = 1;
    store32(inst + 328, 0);
    for (u32 at : {338u, 339u, 341u, 342u, 343u, 345u, 347u}) ref<u8>(inst + at) = 0;
    return ret(8);
}

// Level meter reset: levels cleared and both history buffers zeroed.
GUEST_FN(f_002d040c) {
    const u32 inst = load32(r0 + 4);
    for (u32 k = 0; k < 24; k++) ref<float>(inst + 56 + 8 * k) = kMeterLevelClear;
    fill(inst + 248, 32, kMeterLevelClear);
    const u32 c = to_unsigned(ref<float>(inst + 376) * kMeterBlocksPerSecond + kRoundHalf);
    const u32 channels = ref<u8>(inst + kInstChannels);
    const u32 bytes = channels * 4 * c != 0 ? channels * 4 * c : channels * 4;
    std::memset(ptr<void>(inst + load16(inst + 390)), 0, bytes);
    std::memset(ptr<void>(inst + load16(inst + 388)), 0, bytes);
    return ret(8);
}

// Output reset command {handler, device, mode}.
GUEST_FN(f_002cf1e4) {
    const u32 g = bridge();
    if (atomic_load32(g + kBridgeOutputState) != 0) return ret(16);
    f_002ca4f0(load32(r0 + 4), load32(r0 + 8), 0, 0, sp);
    store32(g + kBridgeBusy, 0);
    fill(g + kBridgeLoad, 3, kOutputLoadClear);
    const u32 e = load32(g + 4);
    store32(g + kBridgeBusyStart, e != 0 ? lo32(f_002b95f4(kClockUpdate, 0, 0, 0, sp)) : 0);
    return ret(16);
}

// ---- operations ----

// Segment started on a ScheduledEntryPlayer (r1 segment source, r2 statistics, r3 segment).
GUEST_FN(f_002cff88) {
    const u32 player = r0, source = r1, stats = r2, seg = r3;
    const u32 play = load32(player + kSepPlay);
    const u32 s = ref<u8>(player + kSepNextSlot);
    ref<u8>(player + kSepNextSlot) = u8(s + 1 == kRingSlots ? 0 : s + 1);
    ref<u8>(player + kSepFreeSlots) -= 1;
    ref<u8>(player + kSepSlotReady + s) = 1;
    ref<u8>(player + kSepSlotTag + s) = ref<u8>(play + kPlayTag);
    store32(player + kSepSlotWordA + 4 * s, load32(play + kPlayFrames));
    const u32 slot = load32(play + kPlaySlotRecords) + 24 * s;
    store32(slot, load32(seg));
    store32(slot + 12, load32(seg + 12));
    if (ref<u8>(play + kPlayContinue)) {
        ref<u8>(play + kPlayContinue) = 0;
    } else {
        store32(slot + 20, 1);
        store32(slot + 4, 0);
        store32(slot + 8, 0);
        store32(slot + 16, 0);
        store32(player + kSepSlotWordB + 4 * s, 0);
        store32(player + kSepSlotWordC + 4 * s, 0);
    }
    store32(play + kPlayFrames, load32(play + kPlayFrames) + load32(seg + 16));
    u8 used = 0;
    const u32 listener = load32(source + kSourceListener);
    if (listener) {
        const u32 index = ref<u8>(listener + kListenerIndex);
        const u32 length = ref<u8>(listener + kListenerQueueLength);
        const u32 event = listener + load32(listener + kListenerQueueOffset) + 32 * index;
        // An index outside the queue (a queue of no slots) gives no event.
        if (index < length && load32(event + 20) == 0) {
            for (u32 k = 0; k < 4; k++) store32(event + 4 * k, load32(seg + 4 + 4 * k));
            store32(event + 16, load32(slot + 4));
            store32(event + 20, load32(slot + 8));
            store32(event + 24, load32(slot + 16));
            store32(event + 28, load32(slot + 20));
            vcall(listener, 0, event, load32(player + kSepSlotWordC + 4 * s), 0, sp);
            ref<u8>(listener + kListenerIndex) = u8(index + 1 >= length ? 0 : index + 1);
            used = u8(index);
        }
    }
    ref<u8>(player + kSepSlotEvent + s) = used;
    store32(stats + 4, load32(stats + 4) + load32(seg + 12));
    store32(stats + 12, load32(stats + 12) + load32(seg + 16));
    store32(stats + 16, load32(stats + 16) + load32(seg + 12));
    const float rate = ref<float>(source + 24);
    if (rate > 0.0f && load32(stats + 8) != 0) {
        const float num = float(load32(stats + 12)) * float(load32(stats + 8));
        const float den = float(load32(stats + 16)) * rate;
        if (den != 0.0f) ref<float>(source + 28) = num / den;
    }
    return ret(0);
}

// Disconnect callback of the bus send: its pending values, converted to the port's channel
// count, go into the connection's pending floats.
GUEST_FN(f_002cb9f4) {
    const u32 inst = r0, port = r1;
    const u32 to = ref<u8>(port + kPortChannels), from = ref<u8>(inst + kInstInputChannels);
    float converted[8] = {};
    u32 src[8], dst[8];
    for (u32 c = 0; c < 8; c++) {
        src[c] = inst + 100 + 4 * c;
        dst[c] = gaddr(&converted[c]);
    }
    {
        StackArgs st(sp, {1});
        f_002ba9c8(gaddr(dst), gaddr(src), to < 8 ? to : 8, from < 8 ? from : 8, st.sp);
    }
    ref<u8>(port + kPortByte21) = 1;
    const u32 buffer = load32(port + kPortBuffer);
    if (ref<u8>(port + kPortByte22) && buffer) add_pending(buffer, to < 8 ? to : 8, converted);
    ref<u8>(port + kPortByte21) = 0;
    fill(inst + 100, 8, kPendingEmpty);
    ref<float>(inst + 132) = kPendingEmpty;
    return ret(0);
}

// Disconnect callback of the flushing send: its pending values go into the connection as they
// are.
GUEST_FN(f_002cb93c) {
    const u32 inst = r0, port = r1;
    const u32 channels = ref<u8>(port + kPortChannels);
    ref<u8>(port + kPortByte21) = 1;
    const u32 buffer = load32(port + kPortBuffer);
    if (ref<u8>(port + kPortByte22) && buffer)
        add_pending(buffer, channels < 8 ? channels : 8, ptr<float>(inst + 124));
    ref<u8>(port + kPortByte21) = 0;
    fill(inst + 124, 8, kPendingEmpty);
    return ret(0);
}

// Flush of the flushing send through its own port at +88, when r1 asks for it.
GUEST_FN(f_002d308c) {
    const u32 inst = r0, port = inst + 88;
    if (r1 == 0 || load32(port + kPortInput) == 0) return ret(0);
    ref<u8>(port + kPortByte21) = 1;
    const u32 buffer = load32(port + kPortBuffer);
    const u32 channels = ref<u8>(port + kPortChannels);
    if (ref<u8>(port + kPortByte22) && buffer)
        add_pending(buffer, channels < 8 ? channels : 8, ptr<float>(inst + 124));
    fill(inst + 124, 8, kPendingEmpty);
    ref<u8>(port + kPortByte21) = 0;
    return ret(0);
}

// Deactivates registration r1 on callback list r0.
GUEST_FN(f_002c634c) {
    const u32 node = load32(r1 + kRegNode);
    if (node != 0 && ref<u8>(node + 12) == 1) callback_node_set_active(r0, node, false);
    return ret(0);
}

// Per-update control of the node's own graph: parameter 0 asks for it stopped (0) or running
// (1); once the graph is there the registration goes quiet.
GUEST_FN(f_002cc7b4) {
    const u32 inst = r0;
    const u32 graph = load32(inst + kInstGraph);
    if (ref<u8>(graph + kGraphState) == kFinished) return ret(0);
    const u32 want = runtime_word(inst, 0);
    const u8 last = ref<u8>(graph + kGraphRequest);
    constexpr u32 kNone = 0xFFFFFFFFu;  // the graph is where it should be
    u32 request = kNone;
    if (want == 0) {
        if (ref<u8>(inst + 92) != 2) request = last == 3 ? 2 : 3;
    } else if (want != 1 || ref<u8>(inst + 92) != 0) {
        request = last == 1 ? 0 : 1;
    }
    if (request != kNone) {
        f_002aedcc(graph, request, 0, 0, sp);
        ref<u8>(inst + 92) = ref<u8>(graph + kGraphRequest);
        return ret(0);
    }
    const u32 index = ref<u8>(inst + 64 + kRegListIndex);
    if (index != kListIndexNone)
        f_002c634c(callback_list(load32(inst + kInstEngine), index), inst + 64, 0, 0, sp);
    store32(inst + 80, 0);
    return ret(0);
}

// Unregisters record r1 from engine r0 and frees it. The record being serviced keeps its node
// until its call returns.
GUEST_FN(f_002dfd30) {
    const u32 e = r0, record = r1;
    const u32 index = ref<u8>(record + kRegListIndex);
    const u32 node = load32(record + kRegNode);
    if (record == load32(e + kEngCallbackCurrent)) {
        store32(e + kEngRemovalList, index);
        store32(e + kEngRemovalNode, node);
        if (node) store32(node + 8, 0);
        store32(record + kRegNode, 0);
    } else if (index != kListIndexNone && node != 0) {
        store32(record + kRegNode, 0);
        callback_node_release(callback_list(e, index), node);
    }
    ref<u8>(record + kRegListIndex) = kListIndexNone;
    store32(record + kRegTime, 0);
    store32(record + kRegUser, 0);
    store32(record + kRegFunction, 0);
    gallocator_free(load32(e + kEngAllocator), record, 0, sp);
    return ret(0);
}

// Named bus release: out of the library's list of named buses.
GUEST_FN(f_002c62fc) {
    const u32 bus = r0;
    if (ref<u8>(bus + 160) == 0) return ret(0);
    const u32 next = load32(bus + 88), prev_link = load32(bus + 92);
    if (prev_link) store32(prev_link, next);
    if (next) store32(next + 4, prev_link);
    return ret(0);
}

// Output reset (device r0, mode r1): the mix block and the ring emptied.
GUEST_FN(f_002ca4f0) {
    const u32 dev = r0, mode = r1, g = bridge();
    if (atomic_load32(g + kBridgeOutputState) != 0) return ret(0);
    ref<u8>(g + kBridgeResetPending) = 1;
    const u32 state = mode == 0 ? 1 : mode == 1 ? 2 : 0;
    if (load32(dev + 112)) {
        ref<float>(dev + 96) = kOutputGain;
        ref<float>(dev + 100) = kOutputGain;
        store32(dev + 376, 0);
        store32(dev + 188, load32(dev + 188) + 1);
    }
    store32(dev + 332, 0);
    store32(dev + 328, 0);
    if (load32(dev + 308)) std::memset(ptr<void>(load32(dev + 308)), 0, load32(dev + 304));
    {
        // The pump reads the count, the read position and the ring: it never sees them half
        // emptied, and it takes no period out of an emptied ring.
        const audio::RingGuard guard;
        atomic_swap(0, dev + 340);
        store32(dev + 344, 0);
        store32(dev + 348, 0);
        if (load32(dev + 320)) std::memset(ptr<void>(load32(dev + 320)), 0, load32(dev + 316));
    }
    // The new state is published once the ring is empty: the pump delivers nothing from before.
    __atomic_store_n(ptr<u32>(g + kBridgeOutputState), state, __ATOMIC_SEQ_CST);
    return ret(0);
}

namespace {

// Splits one packet of a streamed sound: a one-byte tag and a 24-bit big-endian length that
// counts the whole packet. A length shorter than the packet header is not a packet.
uint64_t split_packet(u32 data, u32 available, u32 length_out, bool store_available) {
    if (available <= 4) return ret(0);
    const u8 tag = ref<u8>(data);
    const u32 length = (u32(ref<u8>(data + 1)) << 16) | (u32(ref<u8>(data + 2)) << 8) | ref<u8>(data + 3);
    const bool known = tag == 'D' || tag == 'E' || tag == 'H' || tag == 'U';
    if (known && length >= 4) {
        if (available < length) return ret(0);
        store32(length_out, length);
        return ret(tag == 'E' ? 2 : 1);
    }
    store32(length_out, store_available ? available : 0);
    return ret(2);
}

}  // namespace

GUEST_FN(f_002c63b8) { return split_packet(r0, r1, stack_arg(sp, 2), true); }
GUEST_FN(f_002c644c) { return split_packet(r0, r1, stack_arg(sp, 2), false); }

// Hands the deferred name pair to the object (vtable slot 22), once.
GUEST_FN(f_002cb8ec) {
    auto* rec = g_deferred_name_pair;
    if (rec[2] == 0) return ret(0);
    vcall(r0, 22, rec[6], r2, 0, sp);
    vcall(r0, 22, rec[11], r2, 0, sp);
    rec[2] = 0;
    return ret(0);
}
