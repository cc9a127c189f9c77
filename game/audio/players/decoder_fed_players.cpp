// The players that pull decoded frames from decoder instances into the block being rendered: the
// shared pull, and the render functions of the MultiEntryPlayer (a ring of entries), the
// SingleDecoderPlayer (one decoder through a ring of buffer slots) and the ScheduledEntryPlayer
// (scheduled entries, cross-faded at changes), with the latter's frame producer.
#include <algorithm>
#include <cstring>

#include "game/audio/engine/engine.h"
#include "game/audio/players/decoder_players.h"
#include "game/audio/players/player_nodes.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

constexpr u32 kScratchMask = 0x1FF80;  // a decoder's cache size rounded up to 128
constexpr u32 kSkipChunk = 256;        // frames skipped per read

// ---- the pull ----

u32 min32(u32 a, u32 b) { return a < b ? a : b; }

// Frames left in segment `index` of decoder `dec`.
u32 frames_left(u32 dec, u32 index, u32 sp) {
    if (index >= ref<u8>(dec + kDecSegmentCount)) return 0;  // a slot naming no segment holds nothing
    const s32 left = s32(lo32(f_002a71e4(dec, index, 0, 0, sp)));
    return left > 0 ? u32(left) : 0;
}

// Frees the current segment once the position has reached its end and moves to the next one.
void finish_segment_at_end(u32 dec) {
    const u32 count = ref<u8>(dec + kDecSegmentCount);
    const u32 cur = ref<u8>(dec + kDecCurrent);
    const u32 seg = decoder_segment(dec, cur);
    const s32 end = s32(load32(seg + kSegEndSample));
    if (end == 0 || s32(load32(dec + kDecPosition)) < end) return;
    store32(seg + kSegEndSample, 0);
    const u32 next = count != 0 && cur + 1 < count ? cur + 1 : 0;
    ref<u8>(dec + kDecCurrent) = u8(next);
    store32(dec + kDecPosition, load32(decoder_segment(dec, next) + kSegStartSample));
}

s32 current_end(u32 dec) {
    return s32(load32(decoder_segment(dec, ref<u8>(dec + kDecCurrent)) + kSegEndSample));
}

// Samples of the current segment not yet handed out; the segment is freed when there are none.
u32 current_remaining(u32 dec) {
    const s32 rest = current_end(dec) - s32(load32(dec + kDecPosition));
    if (rest > 0) return u32(rest);
    store32(dec + kDecPosition, u32(current_end(dec)));
    finish_segment_at_end(dec);
    return 0;
}

void copy_frames(u32 to, u32 to_frame, u32 from, u32 from_frame, u32 channels, u32 frames) {
    for (u32 c = 0; c < channels; c++)
        std::memmove(ptr<float>(channel_of(to, c) + 4 * to_frame),
                     ptr<float>(channel_of(from, c) + 4 * from_frame), 4 * frames);
}

void zero_frames(u32 record, u32 channels, u32 frames) {
    for (u32 c = 0; c < channels; c++) std::memset(ptr<void>(channel_of(record, c)), 0, 4 * frames);
}

// ---- the players' common steps ----

// The player's reservation of a decoder's cache size from the render context's scratch.
class ScratchHold {
public:
    ScratchHold(u32 ctx, u32 size) : ctx_(ctx), saved_(load32(ctx + kCtxScratch)) {
        store32(ctx + kCtxScratch, saved_ + ((size + 127) & kScratchMask));
    }
    ~ScratchHold() { store32(ctx_ + kCtxScratch, saved_); }

private:
    u32 ctx_, saved_;
};

u32 second_record(u32 ctx) { return load32(ctx + kCtxOutput); }

// Frames requested by the request function, at most what the render context's record holds.
u32 requested_frames(u32 player, u32 field, u32 ctx) {
    const s32 asked = s16(load16(player + field));
    const u32 room = ref<ChannelRecord>(second_record(ctx)).stride;
    return asked <= 0 ? 0 : min32(u32(asked), room);
}

