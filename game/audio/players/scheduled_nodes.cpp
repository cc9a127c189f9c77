// Operations of the nodes that act at scheduled times: the ramp node's control operation and
// ramp command, the segment player's re-time command, published values, advance, fade-out and
// conversion of scheduled times to frame offsets; the segment-table node's start and re-time
// commands; the buffer-queue voice's control operation and fade-out; a listener chain; and the
// hard clip.
#include "game/audio/players/scheduled_nodes.h"

#include <algorithm>
#include <cstring>

#include "game/audio/engine/engine.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

double engine_time(u32 engine) { return ref<double>(engine + kEngTime); }
void store_double(u32 addr, double d) { std::memcpy(ptr<void>(addr), &d, 8); }

u32 arm_f2uiz(float x) {
    if (!(x > 0.0f)) return 0;
    if (x >= 4294967296.0f) return 0xFFFFFFFFu;
    return u32(x);
}

// Payload word of control-operation argument k.
u32 payload(u32 args, u32 k) { return load32(args + 8 * k); }

// Linear fade of `count` per-channel values toward 0 over the frames still to write, at most one
// block length; the written block becomes the mixing context's block. Answers the frames left.
u32 fade_block(u32 ctx, u32 values, u32 channels, u32 left, u32 block, u8 out_channels, u32 rate_word) {
    const u32 e = std::min(left, block);
    const u32 out = load32(ctx + kCtxOutput);
    for (u32 j = 0; j < channels; j++) {
        float& v = ref<float>(values + 4 * j);
        const float step = v / float(left);
        float* s = ptr<float>(channel_of(out, j));
        for (u32 i = 0; i < e; i++) {
            v = v - step;
            s[i] = v;
        }
    }
    swap_records(ctx);
    ref<u8>(ctx + kCtxChannels) = out_channels;
    store32(ctx + kCtxRate, rate_word);
    store32(ctx + kCtxFrames, e);
    return left - e;
}

}  // namespace

// Ramp node control operation: node r0, op r1, arguments r2 {time, duration, target, third}.
// Op 0 schedules at the time given, op 1 that far after the engine's current time.
GUEST_FN(f_002afa3c) {
    const u32 node = r0, op = r1, args = r2;
    if (op > 1) return ret(node);
    const u32 engine = load32(node + kInstEngine);
    double when = ref<double>(args);
    if (op == 1) when += engine_time(engine);
    const u32 c = command_reserve(engine, 32);
    if (c == 0) return ret(node);
    store32(c, img(kRampHandler));
    store32(c + 4, node);
    store_double(c + 8, when);
    store32(c + 16, payload(args, 1));
    store32(c + 20, payload(args, 2));
    store32(c + 24, payload(args, 3));
    store32(c + 28, op);
    return ret(node);
}

// Ramp command {handler, node, time, duration, target, third, op}: a zero duration sets the
// value at once, any other schedules the ramp.
GUEST_FN(f_002afae4) {
    const u32 node = load32(r0 + 4);
    const u32 target = load32(r0 + 20);
    if (ref<float>(r0 + 16) == 0.0f) {
        store32(node + kRampValue, target);
        for (u32 k = 0; k < 3; k++) store32(node + kRampCopies + 4 * k, target);
        ref<u8>(node + kRampPending) = 0;
        ref<u8>(node + kRampByte133) = 0;
    } else {
        std::memcpy(ptr<void>(node + kRampStartTime), ptr<void>(r0 + 8), 8);
        store32(node + kRampDuration, load32(r0 + 16));
        store32(node + kRampTarget, target);
        store32(node + kRampThird, load32(r0 + 24));
        store32(node + kRampOp, load32(r0 + 28));
        ref<u8>(node + kRampPending) = 1;
    }
    return ret(32);
}

// Segment player r0: word 32 minus word 36 of its queue record.
GUEST_FN(f_002afb58) {
    const u32 q = load32(r0 + kSpQueue);
    return ret(load32(q + 32) - load32(q + 36), r1);
}

