// Spatial voice processor: per-channel gain ramps accumulated into the output block, the glide
// of a voice's read delay between parameter updates, the reset of all voice records, the state
// bytes of the parameter exchange and the release of the processor's memory block.
#include <algorithm>
#include <cmath>

#include "game/audio/engine/engine.h"
#include "game/audio/spatial/spatial_voice.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

u32 speaker_channels(u32 proc) { return std::min(load32(proc + kSvSpeakers), kVoiceChannels); }

void silence_record(u32 rec, u32 channels, bool shelf) {
    ref<u8>(rec + kVrState) = 0;
    for (u32 c = 0; c < channels; c++) {
        ref<u8>(rec + kVrRampState + c) = 0;
        ref<float>(rec + kVrGain + 4 * c) = kSilentGain;
    }
    for (u32 k = 0; k < 4; k++) ref<float>(rec + 4 * k) = kSilentGain;
    if (shelf)
        for (u32 k = 0; k < 4; k++) ref<float>(rec + kVrShelf + 4 * k) = kSilentGain;
}

}  // namespace

// Ramped accumulate: processor r0, voice record r1, source samples r2, output block r3; stack:
// frame count, first frame.
GUEST_FN(f_002b079c) {
    const u32 proc = r0, rec = r1, out = r3;
    const float* src = ptr<float>(r2);
    const u32 n = stack_arg(sp, 0), first = stack_arg(sp, 1);
    for (u32 c = 0; c < speaker_channels(proc); c++) {
        u8& state = ref<u8>(rec + kVrRampState + c);
        if (state == 0) continue;
        float& gain = ref<float>(rec + kVrGain + 4 * c);
        const float step = ref<float>(rec + kVrIncrement + 4 * c);
        float* o = ptr<float>(channel_of(out, c)) + first;
        float g = gain;
        for (u32 k = 0; k < n; k++) {
            o[k] += src[k] * g;
            g += step;
        }
        gain = g;
        if (state == 2 && g < std::fabs(step)) {
            state = 0;
            gain = kSilentGain;
        }
    }
    return ret(proc);
}

// Delay glide set-up: processor r0, voice record r1, parameters r2 (float at 20 the delay rate),
// restart flag r3.
GUEST_FN(f_002b0878) {
    const u32 proc = r0, rec = r1;
    const float rate = ref<float>(r2 + 20);
    const float target = ref<float>(rec + kVrTargetDelay);
    const u32 b = load32(proc + kSvUntilUpdate);
    auto& delay = ref<float>(rec + kVrDelay);
    auto& step = ref<float>(rec + kVrDelayStep);
    if (r3) {
        if (rate == 0.0f) {
            delay = target;
            step = kSilentGain;
            store32(rec + kVrGlideFrames, kFadeFrames);
        } else {
            step = rate;
            store32(rec + kVrGlideFrames, b);
            const float start = target - float(b) * rate;
            if (start < kMinDelay || start > float(load32(proc + kSvMaxDelay))) {
                step = kSkippedGlideStep;
                delay = target;
                store32(rec + kVrGlideFrames, kFadeFrames);
            } else {
                delay = start;
            }
        }
        store32(rec + kVrRampLeft, kFadeFrames);
        for (u32 c = 0; c < speaker_channels(proc); c++) ref<float>(rec + kVrGain + 4 * c) = kSilentGain;
        for (u32 k = 0; k < 4; k++) ref<float>(rec + 4 * k) = kSilentGain;
        return ret(proc);
    }
    const float d = (target - delay) / float(b);
    if (std::fabs(d) > kDelaySlewLimit)
        step = d > 0.0f ? kDelaySlewLimit : kFallingGlideStep;
    else
        step = d;
    store32(rec + kVrGlideFrames, b);
    store32(rec + kVrRampLeft, b);
    return ret(proc);
}

// Reset of every voice record: processor r0, the two master records r1, the source records r2.
GUEST_FN(f_002b09f0) {
    const u32 proc = r0;
    ref<u8>(proc + kSvCurrentMaster) = 0;
    store32(proc + kSvUntilUpdate, 0);
    const u32 channels = speaker_channels(proc);
    for (u32 m = 0; m < 2; m++) silence_record(r1 + kMasterRecordSize * m, channels, true);
    const u32 n = load32(proc + kSvSources);
    for (u32 s = 0; s < n; s++) {
        silence_record(r2 + kSourceVoiceSize * s, channels, false);
        silence_record(r2 + kSourceVoiceSize * (n + s), channels, false);
        ref<u8>(proc + load16(proc + kSvSelectors) + s) = 0;
    }
    return ret(proc);
}

// State bytes of the parameter exchange: block staged and in use for index 1, the rest clear.
GUEST_FN(f_002b04a0) {
    const u32 proc = r0;
    for (u32 k : {338u, 339u, 341u, 342u, 343u, 345u, 347u}) ref<u8>(proc + k) = 0;
    ref<u8>(proc + 344) = 1;
    ref<u8>(proc + 346) = 1;
    return ret(proc);
}

// Processor r0: frees its memory block.
GUEST_FN(f_002b0544) {
    const u32 proc = r0;
    const u32 block = load32(proc + kSvBlock);
    if (block) {
        gallocator_free(load32(load32(proc + kInstEngine) + kEngAllocator), block, 0, sp);
        store32(proc + kSvBlock, 0);
    }
    return ret(proc);
}