u32 pull(u32 dec, u32 record, u32 n, u32 sp) { return n ? lo32(f_002d6184(dec, record, n, 0, sp)) : 0; }

// Reads and drops `count` frames, at most 256 at a time into the second record; stops when the
// decoder has nothing more. Answers the frames dropped.
u32 skip_frames(u32 dec, u32 ctx, u32 count, u32 sp) {
    u32 skipped = 0;
    while (skipped < count) {
        const u32 got = pull(dec, second_record(ctx), min32(count - skipped, kSkipChunk), sp);
        if (got == 0) break;
        skipped += got;
    }
    return skipped;
}

// Hands the second record to the graph with its frames, channels and rate.
void hand_over(u32 ctx, u32 frames, u32 channels, u32 rate_word) {
    swap_records(ctx);
    store32(ctx + kCtxFrames, frames);
    ref<u8>(ctx + kCtxChannels) = u8(channels);
    store32(ctx + kCtxRate, rate_word);
}

// Reports a new format without frames.
void report_format(u32 ctx, u32 channels, u32 rate_word) {
    store32(ctx + kCtxFrames, 0);
    ref<u8>(ctx + kCtxChannels) = u8(channels);
    store32(ctx + kCtxRate, rate_word);
}

// Keeps the last frame of each channel of the block just handed over for a later ramp-out.
void keep_last_samples(u32 ctx, u32 frames, u32 channels, u32 array, u32 count, u32 valid_flag) {
    if (frames == 0) return;
    const u32 block = load32(ctx + kCtxInput);
    const u32 n = min32(channels, count);
    for (u32 c = 0; c < n; c++)
        ref<float>(array + 4 * c) = ref<float>(channel_of(block, c) + 4 * (frames - 1));
    ref<u8>(valid_flag) = 1;
}

// A ring of 20 buffer slots: each names a segment of the decoder by index and has a state.
struct SlotRing {
    u32 base, size, counter, segment, state;
    u32 current, end;  // addresses of the current-slot and ring-end bytes

    u32 slot(u32 k) const { return base + size * k; }
    u8& state_of(u32 k) const { return ref<u8>(slot(k) + state); }
    u32 segment_of(u32 k) const { return ref<u8>(slot(k) + segment); }
    u32 cur() const { return ref<u8>(current) % kSlotCount; }

    // The first ready slot from the current one up to the ring end; -1 when there is none.
    s32 find_ready() const {
        u32 k = cur();
        for (u32 i = 0; i < kSlotCount; i++, k = (k + 1) % kSlotCount) {
            if (i > 0 && k == ref<u8>(end)) break;
            if (state_of(k) == kSlotReady) {
                ref<u8>(current) = u8(k);
                return s32(k);
            }
        }
        return -1;
    }

    // Consumed slots are passed while their segment has no frames left.
    void advance(u32 dec, u32 sp) const {
        for (u32 i = 0; i < kSlotCount; i++) {
            const u32 k = cur();
            if (state_of(k) != kSlotReady || frames_left(dec, segment_of(k), sp) != 0) return;
            state_of(k) = kSlotConsumed;
            ref<u8>(current) = u8((k + 1) % kSlotCount);
        }
    }

    // With no decoder to read, every ready slot from the current one is consumed.
    void consume_ready() const {
        for (u32 i = 0; i < kSlotCount && state_of(cur()) == kSlotReady; i++) {
            state_of(cur()) = kSlotConsumed;
            ref<u8>(current) = u8((cur() + 1) % kSlotCount);
        }
    }
};

SlotRing single_ring(u32 p) { return {p + kSdSlots, kSdSlotSize, 4, 8, 9, p + kSdCurrent, p + kSdRingEnd}; }
SlotRing multi_ring(u32 p) {
    return {p + kMeSlots, kMeSlotSize, 8, 12, 13, p + kMeCurrentSlot, p + kMeRingEnd};
}