// Command {handler, node, value}: the node's word 88 takes the value.
GUEST_FN(f_002af8a0) {
    const u32 node = load32(r0 + 4), value = load32(r0 + 8);
    if (load32(node + 88) != value) store32(node + 88, value);
    return ret(16);
}

// Buffer-queue voice control operation: voice r0, op r1, arguments r2.
GUEST_FN(f_002b0228) {
    const u32 voice = r0, op = r1, args = r2;
    const u32 engine = load32(voice + kInstEngine);
    switch (op) {
        case 0: {
            const u32 c = command_reserve(engine, 20);
            if (c == 0) break;
            store32(c, img(kVoicePlayHandler));
            store32(c + 4, voice);
            for (u32 k = 0; k < 3; k++) store32(c + 8 + 4 * k, payload(args, k));
            break;
        }
        case 1: {
            const u32 c = command_reserve(engine, 8);
            if (c == 0) break;
            store32(c, img(kVoiceResetHandler));
            store32(c + 4, voice);
            break;
        }
        case 2: {
            const u32 c = command_reserve(engine, 12);
            if (c == 0) break;
            store32(c, img(kVoiceChunkHandler));
            store32(c + 4, voice);
            store32(c + 8, payload(args, 0));
            break;
        }
        case 3: {
            // Finished: not pending, and either in no queue entry or in one the decoder holds.
            const u32 chunk = payload(args, 0);
            u32 answer = 1;
            bool pending = false;
            for (u32 p = load32(voice + kBqPending); p != 0; p = load32(p))
                if (p == chunk) {
                    pending = true;
                    break;
                }
            if (pending) {
                answer = 0;
            } else {
                for (u32 i = 0; i < kBqEntryCount; i++) {
                    const u32 e = voice + kBqEntries + kBqEntrySize * i;
                    if (load32(e) != chunk) continue;
                    answer = ref<u8>(e + 9) == 2 ? 1 : 0;
                    break;
                }
            }
            store32(args + 8, answer);
            break;
        }
        default:
            break;
    }
    return ret(voice);
}

// Segment-table start command (record size in its 16-bit word 32): node +4, float time offset
// +8, words +16 and +20, byte +34, value +36. Only a free segment starts; an index outside the
// node's table starts nothing.
GUEST_FN(f_002b0014) {
    const u32 rec = r0;
    const u32 node = load32(rec + 4);
    store32(node + kStPending, load32(node + kStPending) - 1);
    const u32 value = load32(rec + 36);
    store32(node + kStLastValue, value);
    const u32 index = ref<u8>(node + kStIndex);
    if (index < ref<u8>(node + kStCount)) {
        const u32 seg = load32(node + kStSegments) + kTableSegmentSize * index;
        if (ref<u8>(seg + kTsKind) == 0) {
            store32(seg + kTsKey, value);
            store32(seg + 64, 0);
            store_double(seg, engine_time(load32(node + kInstEngine)) + double(ref<float>(rec + 8)));
            store32(seg + 8, load32(rec + 16));
            store32(seg + 12, load32(rec + 20));
            ref<u8>(seg + kTsKind) = 4;
            ref<u8>(seg + 43) = ref<u8>(rec + 34);
            for (u32 w : {52u, 36u, 60u, 68u}) store32(seg + w, 0);
        }
    }
    return ret(load16(rec + 32));
}

// Segment-table re-time command {handler, node, float offset, float key}.
GUEST_FN(f_002b00ac) {
    const u32 node = load32(r0 + 4);
    const float key = ref<float>(r0 + 12);
    const u32 table = load32(node + kStSegments);
    for (u32 i = 0; i < ref<u8>(node + kStCount); i++) {
        const u32 seg = table + kTableSegmentSize * i;
        const u8 kind = ref<u8>(seg + kTsKind);
        if (ref<float>(seg + kTsKey) != key || kind == 0 || kind == 4) continue;
        store_double(seg, engine_time(load32(node + kInstEngine)) + double(ref<float>(r0 + 8)));
        break;
    }
    return ret(16);
}

