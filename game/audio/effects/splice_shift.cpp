// Operations of the splice-shift node: its size, the release of its buffer, the crossfade that
// hides each jump of the read position, the drift of the read position against the write
// position, the reset of its channel records and the rate update that decides how many frames
// the node asks of its input.
#include "game/audio/effects/splice_shift.h"

#include <algorithm>
#include <cmath>

#include "game/audio/engine/engine.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

constexpr u32 kBuffer = 64;
constexpr u32 kRequested = 72;  // float
constexpr u32 kEffective = 80;  // float
constexpr u32 kSeen = 84;       // float
constexpr u32 kRecordCount = 92;
constexpr u32 kNoClamp = 96;
constexpr u32 kSpliceLength = 100;
constexpr u32 kOffset = 112;
constexpr u32 kLastRequest = 116;
constexpr u32 kLastGrant = 120;
constexpr u32 kLastSmallest = 124;
constexpr u32 kMode = 128;
constexpr u32 kRecords = 144;  // u16 offset
constexpr u32 kByte146 = 146;
constexpr u32 kRecordSize = 28;

// (C1 - t) x + t y, written so that equal inputs give C1 x exactly.
float blend(float x, float y, float t) { return kSpliceC1 * x + t * (y - x); }

u32 record(u32 node, u32 i) { return node + load16(node + kRecords) + kRecordSize * i; }

void reset_records(u32 node) {
    store32(node + kOffset, 0);
    ref<u8>(node + kByte146) = 0;
    for (u32 i = 0; i < load32(node + kRecordCount); i++) {
        const u32 r = record(node, i);
        ref<float>(r) = kSpliceRecordReset;
        store32(r + 20, 0);
        store32(r + 24, 0);
    }
}

}  // namespace

// Size callback: the node and one 28-byte record per channel.
GUEST_FN(f_002b1bfc) { return ret(152 + 28 * ref<u8>(r0 + 8), r1); }

// Node r0: frees its run-time buffer.
GUEST_FN(f_002b1c10) {
    const u32 node = r0;
    const u32 buffer = load32(node + kBuffer);
    if (buffer) {
        gallocator_free(load32(load32(node + kInstEngine) + kEngAllocator), buffer, 0, sp);
        store32(node + kBuffer, 0);
    }
    return ret(node);
}

// Crossfade splice of one splice length: node r0, sources A r1 and B r2 (B continues A),
// destination r3; stack: the signed shift. A shift longer than the splice is taken as the
// splice length, so the reads stay inside the two sources.
GUEST_FN(f_002b1c4c) {
    const u32 node = r0;
    const float* a = ptr<float>(r1);
    const float* b = ptr<float>(r2);
    float* out = ptr<float>(r3);
    const s32 length = ref<s32>(node + kSpliceLength);
    if (length <= 0) return ret(node);
    const u32 L = u32(length);
    s32 shift = s32(stack_arg(sp, 0));
    float t, step;
    if (shift > 0) {
        t = kSpliceC1;
        step = kSpliceC2 / float(length);
    } else {
        shift = shift == INT32_MIN ? INT32_MAX : -shift;
        t = kSpliceC3;
        step = kSpliceC1 / float(length);
    }
    const u32 n = std::min(u32(shift), L);
    u32 k = 0;
    for (; k < L - n; k++) {
        out[k] = blend(a[k], a[k + n], t);
        t += step;
    }
    for (; k < L; k++) {
        out[k] = blend(a[k], b[k + n - L], t);
        t += step;
    }
    return ret(node);
}

// Drift of the read position: node r0, position record r1 {float position, ..., +16 length}.
// Answers the wrap applied in frames (0, the length or minus the length).
GUEST_FN(f_002b1d4c) {
    const u32 node = r0;
    const float r = ref<float>(node + kEffective);
    const float L = float(ref<s32>(node + kSpliceLength));
    float& pos = ref<float>(r1);
    const s32 len = ref<s32>(r1 + 16);
    const float flen = float(len);
    if (r < kSpliceRateUnity) {
        const float moved = (kSpliceRateUnity - r) * (2.0f * L) + pos;
        if (std::fabs(moved) < std::fabs(moved - flen)) {
            pos = moved;
            return ret(0);
        }
        pos = moved - flen;
        return ret(u32(-len));
    }
    const float moved = (kSpliceRateUnity - r) * L + pos;
    if (std::fabs(moved) < std::fabs(moved + flen)) {
        pos = moved;
        return ret(0);
    }
    pos = moved + flen;
    return ret(u32(len));
}

// Node r0: resets its channel records.
GUEST_FN(f_002b1df8) {
    reset_records(r0);
    return ret(r0);
}

// Rate update: node r0, frames requested r3; answers the frames granted.
GUEST_FN(f_002b1e48) {
    const u32 node = r0, wanted = r3;
    const float requested = ref<float>(node + kRequested);
    if (!(requested == ref<float>(node + kSeen))) {
        if (requested != kSpliceRateHold) {
            if (ref<float>(node + kEffective) == kSpliceRateHold) {
                reset_records(node);
                store32(node + kMode, 1);
            }
        } else {
            store32(node + kMode, 2);
        }
        float effective = requested;
        const u32 count = load32(node + kRecordCount);
        if (count != 0 && count != 1 && load32(node + kNoClamp) == 0) {
            if (effective > kSpliceRateMax) effective = kSpliceRateMax;
            if (effective < kSpliceRateMin) effective = kSpliceRateMin;
        }
        ref<float>(node + kEffective) = effective;
        ref<float>(node + kSeen) = requested;
    }
    const u32 mode = load32(node + kMode);
    if (mode == 0) return ret(wanted);
    s32 smallest = 0;
    for (u32 i = 0; i < load32(node + kRecordCount); i++) {
        const s32 v = ref<s32>(record(node, i) + 20);
        if (i == 0 || v < smallest) smallest = v;
    }
    store32(node + kLastSmallest, u32(smallest));
    const s32 offset = ref<s32>(node + kOffset);
    s32 granted;
    if (mode == 1) {
        granted = 2 * ref<s32>(node + kSpliceLength) - offset;
    } else {
        const s32 rest = s32(wanted) - (smallest + offset);
        granted = rest > 0 ? rest : 0;
    }
    store32(node + kLastRequest, wanted);
    store32(node + kLastGrant, u32(granted));
    return ret(u32(granted));
}