u64 result_of(u32 produced, u32 requested) { return ret(produced != 0 || requested == 0 ? 1 : 0); }

bool same_word(u32 a, u32 b) { return load32(a) == load32(b); }

// ---- MultiEntryPlayer ----

// A call without frames still reports the player's format.
u64 nothing_multi(u32 p, u32 ctx, u32 requested) {
    report_format(ctx, ref<u8>(p + kInstChannels), load32(p + kMeRate));
    return result_of(0, requested);
}

// Plays entry `e` of a MultiEntryPlayer for one call.
u64 play_multi_entry(u32 p, u32 ctx, u32 e, u32 requested, u32 sp) {
    const u32 channels = ref<u8>(e + kPeChannels);
    if (!same_word(e + kPeRate, p + kMeRate) || channels != ref<u8>(p + kInstChannels)) {
        store32(p + kMeRate, load32(e + kPeRate));
        ref<u8>(p + kInstChannels) = u8(channels);
        report_format(ctx, channels, load32(p + kMeRate));
        return ret(1);
    }
    const SlotRing ring = multi_ring(p);
    const u32 dec = load32(e + kPeDecoder);
    if (dec == 0) ring.consume_ready();
    const s32 found = dec ? ring.find_ready() : -1;
    if (found < 0) return nothing_multi(p, ctx, requested);
    const u32 slot = u32(found);
    if (ref<double>(e + kPeStart) != 0.0) {
        u32 delay = 0;
        const u64 start = dbits(ref<double>(e + kPeStart));
        StackArgs st(sp, {gaddr(&delay)});
        if (lo32(f_002b1980(p, ctx, lo32(start), hi32(start), st.sp)) == 0)
            return nothing_multi(p, ctx, requested);
        if (delay > 0) {
            const u32 z = min32(delay, requested);
            zero_frames(second_record(ctx), channels, z);
            hand_over(ctx, z, channels, load32(p + kMeRate));
            return result_of(z, requested);
        }
        ref<double>(e + kPeStart) = 0.0;
    }
    store32(p + kMeReading, dec);
    const u32 available = frames_left(dec, ring.segment_of(slot), sp);
    u32 skipped, got;
    {
        ScratchHold hold(ctx, load16(e + kPeCacheSize));
        skipped = skip_frames(dec, ctx, min32(load32(e + kPeSkip), available), sp);
        got = pull(dec, second_record(ctx), min32(available - skipped, requested), sp);
    }
    hand_over(ctx, got, channels, load32(p + kMeRate));
    store32(ring.slot(slot) + ring.counter, load32(ring.slot(slot) + ring.counter) + skipped + got);
    ring.advance(dec, sp);
    keep_last_samples(ctx, got, channels, p + load16(p + kMeLastOffset), ref<u8>(p + kMeLastCount),
                      p + kPbFading);
    // The frames played in the entry start at its start offsets on its first read.
    if (ref<u8>(e + kPeState) == 2) {
        store32(p + kMePlayed, load32(e + kPeStartA) + load32(e + kPeStartB));
        ref<u8>(e + kPeState) = 3;
    }
    store32(p + kMePlayed, load32(p + kMePlayed) + got);
    if (s32(load32(p + kMePlayed)) >= s32(load32(e + kPeEnd))) {
        if (s32(load32(e + kPeLoop)) < 0) {
            ref<u8>(e + kPeState) = 4;
            f_002b1b2c(p, 0, 0, 0, sp);
        } else {
            store32(p + kMePlayed, load32(e + kPeLoop));
        }
    }
    return result_of(got, requested);
}

bool queued_or_playing(u8 state) { return state >= 1 && state <= 3; }

// ---- ScheduledEntryPlayer ----

// The library's float-to-unsigned conversion of a frame count.
u32 frames_of(double x) {
    if (!(x > 0.0)) return 0;
    if (x >= 4294967296.0) return 0xFFFFFFFFu;
    return u32(x);
}

}  // namespace