// Segment player re-time command {handler, player, double time, float id}: the first segment of
// the id, when queued or playing and not yet started, starts at the new time.
GUEST_FN(f_002afc58) {
    const u32 node = load32(r0 + 4);
    const float id = ref<float>(r0 + 16);
    const double now = engine_time(load32(node + kInstEngine));
    for (u32 s = 0; s < ref<u8>(node + kSpSegmentCount); s++) {
        const u32 seg = sp_segment(node, s);
        if (ref<float>(seg + kSegId) != id) continue;
        const u8 state = ref<u8>(seg + kSegState);
        if (state != 0 && state != 5 && !(now > ref<double>(seg + kSegStart)))
            std::memcpy(ptr<void>(seg + kSegStart), ptr<void>(r0 + 8), 8);
        break;
    }
    return ret(24);
}

// Segment player r0: publishes the current segment's id, time played and length.
GUEST_FN(f_002afb70) {
    const u32 node = r0;
    const u32 k = ref<u8>(node + kSpCurrent);
    const u8 q = ref<u8>(sp_segment(node, k) + kSegState);
    const u32 queue = load32(node + kSpQueue);
    if (q == 0 || q == 5) {
        store_double(node + kSpOut1, kNoSegmentTime);
        store_double(node + kSpOut2, kNoSegmentTime);
        const u32 fallback = load32(queue + kQueueFallbackId);
        store32(node + kSpOut0, fallback);
        store32(node + kSpId, fallback);
        return ret(node);
    }
    const float g = ref<float>(node + kSpRate);
    if (g == 0.0f) {
        store_double(node + kSpOut1, kUnknownTime);
        store_double(node + kSpOut2, kUnknownTime);
    } else {
        store_double(node + kSpOut1, double(float(load32(node + kSpPlayed)) / g));
        const u32 frames = load32(node + kSpSource);
        double length;
        if (frames != 0xFFFFFFFFu) {
            length = double(float(frames) / g);
        } else {
            const u32 item = load32(queue + kQueueItems) + kQueueItemSize * k;
            length = load32(item + 40) != 0 ? ref<double>(item + 8) : kUnknownTime;
        }
        store_double(node + kSpOut2, length);
    }
    store32(node + kSpOut0, load32(node + kSpId));
    return ret(node);
}

// Segment player r0: the current segment is done; the next one becomes current.
GUEST_FN(f_002afefc) {
    const u32 node = r0;
    const u32 n = ref<u8>(node + kSpSegmentCount);
    ref<u8>(sp_segment(node, ref<u8>(node + kSpCurrent)) + kSegState) = 5;
    u32 k = ref<u8>(node + kSpCurrent) + 1u;
    if (k >= n) k = 0;
    ref<u8>(node + kSpCurrent) = u8(k);
    store32(node + kSpPlayed, 0);
    store32(node + kSpSource, 0);
    const u32 seg = sp_segment(node, k);
    const u8 state = ref<u8>(seg + kSegState);
    if (state != 0 && state != 1 && state != 5) {
        store32(node + kSpId, load32(seg + kSegId));
        store32(node + kSpRate, load32(seg + kSegRate));
        store32(node + kSpSource, load32(seg + kSegSource));
    }
    ref<u8>(node + kSpFadeValid) = 0;
    return ret(node);
}

// Segment player fade-out: node r0, mixing context r1.
GUEST_FN(f_002afde4) {
    const u32 node = r0;
    const u32 left =
        fade_block(r1, node + kSpFadeValues, ref<u8>(node + kInstChannels), ref<u8>(node + kSpFadeLeft),
                   load16(node + kSpFadeBlock), ref<u8>(node + kSpFadeCount), load32(node + kSpOutputRate));
    ref<u8>(node + kSpFadeLeft) = u8(left);
    if (left == 0) ref<u8>(node + kSpFadeValid) = 0;
    return ret(1);
}

