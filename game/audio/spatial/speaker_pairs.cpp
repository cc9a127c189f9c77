// Speaker-pair panning set-up: places the loudspeakers of a 2- to 8-channel layout on the unit
// circle from the front, rear and side angles and precomputes, for each pair of neighbouring
// speakers, the inverse of the matrix of their two directions (pair-wise amplitude panning).
// Also the initialisers of the two panners built on it: the surround panner and the two-angle
// panner.
#include "game/audio/spatial/speaker_pairs.h"

#include <algorithm>
#include <cmath>

#include "game/audio/plugins/plugin_construct.h"
#include "guest.h"
#include "guest_data.h"
#include "protos.h"

using namespace audio;

namespace {

struct Direction {
    float x, y;
};

struct SpeakerPairs {
    Direction dir[7];
    s32 channels;
    float front, rear, side;
    float twice_cos_front;
    float pairs[6][4];
    s32 front_left, front_right, rear_left, rear_right;
};
static_assert(sizeof(SpeakerPairs) == 188 && offsetof(SpeakerPairs, pairs) == 76 &&
              offsetof(SpeakerPairs, front_left) == 172);

Direction at_angle(float a) { return {std::cos(a), std::sin(a)}; }

void set_pair(float* out, const Direction& p, const Direction& q) {
    const float f = kPairNumerator / (p.x * q.y - p.y * q.x);
    out[0] = p.x * f;
    out[1] = -p.y * f;
    out[2] = -q.x * f;
    out[3] = q.y * f;
}

}  // namespace

// Set-up: speaker-pair block r0, channel count r1, front r2 and rear r3 angles (float bits);
// stack: the side angle.
GUEST_FN(f_002e9e48) {
    auto& b = ref<SpeakerPairs>(r0);
    const s32 channels = s32(r1);
    const float front = asf(r2) * kAngleFactor, rear = asf(r3) * kAngleFactor;
    const float side = asf(stack_arg(sp, 0)) * kAngleFactor;
    b.channels = channels;
    b.front = front;
    b.rear = rear;
    b.side = side;
    b.twice_cos_front = 2.0f * std::cos(front);
    const bool wide = channels >= 5;
    b.front_left = 0;
    b.front_right = wide ? 2 : 1;
    b.rear_left = wide ? 3 : 2;
    b.rear_right = wide ? 4 : 3;
    Direction* d = b.dir;
    d[b.front_left] = at_angle(front);
    d[b.front_right] = at_angle(-front);
    d[b.rear_left] = at_angle(rear);
    d[b.rear_right] = at_angle(-rear);
    const Direction &fl = d[b.front_left], &fr = d[b.front_right];
    const Direction &rl = d[b.rear_left], &rr = d[b.rear_right];
    set_pair(b.pairs[0], fl, fr);
    set_pair(b.pairs[1], rl, fl);
    set_pair(b.pairs[5], fr, rr);
    if (channels == 4 || channels == 6) set_pair(b.pairs[3], rr, rl);
    if (channels > 5) d[1] = {kPairNumerator, kCentreY};
    if (channels == 8) {
        d[5] = at_angle(side);
        d[6] = at_angle(-side);
        set_pair(b.pairs[2], d[5], rl);
        set_pair(b.pairs[3], d[6], d[5]);
        set_pair(b.pairs[4], rr, d[6]);
    }
    return ret(r0);
}

// ---- panner initialisers ----

GUEST_TABLE(vt_surround_panner, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_two_angle_panner, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);