// PullDecodedFrames: decoder r0, destination record r1, r2 frames written from frame r3 of the
// record. Answers the frames delivered.
GUEST_FN(f_002d6184) {
    const u32 dec = r0, dest = r1, at = r3;
    const auto& to = ref<ChannelRecord>(dest);
    if (to.stride && at >= to.stride) return ret(0);
    const u32 n = to.stride ? min32(r2, to.stride - at) : r2;
    const u32 channels =
        to.capacity ? min32(ref<u8>(dec + kDecChannels), to.capacity) : ref<u8>(dec + kDecChannels);
    const u32 produce = load32(dec + kDecProduce);
    u32 delivered = 0;
    auto step = [&](u32 frames) {
        store32(dec + kDecPosition, load32(dec + kDecPosition) + frames);
        delivered += frames;
        finish_segment_at_end(dec);
    };
    if (ref<u8>(dec + kDecCached) != 0) {
        const u32 cache = dec + load16(dec + kDecCache);
        const u32 capacity = ref<ChannelRecord>(cache).stride;
        const u32 held = load16(dec + kDecCacheLeft);
        const u32 c = min32(n, held);
        if (c != 0) {
            copy_frames(dest, at, cache, load16(cache + kCacheFrames) - held, channels, c);
            store16(dec + kDecCacheLeft, u16(held - c));
            step(c);
        }
        while (delivered < n && current_end(dec) != 0) {
            const u32 rest = current_remaining(dec);
            if (rest == 0) continue;
            u32 r = lo32(call_ind(produce, dec, cache, min32(n - delivered, capacity), n, sp));
            // What lies beyond the segment's end, or beyond the cache, is not the segment's sound.
            r = min32(min32(r, rest), capacity);
            store16(cache + kCacheFrames, u16(r));
            const u32 m = min32(n - delivered, r);
            copy_frames(dest, at + delivered, cache, 0, channels, m);
            store16(dec + kDecCacheLeft, u16(r - m));
            step(m);
            if (r == 0) break;  // a decoder that yields nothing ends the pull
        }
    } else {
        while (delivered < n && current_end(dec) != 0) {
            const u32 rest = current_remaining(dec);
            if (rest == 0) continue;
            const u32 k = min32(n - delivered, rest);
            // Each call writes at the start of the record it is given: later calls of one pull get
            // a view that starts after the frames already delivered.
            ChannelRecord view = to;
            view.data = to.data + 4 * (at + delivered);
            const u32 r = min32(lo32(call_ind(produce, dec, gaddr(&view), k, rest, sp)), k);
            if (r == 0) break;
            step(r);
        }
    }
    return ret(delivered);
}

// MultiEntryPlayer render: player r0, render context r1. Non-zero while it produces sound.
GUEST_FN(f_002d6520) {
    const u32 p = r0, ctx = r1;
    if (ref<u8>(p + kPbFading) && ref<u8>(p + kPbFadePending)) return f_002b1a00(p, ctx, 0, 0, sp);
    ref<u8>(p + kPbFadePending) = 0;
    store32(ctx + kCtxFrames, 0);
    const u32 requested = requested_frames(p, kMeRequested, ctx);
    const u32 n = ref<u8>(p + kPbEntryCount);
    // Entries without data are finished one after the other, at most once round the ring.
    for (u32 pass = 0; pass < n && ref<u8>(p + kPbCurrent) < n; pass++) {
        const u32 e = pb_entry(p, ref<u8>(p + kPbCurrent));
        const u8 state = ref<u8>(e + kPeState);
        if (queued_or_playing(state) && load32(e + kPeEnd) == 0) {
            ref<u8>(e + kPeState) = 4;
            f_002b1b2c(p, 0, 0, 0, sp);
            if (queued_or_playing(ref<u8>(pb_entry(p, ref<u8>(p + kPbCurrent)) + kPeState))) continue;
            break;
        }
        if (state == 2 || state == 3) return play_multi_entry(p, ctx, e, requested, sp);
        break;
    }
    return nothing_multi(p, ctx, requested);
}

