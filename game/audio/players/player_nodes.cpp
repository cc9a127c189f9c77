// Operations of the two queued-entry player nodes: player A's control operation (new sounds,
// stop and reset requests, threshold and elapsed-time queries, queue statistics, rescheduling),
// its new-sound request and position query, its reschedule command, its choice of the current
// entry, its fade-out tail and its nine published values; player B's reschedule command, start
// delay, fade-out tail and entry advance; and the fade block length setters of both.
#include "game/audio/players/player_nodes.h"

#include <algorithm>
#include <cstring>

#include "game/audio/engine/engine.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

double engine_time(u32 engine) { return ref<double>(engine + kEngTime); }

u32 arm_f2uiz(float x) {
    if (!(x > 0.0f)) return 0;
    if (x >= 4294967296.0f) return 0xFFFFFFFFu;
    return u32(x);
}

// The next sound id of the companion record: the step past the last one, restarting at the step
// above the limit.
float next_id(u32 companion) {
    auto& last = ref<float>(companion + kCoLastId);
    float id = last + kIdStep;
    if (id > kIdLimit) id = kIdStep;
    last = id;
    return id;
}

// Counts one more entry in use and records the highest use seen.
void take_entry(u32 node, u32 companion) {
    const u32 old_free = ref<u8>(companion + kCoFree);
    ref<u8>(companion + kCoInUse) += 1;
    ref<u8>(companion + kCoFree) = u8(old_free - 1);
    const s32 use = s32(ref<u8>(node + kPaEntryCount)) + 1 - s32(old_free);
    auto& highest = ref<u8>(companion + kCoHighest);
    if (use > s32(highest)) highest = u8(use);
}

// Posts {handler, node} to the node's engine.
void post_simple(u32 node, u32 handler) {
    const u32 c = command_reserve(load32(node + kInstEngine), 8);
    if (c == 0) return;
    store32(c, img(handler));
    store32(c + 4, node);
}

void store_double(u32 addr, double d) { std::memcpy(ptr<void>(addr), &d, 8); }

// Descending ramp of the per-channel fade-out values over n frames of block `out`, written over
// the samples or added to them.
void fade_ramp(u32 out, u32 values, u32 channels, u32 pending, u32 n, bool add) {
    for (u32 c = 0; c < channels; c++) {
        float& v = ref<float>(values + 4 * c);
        const float step = v / float(pending);
        float* s = ptr<float>(channel_of(out, c));
        for (u32 k = 0; k < n; k++) {
            v = v - step;
            s[k] = add ? s[k] + v : v;
        }
    }
}

void set_output(u32 node, u32 k, u32 word) { store32(node + kPaOutputs + 8 * k, word); }
void set_output(u32 node, u32 k, float f) { store32(node + kPaOutputs + 8 * k, fbits(f)); }

}  // namespace

// Player A new-sound request: player r0, engine r1, arguments r2 {source, float start offset,
// float second time, out id}.
GUEST_FN(f_002b0e68) {
    const u32 node = r0, engine = r1, args = r2;
    const u32 companion = load32(node + kPaCompanion);
    const float id = next_id(companion);
    store32(args + 24, fbits(id));
    if (ref<u8>(companion + kCoFree) == 0) {
        post_simple(node, kDetachHandler);
        return ret(node);
    }
    const u32 n = ref<u8>(node + kPaEntryCount);
    u32 slot = ref<u8>(companion + kCoFirst) + ref<u8>(companion + kCoInUse);
    if (slot >= n) slot -= n;
    const u32 source = load32(args);
    StackArgs st(sp, {fbits(id)});
    const u32 data = load32(companion + kCoData) + kEntryDataSize * slot;
    const u32 count = lo32(vcall(source, 2, engine, node, data, st.sp));
    if (count == 0) {
        post_simple(node, kDetachHandler);
        return ret(node);
    }
    const u32 c = command_reserve(load32(node + kInstEngine), 32);
    if (c == 0) return ret(node);  // refused: the entry stays free
    take_entry(node, companion);
    store32(c, img(kQueueSegmentHandler));
    store32(c + 4, node);
    store_double(c + 8, engine_time(engine) + double(ref<float>(args + 8)));
    store_double(c + 16, double(ref<float>(args + 16)));
    store32(c + 24, count);
    store32(c + 28, fbits(id));
    return ret(node);
}

