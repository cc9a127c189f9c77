// Player A's per-block service: handing finished data blocks back to their sources, recycling
// finished entries, starting queued entries (the source describes the sound, a decoder of its
// type is made and fed), passing a changed playback value to the sources and giving the graph
// back to the engine when nothing is left to play; and the walk that services a list of
// players, timing each.
#include <cstring>

#include "game/audio/engine/engine.h"
#include "game/audio/output/audio_track_bridge.h"
#include "game/audio/players/player_nodes.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

// Player fields.
constexpr u32 kPaValueGiven = 140;   // float: playback value last handed to the sources
constexpr u32 kPaValueWanted = 144;  // float
constexpr u32 kPaSlotWordB = 260;    // + 4 slot
constexpr u32 kPaSlotWordC = 340;    // + 4 slot
constexpr u32 kPaSlotState = 420;    // + slot
constexpr u32 kPaSlotEntry = 460;    // + slot
constexpr u32 kPaReturnWhenIdle = 483;
constexpr u32 kPaFreeSlots = 489;
constexpr u32 kPaNextSlot = 490;
constexpr u32 kPaNextToFree = 491;

constexpr u32 kReleaseSlots = 20;
constexpr u8 kSlotFinished = 3;

// Entry fields.
constexpr u32 kEntrySource = 8;
constexpr u32 kEntryDecoder = 12;
constexpr u32 kEntryResult = 16;  // u16
constexpr u32 kEntryTypeId = 32;
constexpr u32 kEntryDecoderSize = 44;  // u16
enum EntryState : u8 { kQueued = 1, kStarted = 2, kFeeding = 3, kDone = 4 };

// Companion record fields.
constexpr u32 kCoPrevOrOwner = 4;
constexpr u32 kCoSlotRecords = 40;  // 24 bytes per release slot: +0 value, +12 byte count
constexpr u32 kCoList = 48;         // list object: head at +28
constexpr u32 kCoWord64 = 64;
constexpr u32 kCoBytes = 60;
constexpr u32 kCoWaiting = 70;
constexpr u32 kCoNextStart = 72;
constexpr u32 kCoWalkEnd = 73;
constexpr u32 kCoRecycle = 74;
constexpr u32 kCoFirstBlock = 75;
constexpr u32 kListHead = 28;
// Per-entry record (kCoSources): +0 source, +4 bytes outstanding, +8 from the description.
constexpr u32 kRecordBytes = 4;
constexpr u32 kRecordDescribed = 8;

// Source operations (vtable slots).
constexpr u32 kOpDescribe = 3;
constexpr u32 kOpContinue = 4;
constexpr u32 kOpNextData = 5;
constexpr u32 kOpRelease = 6;
constexpr u32 kOpPlaybackValue = 7;
constexpr u32 kOpFailed = 10;

// Description record (24 bytes).
struct Description {
    u32 word0;
    u32 type_id;
    float rate;
    u32 frames;
    u32 word16;
    u32 channels;
};
static_assert(sizeof(Description) == 24);

// A data block record as the sources fill it: +0 the value handed back on release, +12 bytes,
// +16 frames.
struct DataRecord {
    u32 words[8];
};

// ---- values of the library image ----
constexpr float kLowestRate = 1000.0f;
constexpr float kHighestRate = 192000.0f;
constexpr float kFallbackRate = 44100.0f;  // entries without a decoder, and silences
constexpr double kSilenceFramesPerSecond = 44100.0;
constexpr double kSilenceStart = 0.0;
constexpr u32 kMaxChannels = 64;
constexpr u32 kDecoderSlots = 20;
constexpr u32 kTimingOff = 2;  // the timing engine's configuration flag

u32 companion_of(u32 player) { return load32(player + kPaCompanion); }
u32 entry_record(u32 companion, u32 i) { return load32(companion + kCoSources) + kSourceRecordSize * i; }
u32 slot_record(u32 companion, u32 s) { return load32(companion + kCoSlotRecords) + 24 * s; }
u32 entry_count(u32 player) { return ref<u8>(player + kPaEntryCount); }
u32 next_index(u32 i, u32 n) { return i + 1 >= n ? 0 : i + 1; }

// The start of entry `e` is over: the next one is the next to start.
void advance_start(u32 player, u32 companion) {
    auto& next = ref<u8>(companion + kCoNextStart);
    next = u8(next_index(next, entry_count(player)));
    ref<u8>(companion + kCoWaiting) -= 1;
}

// The decoder type descriptor of type id `id` in the engine's type list, or 0.
u32 find_descriptor(u32 list, u32 id) {
    if (!list) return 0;
    for (u32 link = load32(list); link != 0; link = load32(link))
        if (load32(link + 4) == id) return link - 16;
    return 0;
}

u32 unsigned_frames(double x) {
    if (!(x > 0.0)) return 0;
    if (x >= 4294967296.0) return 0xFFFFFFFFu;
    return u32(x);
}

