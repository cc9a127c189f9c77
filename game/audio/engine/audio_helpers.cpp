// Small routines of the audio library shared by many audio units: unlinking from an intrusive
// list, appending a variable-length engine command, samples left in a queued codec packet,
// byte-reversing copies and the scalar lane-wise allpass step.
#include "game/audio/audio_constants.h"
#include "game/audio/audio_types.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

// Unlinks a link record {next, previous} from the list whose head word is at r0.
GUEST_FN(f_002a7160) {
    auto& head = ref<u32>(r0);
    auto& link = ref<ListLink>(r1);
    if (head == r1) head = link.next;
    if (link.prev) ref<ListLink>(link.prev).next = link.next;
    if (link.next) ref<ListLink>(link.next).prev = link.prev;
    return ret(r0, r1);
}

// Appends {handler, target, n pairs} to the engine's command buffer; the caller holds the engine
// lock and has made room.
GUEST_FN(f_002a7194) {
    const u32 n = r3;
    u32 pairs = stack_arg(sp, 0);
    const u32 base = ref<u32>(r0 + kEngineCommandBase);
    auto& used = ref<u32>(r0 + kEngineCommandUsed);
    u32 at = base + used;
    used += 8 + 8 * n;
    store32(at, r1);
    store32(at + 4, r2);
    at += 8;
    u32 r1_out = r1;
    for (u32 k = 0; k < n; k++) {
        store32(at, load32(pairs));
        store32(at + 4, load32(pairs + 4));
        at += 8;
        pairs += 8;
        r1_out = pairs;
    }
    return ret(r0, r1_out);
}

// Samples left in queue record r1 of codec instance r0.
GUEST_FN(f_002a71e4) {
    const u32 record = r0 + load32(r0 + kCodecQueueOffset) + kCodecPacketSize * r1;
    const auto& packet = ref<CodecPacket>(record);
    u32 left = 0;
    if (packet.sample_count != 0) {
        const u32 from =
            r1 == ref<u8>(r0 + kCodecCurrentPacket) ? load32(r0 + kCodecPlayPosition) : packet.first_sample;
        left = packet.sample_count - from;
    }
    return ret(left, r1);
}

// Copies a field of 1, 2, 4 or 8 bytes with its byte order reversed; other widths copy nothing.
GUEST_FN(f_002a7268) {
    const u32 width = r2;
    if (width == 1) {
        ref<u8>(r0) = ref<u8>(r1);
    } else if (width == 2 || width == 4 || width == 8) {
        u8 bytes[8];
        std::memcpy(bytes, ptr<u8>(r1), width);
        for (u32 i = 0; i < width; i++) ref<u8>(r0 + i) = bytes[width - 1 - i];
    }
    return ret(r0, r1);
}

// The library's shared empty operations.
GUEST_FN(f_002a721c) { return ret(r0, r1); }
GUEST_FN(f_002a7220) { return ret(r0, r1); }

// Lane-wise first-order allpass step, lattice form; stack: state s, new state v, output y,
// accumulate flag.
GUEST_FN(f_002ab944) {
    const s32 n = s32(r0);
    const float a = asf(r1), b = asf(r2);
    const float* x = ptr<float>(r3);
    const float* s = ptr<float>(stack_arg(sp, 0));
    float* v = ptr<float>(stack_arg(sp, 1));
    float* y = ptr<float>(stack_arg(sp, 2));
    const bool accumulate = stack_arg(sp, 3) != 0;
    for (s32 i = 0; i < n; i++) {
        const float t = x[i] - s[i] * a;
        v[i] = t + kFilterBias;
        const float u = (a * v[i] + s[i]) * b;
        y[i] = accumulate ? y[i] + u : u;
    }
    return ret(r0, stack_arg(sp, 0));
}