// Player A position query: player r0, arguments r2 {float id, out position, out not-known}.
GUEST_FN(f_002b1010) {
    const u32 node = r0, args = r2;
    const float k = ref<float>(args);
    auto& position = ref<u32>(args + 8);
    auto& unknown = ref<u8>(args + 16);
    if (!(k >= ref<float>(node + kPaOutputs))) {
        unknown = 1;
        position = 0;
        return ret(node);
    }
    unknown = 0;
    position = 0;
    const u32 companion = load32(node + kPaCompanion);
    for (u32 i = 0; i < ref<u8>(node + kPaEntryCount); i++) {
        const u32 e = pa_entry(node, i);
        const u8 state = ref<u8>(e + kEntryState);
        if (ref<float>(e + kPaeId) != k || state == 0 || state == 4) continue;
        const u32 record = load32(companion + kCoSources) + kSourceRecordSize * i;
        const u32 source = load32(record);
        if (source) {
            u32 word = 0;
            u8 flag = 0;
            vcall(source, 8, gaddr(&word), gaddr(&flag), 0, sp);
            position = word + load32(record + 4);
            unknown = flag;
        } else {
            unknown = 1;
            position = kUnknownPosition;
        }
        break;
    }
    return ret(node);
}

// Player A control operation: player r0, operation r1, argument record r2.
GUEST_FN(f_002b111c) {
    const u32 node = r0, op = r1, args = r2;
    const u32 engine = load32(node + kInstEngine);
    const u32 companion = load32(node + kPaCompanion);
    switch (op) {
        case 0:
            f_002b0e68(node, engine, args, 0, sp);
            break;
        case 6:
            f_002b1010(node, engine, args, 0, sp);
            break;
        case 1: {
            const float id = next_id(companion);
            store32(args + 8, fbits(id));
            if (ref<u8>(companion + kCoFree) == 0) {
                post_simple(node, kDetachHandler);
                break;
            }
            const u32 c = command_reserve(engine, 16);
            if (c == 0) break;  // refused: the entry stays free
            take_entry(node, companion);
            store32(c, img(kQueueSilenceHandler));
            store32(c + 4, node);
            store32(c + 8, load32(args));
            store32(c + 12, fbits(id));
            break;
        }
        case 2:
            post_simple(node, kEndOfQueueHandler);
            break;
        case 3:
            post_simple(node, kResetHandler);
            break;
        case 4:
            ref<u8>(args + 8) = ref<float>(node + kPaThreshold) >= ref<float>(args) ? 1 : 0;
            break;
        case 5:
            if (ref<float>(node + kPaOutputs) > ref<float>(companion + kCoLastId)) {
                const float since = float(engine_time(engine) - ref<double>(node + kPaStart));
                const float elapsed =
                    since - float(load32(node + kPaLastFrames)) / ref<float>(node + kPaRate);
                ref<float>(args + 8) = elapsed > 0.0f ? elapsed : kNoElapsed;
                ref<u8>(args) = 1;
            } else {
                ref<float>(args + 8) = kNoElapsed;
                ref<u8>(args) = 0;
            }
            break;
        case 7:
            store32(args, load32(companion + kCoLastId));
            ref<float>(args + 8) = float(ref<u8>(node + kPaEntryCount));
            ref<float>(args + 16) = float(ref<u8>(companion + kCoFree));
            ref<float>(args + 24) = float(ref<u8>(companion + kCoHighest));
            break;
        case 8: {
            const u32 c = command_reserve(engine, 24);
            if (c == 0) break;
            store32(c, img(kRescheduleHandler));
            store32(c + 4, node);
            store_double(c + 8, engine_time(engine) + double(ref<float>(args + 8)));
            store32(c + 16, load32(args));
            store32(c + 20, 0);
            break;
        }
        default:
            break;
    }
    return ret(node);
}

// Player A reschedule command {handler, player, double time, float id}: the first entry of the
// id, when its source is live and it has not started yet, starts at the new time.
GUEST_FN(f_002b13b0) {
    const u32 node = load32(r0 + 4);
    const double when = ref<double>(r0 + 8);
    const float id = ref<float>(r0 + 16);
    const u32 companion = load32(node + kPaCompanion);
    const double now = engine_time(load32(node + kInstEngine));
    for (u32 i = 0; i < ref<u8>(node + kPaEntryCount); i++) {
        const u32 e = pa_entry(node, i);
        if (ref<u8>(e + kEntryState) == 0 || ref<float>(e + kPaeId) != id) continue;
        const bool live = load32(load32(companion + kCoSources) + kSourceRecordSize * i) != 0;
        if (live && ref<double>(e + kPaeStart) > now) store_double(e + kPaeStart, when);
        break;
    }
    return ret(24);
}

