// The sine-tone source: fills the current block with a sine wave from its scheduled start time
// on, keeping its phase across blocks.
#include <cmath>

#include "game/audio/engine/engine.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

constexpr float kFullTurn = 6.28318530717958648f;
constexpr float kTimeNumerator = 1.0f;  // seconds per frame = this / rate
constexpr float kSilence = 0.0f;

// Sine-tone instance.
constexpr u32 kToneStart = 56;  // double, seconds on the block clock
constexpr u32 kToneFrequency = 64;
constexpr u32 kTonePhase = 72;
constexpr u32 kToneOn = 76;
constexpr u32 kToneFrames = 80;
constexpr u32 kToneRate = 84;

}  // namespace

// Sine-tone source: instance r0, render context r1. 1 when it produced a block, 0 when off.
GUEST_FN(f_002b78c0) {
    const u32 inst = r0, ctx = r1;
    const s32 frames = ref<s32>(inst + kToneFrames);
    const u32 channels = ref<u8>(inst + kInstChannels);
    const float rate = ref<float>(inst + kToneRate);
    store32(ctx + kCtxFrames, u32(frames));
    ref<u8>(ctx + kCtxChannels) = u8(channels);
    ref<float>(ctx + kCtxRate) = rate;
    if (ref<u8>(inst + kToneOn) == 0) return ret(0);
    // The rate is the engine's, positive from construction on; a zero would make every time
    // and increment infinite, so such a block is silence.
    const bool usable = rate > 0.0f;
    const float inc =
        usable ? ((kFullTurn / rate) * ref<float>(inst + kToneFrequency)) * ref<float>(ctx + kCtxRateFactor)
               : 0.0f;
    const double start = ref<double>(inst + kToneStart), block_time = ref<double>(ctx + kCtxTime);
    const u32 out = load32(ctx + kCtxOutput);
    auto& phase = ref<float>(inst + kTonePhase);
    for (s32 g = 0; g < frames; g++) {
        const double t = usable ? double((kTimeNumerator / rate) * float(g)) + block_time : block_time;
        const float v = usable && t >= start ? float(std::sin(double(phase))) : kSilence;
        for (u32 c = 0; c < channels; c++) ref<float>(channel_of(out, c) + 4 * u32(g)) = v;
        phase = phase + inc;
        if (phase >= kFullTurn) phase -= kFullTurn;
    }
    swap_records(ctx);
    return ret(1);
}