// Unlinks the companion from the list object it is on.
void unlink_companion(u32 companion) {
    const u32 list = load32(companion + kCoList);
    const u32 next = load32(companion), prev = load32(companion + kCoPrevOrOwner);
    if (prev)
        store32(prev, next);
    else if (list && load32(list + kListHead) == companion)
        store32(list + kListHead, next);
    if (next) store32(next + kCoPrevOrOwner, prev);
}

}  // namespace

// Starts the decoder of an entry (player, entry, companion entry record, description) -> 1 when
// created, else 0.
GUEST_FN(f_002ec680) {
    const u32 player = r0, entry = r1, record = r2;
    const auto& d = ref<Description>(r3);
    store32(entry + kEntrySource, d.word0 ? d.word0 : g_segment_entry_word);
    ref<u8>(entry + kEntryState) = kStarted;
    ref<float>(entry + kPaeRate) = d.rate;
    store32(entry + kPaeFrames, d.frames);
    ref<u8>(entry + kEntryChannels) = u8(d.channels);
    store32(entry + kEntryTypeId, d.type_id);
    store32(record + kRecordDescribed, d.word16);
    const u32 engine = load32(player + kInstEngine);
    const u32 list = lo32(f_002ebea0(engine, 0, 0, 0, sp));
    const u32 descriptor = find_descriptor(list, d.type_id);
    const bool channels_ok =
        d.channels >= 1 && d.channels <= kMaxChannels && d.channels <= ref<u8>(player + kPaFadeCount);
    // A rate that is not a number passes both limits.
    const bool rate_ok = !(d.rate < kLowestRate) && !(d.rate > kHighestRate);
    if (channels_ok && rate_ok && descriptor) {
        const StackArgs st(sp, {engine});
        const u32 decoder = lo32(f_002c464c(list, descriptor, d.channels, kDecoderSlots, st.sp));
        store32(entry + kEntryDecoder, decoder);
        if (decoder) {
            store32(decoder + 20, player);
            store16(entry + kEntryDecoderSize, u16(load32(decoder + 36)));
            store16(entry + kEntryResult, 0);
            return ret(1);
        }
    }
    ref<float>(entry + kPaeRate) = kFallbackRate;
    ref<u8>(entry + kEntryChannels) = 1;
    store16(entry + kEntryResult, 255);
    store32(entry + kEntryDecoder, 0);
    store32(entry + kPaeFrames, 0);
    if (const u32 source = load32(record)) vcall(source, kOpFailed, descriptor, d.channels, 0, sp);
    store32(record, 0);
    return ret(0);
}

// Starts queued entries of player r0 while a release slot is free and entries wait.
GUEST_FN(f_002ec890) {
    const u32 player = r0;
    const u32 companion = companion_of(player);
    const u32 n = entry_count(player);
    // Each pass starts, fails or feeds an entry, or leaves; the bound only guards against a
    // source that keeps asking to continue.
    for (u32 pass = 0; pass < 4 * kReleaseSlots + 4 * n; pass++) {
        if (ref<u8>(player + kPaFreeSlots) == 0 || ref<u8>(companion + kCoWaiting) == 0 || n == 0) break;
        const u32 index = ref<u8>(companion + kCoNextStart) % n;
        const u32 e = pa_entry(player, index);
        const u32 record = entry_record(companion, index);
        const u32 source = load32(record);
        auto& state = ref<u8>(e + kEntryState);
        if (state == kQueued && !source) {
            // A timed silence: its time becomes frames at the library's rate.
            const u32 frames = unsigned_frames(ref<double>(e + kPaeStart) * kSilenceFramesPerSecond);
            store32(e + kPaeFrames, frames);
            ref<double>(e + kPaeStart) = kSilenceStart;
            ref<float>(e + kPaeRate) = kFallbackRate;
            store16(e + kEntryResult, 255);
            store16(e + kEntryDecoderSize, 0);
            state = kStarted;
            ref<u8>(e + kEntryChannels) = 1;
            store32(record + kRecordDescribed, 1);
            const u32 s = ref<u8>(player + kPaNextSlot) % kReleaseSlots;
            std::memset(ptr<void>(slot_record(companion, s)), 0, 24);
            store32(player + kPaSlotWordB + 4 * s, 0);
            store32(player + kPaSlotWordC + 4 * s, 0);
            DataRecord data{};
            f_002cff88(player, e, record, gaddr(&data), sp);
            store32(player + kPaSlotWordB + 4 * s, frames);
            state = kFeeding;
            advance_start(player, companion);
            store32(companion + kCoBytes, 0);
            continue;
        }
        if (state == kQueued) {
            Description d{};
            const u32 described = lo32(vcall(source, kOpDescribe, gaddr(&d), 0, 0, sp));
            if (described == 1) break;
            if (described != 0 || !lo32(f_002ec680(player, e, record, gaddr(&d), sp))) {
                state = kFeeding;
                advance_start(player, companion);
                continue;
            }
        }
        if (state != kStarted) break;
        DataRecord data{};
        const u32 got = lo32(vcall(source, kOpNextData, gaddr(&data), player, 0, sp));
        if (got == 1) break;
        if (got == 2) {
            const u32 more = lo32(vcall(source, kOpContinue, gaddr(&data), player, 0, sp));
            if (more == 1) break;
            if (more != 0) {
                state = kFeeding;
                advance_start(player, companion);
                continue;
            }
            const u32 s = ref<u8>(player + kPaNextSlot) % kReleaseSlots;
            std::memcpy(ptr<void>(slot_record(companion, s)), data.words, 24);
            store32(player + kPaSlotWordB + 4 * s, 0);
            store32(player + kPaSlotWordC + 4 * s, 0);
            ref<u8>(companion + kCoFirstBlock) = 1;
            continue;
        }
        f_002cff88(player, e, record, gaddr(&data), sp);
        state = kFeeding;
        advance_start(player, companion);
        store32(companion + kCoBytes, 0);
    }
    return ret(0);
}