// Player A fade block length: the low half of r3.
GUEST_FN(f_002b144c) {
    store16(r0 + kPaFadeBlock, u16(r3));
    return ret(0);
}

// Player A r0: finds the playable current entry; 1 when a new sound became current.
GUEST_FN(f_002b145c) {
    const u32 node = r0;
    const u32 n = ref<u8>(node + kPaEntryCount);
    auto active = [](u32 e) {
        const u8 s = ref<u8>(e + kEntryState);
        return s == 2 || s == 3;
    };
    auto usable = [&](u32 e, u32 index) {
        if (load32(e + kPaeFrames) == 0) return false;
        const u8 s = ref<u8>(e + kEntryState);
        if (s == 2) return true;
        const u32 rec = node + ref<u8>(node + kPaSlotRecord);
        const u8 slot_state = ref<u8>(rec + 420);
        return s == 3 && slot_state != 0 && slot_state != 3 && ref<u8>(rec + 460) == index;
    };
    u32 index = ref<u8>(node + kPaCurrent);
    u32 e = pa_entry(node, index);
    if (!active(e)) return ret(0);
    // Each pass finishes one entry, so at most n passes are needed.
    for (u32 pass = 0; !usable(e, index); pass++) {
        if (pass >= n) return ret(0);
        ref<u8>(e + kEntryState) = 4;
        ref<u8>(node + kPaByte485) = 0;
        index = index + 1 >= n ? 0 : index + 1;
        ref<u8>(node + kPaCurrent) = u8(index);
        if (ref<u8>(node + kPaFinished) == 0) ref<u8>(node + kPaFinished) = 1;
        e = pa_entry(node, index);
        if (!active(e)) return ret(0);
    }
    if (ref<float>(e + kPaeId) == ref<float>(node + kPaId)) return ret(0);
    if (ref<u8>(node + kPaFadePending) && ref<u8>(node + kInstChannels) != ref<u8>(e + kEntryChannels))
        return ret(0);
    store32(node + kPaPlayed, 0);
    store32(node + kPaWord172, 0);
    store32(node + kPaId, load32(e + kPaeId));
    store32(node + kPaRate, load32(e + kPaeRate));
    store32(node + kPaFrames, load32(e + kPaeFrames));
    ref<u8>(node + kInstChannels) = ref<u8>(e + kEntryChannels);
    return ret(1);
}

// Player A fade-out tail: player r0, mixing context r1, frames of sound already in the block r2
// (negative when none).
GUEST_FN(f_002b15a0) {
    const u32 node = r0, ctx = r1;
    const s32 written = s32(r2);
    const u32 a = ref<u8>(node + kPaFadePending);
    if (a == 0) return ret(node);
    const u32 n =
        written < 0 ? std::min<u32>(a, load16(node + kPaFadeBlock)) : std::min<u32>(u32(written), a);
    fade_ramp(load32(ctx + kCtxOutput), node + kPaFadeValues, ref<u8>(node + kInstChannels), a, n,
              written >= 0);
    const u32 left = a - n;
    ref<u8>(node + kPaFadePending) = u8(left);
    const u32 graph = load32(node + kPaGraph);
    ref<float>(graph + kGraphTail) += float(left) - ref<float>(node + kPaReported);
    ref<float>(node + kPaReported) = float(left);
    return ret(node);
}

// Player A r0: publishes id, seconds played, length, remaining, progress, two entry words, rate
// and channels of the current sound.
GUEST_FN(f_002b1718) {
    const u32 node = r0;
    const u32 e = pa_entry(node, ref<u8>(node + kPaCurrent));
    const u8 state = ref<u8>(e + kEntryState);
    const float id = ref<float>(node + kPaId);
    if (!((state == 2 || state == 3) && ref<float>(e + kPaeId) == id)) {
        set_output(node, 0, id + kOutIdleIdOffset);
        for (u32 k : {1u, 2u, 3u, 6u}) set_output(node, k, kOutNone);
        set_output(node, 4, kOutNoProgress);
        set_output(node, 5, kOutIdleWord5);
        set_output(node, 7, 0u);
        set_output(node, 8, 0u);
        return ret(node);
    }
    set_output(node, 0, id);
    set_output(node, 5, load32(e + kPaeWord8));
    const float r = ref<float>(node + kPaRate);
    if (r == 0.0f) {
        for (u32 k : {1u, 4u, 6u}) set_output(node, k, kOutNone);
        set_output(node, 2, kOutUnknownLength);
        set_output(node, 3, kOutUnknownLength);
        set_output(node, 7, 0u);
        set_output(node, 8, 0u);
        return ret(node);
    }
    const float played = float(load32(node + kPaPlayed)) / r;
    const u32 frames = load32(node + kPaFrames);
    const float d = frames == 0xFFFFFFFFu ? ref<float>(e + kPaeDuration) : float(frames) / r;
    set_output(node, 1, played);
    set_output(node, 2, d);
    const float remaining = d - played;
    if (d != d || remaining != remaining || (d > 0.0f && remaining < 0.0f)) {
        set_output(node, 3, kOutNone);
        set_output(node, 4, kOutNoProgress);
    } else if (d <= 0.0f) {
        set_output(node, 3, kOutUnknownLength);
        set_output(node, 4, kOutNone);
    } else {
        set_output(node, 3, remaining);
        set_output(node, 4, played / d);
    }
    set_output(node, 6, r);
    set_output(node, 7, load32(e + kPaeWord32));
    set_output(node, 8, float(ref<u8>(e + kEntryChannels)));
    return ret(node);
}