// Buffer-queue voice fade-out: voice r0, mixing context r1.
GUEST_FN(f_002b0374) {
    const u32 node = r0;
    const u8 channels = ref<u8>(node + kInstChannels);
    const u32 left =
        fade_block(r1, node + load16(node + kBqFadeValues), channels, ref<u8>(node + kBqFadeLeft),
                   load16(node + kBqFadeBlock), channels, load32(node + kBqRate));
    ref<u8>(node + kBqFadeLeft) = u8(left);
    if (left == 0) ref<u8>(node + kBqBusy) = 0;
    return ret(1);
}

// Frames per block of the segment player and of the buffer-queue voice: the low half of r3.
GUEST_FN(f_002afef0) {
    store16(r0 + kSpFadeBlock, u16(r3));
    return ret(r0, r1);
}
GUEST_FN(f_002b0490) {
    store16(r0 + kBqFadeBlock, u16(r3));
    return ret(r0, r1);
}

// Control operation of the buffer-queue voice r0: r1 non-zero resets it, zero appends the chunk
// in argument word 0 to its queue.
GUEST_FN(f_002b04d0) {
    const u32 voice = r0, reset = r1, args = r2;
    const u32 c = command_reserve(load32(voice + kInstEngine), reset ? 8 : 12);
    if (c == 0) return ret(voice);
    store32(c, img(reset ? kVoiceResetHandler : kVoiceChunkHandler));
    store32(c + 4, voice);
    if (!reset) store32(c + 8, payload(args, 0));
    return ret(voice);
}

// Scheduled time to frame offset: node r0, mixing context r1, time r2:r3; stack: address of
// the offset. 0 when the time lies beyond this block.
GUEST_FN(f_002afd64) {
    const u32 node = r0, ctx = r1;
    const u32 out = stack_arg(sp, 0);
    const double d = asd(r2, r3) - ref<double>(ctx + kCtxTime);
    if (!(d > 0.0)) {
        store32(out, 0);
        return ret(1);
    }
    const float g = float(d * double(ref<float>(node + kSpTimeFactor)));
    if (g >= kOffsetHorizon) return ret(0);
    store32(out, arm_f2uiz(g * ref<float>(ctx + kCtxRateFactor)));
    return ret(1);
}

// Node r0, value r1: 1 when parameter 0 is above the value, or equal to it while the double at
// 72 is exactly 0.
GUEST_FN(f_002afcdc) {
    const float p = ref<float>(r0 + 56), x = asf(r1);
    return ret(p > x || (p == x && ref<double>(r0 + 72) == 0.0) ? 1 : 0);
}

// Listener chain: list r0 (first listener at word 4), arguments a r1, b r2, p r3. Calls each
// listener {next, callback} in order until one answers 0; answers that listener, or 0.
GUEST_FN(f_002afd1c) {
    for (u32 l = load32(r0 + 4); l != 0; l = load32(l))
        if (lo32(call_ind(load32(l + 4), r1, r2, r2, r3, sp)) == 0) return ret(l);
    return ret(0);
}

// Hard clip: node r0, mixing context r1; samples beyond plus or minus the threshold are
// limited to it.
GUEST_FN(f_002af8dc) {
    const u32 node = r0, ctx = r1;
    const float t = ref<float>(node + 56);
    if (!(t < kClipEnable)) return ret(1);
    const u32 in = load32(ctx + kCtxInput), out = load32(ctx + kCtxOutput);
    for (u32 c = 0; c < ref<u8>(node + kInstChannels); c++) {
        const float* x = ptr<float>(channel_of(in, c));
        float* y = ptr<float>(channel_of(out, c));
        for (u32 k = 0; k < kBlockFrames; k++) y[k] = x[k] > t ? t : x[k] < -t ? -t : x[k];
    }
    swap_records(ctx);
    return ret(1);
}
