// The level meter node: every N-th block it measures the block and publishes RMS, peak and held
// peak per channel into its output parameter slots in speaker order.
#include <cmath>

#include "game/audio/engine/engine.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

constexpr u32 kMeanSquare = 280, kPeak = 312, kHeld = 344;
constexpr u32 kInterval = 384;
constexpr u32 kCounter = 394;  // u16

// Slot of a reading at a speaker position.
u32 rms_slot(u32 p) { return p < 6 ? 56 + 8 * p : 200 + 8 * (p - 6); }
u32 peak_slot(u32 p) { return p < 6 ? 104 + 8 * p : 216 + 8 * (p - 6); }
u32 held_slot(u32 p) { return p < 6 ? 152 + 8 * p : 232 + 8 * (p - 6); }

// Speaker position of channel c of a block of n channels, or -1 when not published.
int position(u32 n, u32 c) {
    switch (n) {
        case 1:
            return 1;
        case 2:
            return c == 0 ? 0 : 2;
        case 4:
            return c == 0 ? 0 : c == 1 ? 2 : int(c) + 1;
        case 6:
            return int(c);
        case 0:
        case 3:
        case 5:
            return -1;
        default:
            if (c < 5) return int(c);
            return c == 5 ? 6 : c == 6 ? 7 : 5;
    }
}

}  // namespace

// Publishes the kernel's readings of meter r0.
GUEST_FN(f_002b5450) {
    const u32 m = r0;
    const u32 n = ref<u8>(m + kInstChannels);
    const u32 channels = n > 8 ? 8 : n;  // the kernel keeps eight channels
    for (u32 c = 0; c < channels; c++) {
        const int p = position(n, c);
        if (p < 0) continue;
        ref<float>(m + rms_slot(u32(p))) = std::sqrt(ref<float>(m + kMeanSquare + 4 * c));
        ref<float>(m + peak_slot(u32(p))) = ref<float>(m + kPeak + 4 * c);
        ref<float>(m + held_slot(u32(p))) = ref<float>(m + kHeld + 4 * c);
    }
    return ret(m);
}

// Render: meter r0, render context r1; measures every N-th block.
GUEST_FN(f_002b5898) {
    const u32 m = r0, ctx = r1;
    const s32 interval = ref<s32>(m + kInterval);
    auto& counter = ref<u16>(m + kCounter);
    if (interval < 0 || s32(counter) >= interval) {
        counter = 1;
        f_002b20ac(m, load32(ctx + kCtxInput), 0, 0, sp);
        f_002b5450(m, 0, 0, 0, sp);
    } else {
        counter++;
    }
    return ret(1);
}