// Player B reschedule command {handler, player, double time, float id}: the first queued or
// active entry of the id, when it has not started yet, starts at the new time.
GUEST_FN(f_002b18fc) {
    const u32 node = load32(r0 + 4);
    const u32 n = ref<u8>(node + kPbEntryCount);
    if (n == 0) return ret(24);
    const double when = ref<double>(r0 + 8);
    const float id = ref<float>(r0 + 16);
    const double now = engine_time(load32(node + kInstEngine));
    for (u32 i = 0; i < n; i++) {
        const u32 e = pb_entry(node, i);
        const u8 state = ref<u8>(e + kEntryState);
        if (ref<float>(e + kPbeId) != id || state == 0 || state == 4) continue;
        if (ref<double>(e) > now) store_double(e, when);
        break;
    }
    return ret(24);
}

// Player B start delay: player r0, mixing context r1, start time r2:r3; stack: address of the
// frame count. 0 when the start lies beyond the block.
GUEST_FN(f_002b1980) {
    const u32 node = r0, ctx = r1;
    const u32 out = stack_arg(sp, 0);
    const double delta = asd(r2, r3) - ref<double>(ctx + kCtxTime);
    if (!(delta > 0.0)) {
        store32(out, 0);
        return ret(1);
    }
    const float g = float(delta * double(ref<float>(node + kPbRateFactor)));
    if (g >= kStartHorizon) return ret(0);
    store32(out, arm_f2uiz(g * ref<float>(ctx + kCtxRateFactor)));
    return ret(1);
}

// Player B fade-out tail: player r0, mixing context r1; the tail becomes the block's output.
GUEST_FN(f_002b1a00) {
    const u32 node = r0, ctx = r1;
    const u32 a = ref<u8>(node + kPbFadePending);
    const u32 n = std::min<u32>(a, load16(node + kPbFadeBlock));
    const u32 channels = ref<u8>(node + kInstChannels);
    fade_ramp(load32(ctx + kCtxOutput), node + load16(node + kPbFadeValues), channels, a, n, false);
    ref<u8>(node + kPbFadePending) = u8(a - n);
    swap_records(ctx);
    ref<u8>(ctx + kCtxChannels) = u8(channels);
    store32(ctx + kCtxRate, load32(node + kPbWord472));
    store32(ctx + kCtxFrames, n);
    if (a - n == 0) ref<u8>(node + kPbFading) = 0;
    return ret(1);
}

// Player B fade block length: the low half of r3.
GUEST_FN(f_002b1b1c) {
    store16(r0 + kPbFadeBlock, u16(r3));
    return ret(0);
}

// Player B r0: moves to the next entry of the ring.
GUEST_FN(f_002b1b2c) {
    const u32 node = r0;
    const u32 n = ref<u8>(node + kPbEntryCount);
    u32 index = ref<u8>(node + kPbCurrent) + 1u;
    if (index >= n) index = 0;
    ref<u8>(node + kPbCurrent) = u8(index);
    store32(node + kPbWord444, 0);
    store32(node + kPbWord448, 0);
    const u32 e = pb_entry(node, index);
    const u8 state = ref<u8>(e + kEntryState);
    if (state == 2 || state == 3) {
        store32(node + kPbWord436, load32(e + 12));
        store32(node + kPbWord440, load32(e + 16));
        store32(node + kPbWord448, load32(e + 20));
    }
    ref<u8>(node + kPbFading) = 0;
    return ret(node);
}