namespace {

// Surround panner fields.
constexpr u32 kSurroundLayout = 144;
constexpr u32 kSurroundCopies = 716;  // parameters 0 to 6 and 10
constexpr u32 kSurroundAngles = 748;  // front, rear, side (also parameters 7 to 9)
constexpr u32 kSurroundNorm = 760;
constexpr u32 kSurroundInputs = 764;
constexpr u32 kSurroundOutputs = 768;

// Two-angle panner fields.
constexpr u32 kTwoAngleLayout = 104;
constexpr u32 kTwoAngleCopies = 676;  // parameters 0 to 3
constexpr u32 kTwoAngleFront = 696;   // front, rear (also parameters 4 and 5)
constexpr u32 kTwoAngleThird = 704;
constexpr u32 kTwoAngleCleared = 708;

// The surround panner's creation arguments when a node gives none: front, rear, normalisation
// mode, side.
constexpr u32 kSurroundDefaults[4] = {0x41F00000u /* 30 */, 0x42DC0000u /* 110 */, 1, 0x42B40000u /* 90 */};
// The two-angle panner's own type: front, rear and the third value.
const TypeDefaults kTwoAngleType{0x41F00000u, 0x42DC0000u, 0};

// Layout count and angle words of a panner before its set-up runs.
void layout_defaults(u32 layout) {
    store32(layout + 56, fbits(0.0f));
    for (u32 k = 60; k <= 68; k += 4) ref<float>(layout + k) = kPannerDefault;
}

void set_up_pairs(u32 layout, u32 channels, u32 front, u32 rear, u32 side, u32 sp) {
    StackArgs st(sp, {side});
    f_002e9e48(layout, channels, front, rear, st.sp);
}

// Input normalisation gain for t input channels by mode; false for a mode that keeps the old gain.
bool normalisation(u32 mode, u32 t, float& gain) {
    // Without input channels the gain is that of one channel rather than a division by zero.
    const float n = float(std::max(t, 1u));
    switch (mode) {
        case 0:
            gain = kNormUnity;
            return true;
        case 1:
            gain = t > 5 ? kNormUnity / (n - kNormUnity) : kNormLfe / n;
            return true;
        case 2:
            gain = t > 5 ? kNormPower / std::sqrt(n - kNormLfe) : kNormPower / std::sqrt(n);
            return true;
        default:
            return false;
    }
}

}  // namespace

// Surround panner initialiser: instance r0, creation arguments r1 or 0. Answers 1.
GUEST_FN(f_002ea4bc) {
    const u32 inst = r0;
    if (inst == 0) return ret(0);  // every later step writes into the instance
    store32(inst + kInstVtable, gaddr(vt_surround_panner));
    layout_defaults(inst + kSurroundLayout);
    const u32 type = load32(inst + kInstType);
    init_runtime_params(inst, 56, type);
    alignas(8) u32 defaults[2 * 256] = {};  // a type counts its creation arguments in a byte
    u32 args = r1;
    if (args == 0) {
        f_002adff0(0, type, gaddr(defaults), 0, sp);
        for (u32 k = 0; k < 4; k++) defaults[2 * k] = kSurroundDefaults[k];
        args = gaddr(defaults);
    }
    const u32 front = load32(args), rear = load32(args + 8), mode = load32(args + 16),
              side = load32(args + 24);
    const u32 inputs = ref<u8>(inst + kInstInputChannels), outputs = ref<u8>(inst + kInstChannels);
    store32(inst + kSurroundInputs, inputs);
    store32(inst + kSurroundOutputs, outputs);
    float gain;
    if (normalisation(mode, inputs, gain)) ref<float>(inst + kSurroundNorm) = gain;
    const u32 params = load32(inst + kInstParams);
    for (u32 k = 0; k < 7; k++) store32(inst + kSurroundCopies + 4 * k, load32(params + 8 * k));
    store32(inst + kSurroundCopies + 28, load32(params + 8 * 10));
    const u32 angles[3] = {front, rear, side};
    for (u32 k = 0; k < 3; k++) {
        store32(inst + kSurroundAngles + 4 * k, angles[k]);
        store32(params + 8 * (7 + k), angles[k]);
    }
    set_up_pairs(inst + kSurroundLayout, outputs, front, rear, side, sp);
    return ret(1);
}

// Two-angle panner initialiser: instance r0, creation arguments r1 or 0. Answers 1.
GUEST_FN(f_002ea708) {
    const u32 inst = r0;
    if (inst == 0) return ret(0);
    store32(inst + kInstVtable, gaddr(vt_two_angle_panner));
    layout_defaults(inst + kTwoAngleLayout);
    init_runtime_params(inst, 56, load32(inst + kInstType));
    const CreationParams args(r1, kTwoAngleType.addr(), sp);
    const u32 params = load32(inst + kInstParams);
    for (u32 k = 0; k < 4; k++) store32(inst + kTwoAngleCopies + 4 * k, load32(params + 8 * k));
    const u32 front = args.word(0), rear = args.word(1);
    store32(inst + kTwoAngleFront, front);
    store32(inst + kTwoAngleFront + 4, rear);
    store32(params + 8 * 4, front);
    store32(params + 8 * 5, rear);
    store32(inst + kTwoAngleThird, args.word(2));
    store32(inst + kTwoAngleCleared, 0);
    set_up_pairs(inst + kTwoAngleLayout, ref<u8>(inst + kInstChannels), front, rear, fbits(kPannerDefault),
                 sp);
    return ret(1);
}