// SingleDecoderPlayer render: player r0, render context r1. Non-zero while it produces sound.
GUEST_FN(f_002d70f0) {
    const u32 p = r0, ctx = r1;
    if (ref<u8>(p + kSdLastValid) && ref<u8>(p + kSdRampOut)) return f_002b0374(p, ctx, 0, 0, sp);
    const u32 requested = requested_frames(p, kSdRequested, ctx);
    store32(ctx + kCtxFrames, 0);
    // Without frames the player still reports its format: the graph's silence has its channels.
    auto nothing = [&] {
        report_format(ctx, ref<u8>(p + kInstChannels), load32(p + kSdRate));
        return result_of(0, requested);
    };
    const u8 state = ref<u8>(p + kSdState);
    if (state == 0 || state == 4) return nothing();
    if (!same_word(p + kSdDecoderRate, p + kSdRate) ||
        ref<u8>(p + kSdDecoderChannels) != ref<u8>(p + kInstChannels)) {
        store32(p + kSdRate, load32(p + kSdDecoderRate));
        ref<u8>(p + kInstChannels) = ref<u8>(p + kSdDecoderChannels);
        report_format(ctx, ref<u8>(p + kInstChannels), load32(p + kSdRate));
        return ret(1);
    }
    const SlotRing ring = single_ring(p);
    const u32 dec = load32(p + kSdDecoder);
    if (dec == 0) ring.consume_ready();
    const s32 found = dec ? ring.find_ready() : -1;
    if (found < 0) return nothing();
    const u32 slot = u32(found);
    store32(p + kSdReading, dec);
    u32 got;
    {
        ScratchHold hold(ctx, load16(p + kSdCacheSize));
        got =
            pull(dec, second_record(ctx), min32(frames_left(dec, ring.segment_of(slot), sp), requested), sp);
    }
    const u32 channels = ref<u8>(p + kInstChannels);
    hand_over(ctx, got, channels, load32(p + kSdRate));
    store32(p + kSdPlayed, load32(p + kSdPlayed) + got);
    store32(ring.slot(slot) + ring.counter, load32(ring.slot(slot) + ring.counter) + got);
    ring.advance(dec, sp);
    keep_last_samples(ctx, got, channels, p + load16(p + kSdLastOffset), ref<u8>(p + kSdLastCount),
                      p + kSdLastValid);
    return result_of(got, requested);
}