// Service of player r0, once per block.
GUEST_FN(f_002ecc78) {
    const u32 player = r0;
    const u32 companion = companion_of(player);
    const u32 n = entry_count(player);
    // 1. Blocks the decoders have finished with go back to their sources, in order.
    for (u32 k = 0; k < kReleaseSlots; k++) {
        const u32 s = ref<u8>(player + kPaNextToFree) % kReleaseSlots;
        if (ref<u8>(player + kPaSlotState + s) != kSlotFinished) break;
        ref<u8>(player + kPaSlotState + s) = 0;
        ref<u8>(player + kPaFreeSlots) += 1;
        const u32 slot = slot_record(companion, s);
        const u32 index = ref<u8>(player + kPaSlotEntry + s);
        const u32 record = entry_record(companion, index);
        if (const u32 source = load32(record)) vcall(source, kOpRelease, load32(slot), s, 0, sp);
        store32(slot, 0);
        store32(record + kRecordBytes, load32(record + kRecordBytes) - load32(slot + 12));
        ref<u8>(player + kPaNextToFree) = u8(next_index(s, kReleaseSlots));
    }
    // 2. Finished entries are recycled in order.
    for (u32 k = 0; k < n; k++) {
        const u32 index = ref<u8>(companion + kCoRecycle) % n;
        if (ref<u8>(pa_entry(player, index) + kEntryState) != kDone) break;
        f_002c2594(player, companion, 0, 0, sp);
    }
    // 3. Queued entries start.
    f_002ec890(player, 0, 0, 0, sp);
    // 4. A changed playback value reaches the sources of the entries still to come.
    if (load32(player + kPaValueWanted) != load32(player + kPaValueGiven) && n != 0) {
        const u32 value = load32(player + kPaValueWanted);
        store32(player + kPaValueGiven, value);
        const u32 end = ref<u8>(companion + kCoWalkEnd) % n;
        for (u32 i = ref<u8>(companion + kCoNextStart) % n, k = 0; i != end && k < n;
             i = next_index(i, n), k++)
            if (const u32 source = load32(entry_record(companion, i)))
                vcall(source, kOpPlaybackValue, value, 0, 0, sp);
    }
    // 5. With nothing left, the graph goes back to the engine and the companion to this player.
    if (ref<u8>(player + kPaFreeSlots) != kReleaseSlots || ref<u8>(companion + kCoInUse) != 0 ||
        ref<u8>(companion + kCoWaiting) != 0)
        return ret(0);
    store32(player + kPaId, load32(companion + kCoLastId));
    if (!ref<u8>(player + kPaReturnWhenIdle)) return ret(0);
    const u32 graph = load32(player + kPaGraph);
    if (ref<u8>(graph + kGraphState) == kRunning) {
        ref<u8>(graph + kGraphState) = kFinishing;
        graph_list_push(load32(graph + kGraphEngine), kEngFinishing, graph);
        store32(graph + kGraphEnd, load32(graph + kGraphTail));
    }
    if (load32(companion + kCoPrevOrOwner) != player) {
        unlink_companion(companion);
        store32(companion, 0);
        store32(companion + kCoWord64, 0);
        store32(companion + kCoPrevOrOwner, player);
        ref<u8>(player + kPaFinished) = 0;
    }
    return ret(0);
}

// Services every player of list owner r0 (first node at +28: {+0 next, +8 player, +64 elapsed
// microseconds}); the owner's +20 takes the sum.
GUEST_FN(f_002eced8) {
    const u32 engine = g_audio_track_bridge.engine;
    const bool timing = engine && (load32(engine + kEngTimingMask) & kTimingOff) == 0;
    u32 sum = 0;
    for (u32 node = load32(r0 + 28); node != 0; node = load32(node)) {
        const u32 start = timing ? lo32(f_002b95f4(kTimingOff, 0, 0, 0, sp)) : 0;
        f_002ecc78(load32(node + 8), 0, 0, 0, sp);
        const u32 elapsed = timing ? lo32(f_002b95f4(kTimingOff, 0, 0, 0, sp)) - start : 0;
        store32(node + 64, elapsed);
        sum += elapsed;
    }
    store32(r0 + 20, sum);
    return ret(0);
}
