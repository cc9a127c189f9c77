// The level meter's analysis of one block, per channel: the block's peak and energy taken in
// four lanes, a moving average of the mean square over a window of blocks, the peak over that
// window and a held maximum. The node keeps two rings of window-length history per channel
// (energy contributions and block peaks) at offsets it stores in itself.
#include <cmath>

#include "game/audio/audio_types.h"
#include "game/audio/engine/engine.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

// Node fields (c the channel index).
constexpr u32 kAccumulator = 248;   // + 4c, the window's running sum of contributions
constexpr u32 kAverage = 280;       // + 4c, moving average of the mean square
constexpr u32 kPeak = 312;          // + 4c, current peak
constexpr u32 kHeld = 344;          // + 4c, held maximum
constexpr u32 kWindow = 380;        // window length N in blocks
constexpr u32 kEnergyRing = 388;    // u16 offset from the node
constexpr u32 kPeakRing = 390;      // u16 offset from the node
constexpr u32 kRingPosition = 392;  // u16

constexpr u32 kMostChannels = 8;
constexpr u32 kLanes = 4;
// The start and floor value of every statistic, and the scale that turns a block's sum of
// squares into its mean square.
constexpr float kFloor = 0.0f;
constexpr float kEnergyScale = 1.0f / float(kBlockFrames);

// The vector unit's maximum: not-a-number in either operand gives not-a-number.
float lane_max(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return NAN;
    return b > a ? b : a;
}

float& node_float(u32 node, u32 offset) { return ref<float>(node + offset); }

}  // namespace

// Analysis (node, AudioBlock).
GUEST_FN(f_002b20ac) {
    const u32 node = r0;
    const AudioBlock& block = ref<AudioBlock>(r1);
    const u32 channels = std::min<u32>(ref<u8>(node + kInstChannels), kMostChannels);
    const u32 window = load32(node + kWindow);
    const u32 energy_ring = node + ref<u16>(node + kEnergyRing);
    const u32 peak_ring = node + ref<u16>(node + kPeakRing);
    u16& position = ref<u16>(node + kRingPosition);
    // The two rings lie side by side: history that would run past the first one is not kept.
    const u32 ring_gap = ref<u16>(node + kEnergyRing) > ref<u16>(node + kPeakRing)
                             ? ref<u16>(node + kEnergyRing) - ref<u16>(node + kPeakRing)
                             : ref<u16>(node + kPeakRing) - ref<u16>(node + kEnergyRing);
    if (window == 0 || u64(window) * channels > ring_gap / 4 || position >= window) return ret(node);

    for (u32 c = 0; c < channels; c++) {
        float peak[kLanes], energy[kLanes];
        for (u32 j = 0; j < kLanes; j++) peak[j] = energy[j] = kFloor;
        const u32 samples = block.data + 4 * c * block.stride;
        for (u32 g = 0; g < kBlockFrames; g += kLanes)
            for (u32 j = 0; j < kLanes; j++) {
                const float x = ref<float>(samples + 4 * (g + j));
                peak[j] = lane_max(peak[j], std::fabs(x));
                energy[j] += x * x;
            }

        const u32 slot = position + c * window;
        float& ring_energy = ref<float>(energy_ring + 4 * slot);
        float& ring_peak = ref<float>(peak_ring + 4 * slot);
        float& current = node_float(node, kPeak + 4 * c);
        current = kFloor;
        float p = peak[0] > 0.0f ? peak[0] : kFloor;
        for (u32 j = 1; j < kLanes; j++) p = lane_max(p, peak[j]);
        const float e = (energy[0] + kFloor + energy[1] + energy[2] + energy[3]) * kEnergyScale;
        const float h = e / float(window);
        float& average = node_float(node, kAverage + 4 * c);
        const float next = average + h - ring_energy;
        average = next < 0.0f ? kFloor : next;
        node_float(node, kAccumulator + 4 * c) += h;
        if (p >= kFloor) {
            current = p;
            float& held = node_float(node, kHeld + 4 * c);
            if (p > held) held = p;
        } else if (ring_peak >= kFloor) {
            // The block's own peak is unusable: the window's largest remembered one stands in.
            ring_peak = p;
            for (u32 k = 0; k < window; k++) {
                const float v = ref<float>(peak_ring + 4 * (c * window + k));
                if (v > kFloor && v > current) current = v;
            }
        }
        ring_peak = p;
        ring_energy = h;
    }
    if (u32(position) + 1 == window)
        for (u32 c = 0; c < channels; c++) {
            node_float(node, kAverage + 4 * c) = node_float(node, kAccumulator + 4 * c);
            node_float(node, kAccumulator + 4 * c) = kFloor;
        }
    position = u16((u32(position) + 1) % window);
    return ret(node);
}