// ScheduledEntryPlayer producer: player r0, render context r1. Frames produced into the second
// record, or -1 when nothing can be produced.
GUEST_FN(f_002d6be8) {
    const u32 p = r0, ctx = r1;
    const u64 none = ret(0xFFFFFFFFu);
    if (ref<u8>(p + kSeCurrentEntry) >= ref<u8>(p + kPaEntryCount)) return none;
    const u32 e = pa_entry(p, ref<u8>(p + kSeCurrentEntry));
    const u8 state = ref<u8>(e + kPeState);
    if (!(state == 2 || state == 3) || ref<float>(e + kPeEnd) != ref<float>(p + kSeEntryRate)) return none;
    const u32 requested = requested_frames(p, kSeRequested, ctx);
    const u32 channels = ref<u8>(e + kPeChannels);
    const u32 out = second_record(ctx);
    if (ref<double>(e + kPeStart) != 0.0) {
        const double d = ref<double>(e + kPeStart) - ref<double>(ctx + kCtxTime);
        const u32 delay = d > 0.0 ? frames_of(d * double(ref<float>(p + kSeRateFactor)) *
                                              double(ref<float>(ctx + kCtxRateFactor)))
                                  : 0;
        if (d > 0.0 && delay >= requested) return none;
        if (delay > 0) {
            zero_frames(out, channels, delay);
            return ret(delay);
        }
        ref<double>(e + kPeStart) = 0.0;
    }
    const u32 k = ref<u8>(p + kSeCurrentSlot) % kSlotCount;
    auto& slot_state = ref<u8>(p + kSeSlotStates + k);
    if (slot_state != kSlotReady && slot_state != kSlotPlaying) return none;
    if (slot_state == kSlotReady) {
        slot_state = kSlotPlaying;
        store32(e + kPeLoop, load32(p + kSeSkipFrames + 4 * k));
        store32(p + kSeFrameCounter, load32(p + kSeStartFrames + 4 * k));
    }
    const u32 dec = load32(e + kPeScheduledDecoder);
    u32 skipped = 0, got = 0;
    bool exhausted;
    if (dec) {
        const u32 available = frames_left(dec, ref<u8>(p + kSeSlotSegments + k), sp);
        ScratchHold hold(ctx, load16(e + kPeCacheSize));
        skipped = skip_frames(dec, ctx, min32(available, load32(e + kPeLoop)), sp);
        store32(e + kPeLoop, load32(e + kPeLoop) - skipped);
        got = pull(dec, out, min32(available - skipped, requested), sp);
        exhausted = frames_left(dec, ref<u8>(p + kSeSlotSegments + k), sp) == 0;
    } else {
        got = min32(requested, load32(e + kPeLoop));
        zero_frames(out, channels, got);
        store32(e + kPeLoop, load32(e + kPeLoop) - got);
        exhausted = load32(e + kPeLoop) == 0;
    }
    store32(p + kSeFrameCounter, load32(p + kSeFrameCounter) + skipped + got);
    store32(p + kSeFrameTotal, load32(p + kSeFrameCounter) + load32(p + kSeBaseFrames + 4 * k));
    if (exhausted) {
        slot_state = kSlotDone;
        store32(p + kSeFrameCounter, 0);
        ref<u8>(p + kSeCurrentSlot) = u8((k + 1) % kSlotCount);
        ref<u8>(p + kSeSlotDone) = 1;
    }
    return ret(got);
}

// ScheduledEntryPlayer render: player r0, render context r1. Non-zero while it produces sound.
GUEST_FN(f_002d6fe8) {
    const u32 p = r0, ctx = r1;
    const u32 requested = requested_frames(p, kSeRequested, ctx);
    s32 frames = 0;
    if (requested == 0 || lo32(f_002b145c(p, 0, 0, 0, sp)) == 0) {
        const s32 produced = s32(lo32(f_002d6be8(p, ctx, 0, 0, sp)));
        // The cross-fade plays the ramp-out alone after a refusal, else adds it onto the frames.
        const u32 pending = ref<u8>(p + kSeRampOut);
        if (produced >= 0)
            frames = produced;
        else
            frames = pending ? s32(min32(pending, load16(p + kSeRequested))) : -1;
        f_002b15a0(p, ctx, u32(produced), 0, sp);
        if (frames >= 0) {
            swap_records(ctx);
            ref<double>(p + kSeBlockTime) = ref<double>(ctx + kCtxTime);
            store32(p + kSeLastFrames, u32(frames));
            if (produced > 0)
                keep_last_samples(ctx, u32(produced), ref<u8>(p + kInstChannels), p + kSeLastSamples,
                                  ref<u8>(p + kSeLastCount), p + kSeLastValid);
        }
        f_002b1718(p, 0, 0, 0, sp);
    }
    const u32 graph = load32(p + kInstGraph);
    if (graph && !same_word(graph + 72, p + kSeGraphValue)) store32(p + kSeGraphValue, load32(graph + 72));
    store32(ctx + kCtxFrames, frames > 0 ? u32(frames) : 0);
    ref<u8>(ctx + kCtxChannels) = ref<u8>(p + kInstChannels);
    store32(ctx + kCtxRate, load32(p + kSeRate));
    return ret(requested != 0 && frames < 0 ? 0 : 1);
}
