// The surround panner: places each input channel as a virtual source on a small circle around a
// source centre, computes an input x output gain matrix with the panning laws of the output
// layout, and mixes the block through it, gliding from the old matrix over 64 frames when a
// parameter changed.
#include <cmath>
#include <cstring>

#include "game/audio/effects/effects.h"
#include "protos.h"

using namespace audio;

namespace {

constexpr u32 kAzimuth = 56, kDistance = 64, kRadius = 72, kRotation = 80, kCentreWeight = 88, kGain = 96,
              kLfeSend = 104, kFrontWidth = 112, kRearWidth = 120, kBackWidth = 128, kLfeInput = 136;
constexpr u32 kLayout = 144;
constexpr u32 kSources = 332;
constexpr u32 kMatrix = 460;
constexpr u32 kCopies = 716;
constexpr u32 kInputGain = 760;
constexpr u32 kInputs = 764;
constexpr u32 kOutputs = 768;
// The watched parameters in the order of their copies.
constexpr u32 kWatched[11] = {kAzimuth, kDistance, kRadius,     kRotation,  kCentreWeight, kGain,
                              kLfeSend, kLfeInput, kFrontWidth, kRearWidth, kBackWidth};

constexpr float kDegrees = kPi / 180.0f;  // parameter angles to radians
constexpr float kMonoDegrees = kPi / 180.0f;
constexpr float kWidthDegrees = kPi / 180.0f;
constexpr float kHalfTurn = kPi;
constexpr float kGlideStep = 1.0f / 64.0f;
constexpr u32 kGlideFrames = 64;

float p(u32 inst, u32 off) { return ref<float>(inst + off); }

void place_and_compute(u32 inst, u32 sp) {
    const u32 inputs = load32(inst + kInputs);
    StackArgs place(sp,
                    {fbits(p(inst, kDistance)), fbits(p(inst, kRadius)), fbits(p(inst, kRotation)),
                     fbits(p(inst, kFrontWidth)), fbits(p(inst, kRearWidth)), fbits(p(inst, kBackWidth))});
    f_002c9934(0, inst + kSources, inputs, fbits(p(inst, kAzimuth)), place.sp);
    StackArgs matrix(sp, {fbits(p(inst, kCentreWeight)), fbits(p(inst, kLfeSend)), fbits(p(inst, kLfeInput)),
                          fbits(p(inst, kInputGain)), inst + kMatrix});
    f_002bfbe4(inst + kLayout, inst + kSources, inputs, fbits(p(inst, kGain)), matrix.sp);
}

}  // namespace

// Places the input channels: r1 sources, r2 input count, r3 azimuth a0; stack: R, r1, r2, r3,
// r4, r5.
GUEST_FN(f_002c9934) {
    const u32 sources = r1, count = r2;
    const float a0 = asf(r3);
    const float dist = asf(stack_arg(sp, 0)), radius = asf(stack_arg(sp, 1)), rot = asf(stack_arg(sp, 2));
    const float front = asf(stack_arg(sp, 3)), rear = asf(stack_arg(sp, 4)), back = asf(stack_arg(sp, 5));
    auto put = [&](u32 j, float x, float y) {
        const u32 s = sources + 16 * j;
        f_002b5ed8(s, fbits(x), fbits(y), 0, sp);
        auto& v = ref<VirtualSource>(s);
        v.azimuth = std::atan2(v.y, v.x);
    };
    if (count == 1) {
        const float phi = kMonoDegrees * a0;
        const u32 s = sources;
        f_002b5ed8(s, fbits(dist * std::cos(phi)), fbits(dist * std::sin(phi)), 0, sp);
        ref<VirtualSource>(s).azimuth = dist > kZero ? phi : phi + kHalfTurn;
        return ret(r0);
    }
    const float px = dist * std::cos(kDegrees * a0), py = dist * std::sin(kDegrees * a0);
    const float c0 = kDegrees * a0 + kDegrees * rot;
    auto at = [&](u32 j, float phi) { put(j, px + radius * std::cos(phi), py + radius * std::sin(phi)); };
    const float wf = kWidthDegrees * front, wr = kWidthDegrees * rear, wb = kWidthDegrees * back;
    switch (count) {
        case 2:
            at(0, c0 + wf), at(1, c0 - wf);
            break;
        case 4:
            at(0, c0 + wf), at(1, c0 - wf), at(2, c0 + wr), at(3, c0 - wr);
            break;
        case 6:
        case 8:
            at(1, c0), at(0, c0 + wf), at(2, c0 - wf), at(3, c0 + wr), at(4, c0 - wr);
            if (count == 8) at(5, c0 + wb), at(6, c0 - wb);
            break;
        default:
            break;
    }
    return ret(r0);
}

// Computes the gain matrix: r0 layout, r1 sources, r2 input count, r3 gain a; stack: centre
// weight, LFE send, LFE input gain, input gain b, matrix.
GUEST_FN(f_002bfbe4) {
    const u32 layout = r0, sources = r1, inputs = r2;
    const u32 k = stack_arg(sp, 0), send = stack_arg(sp, 1), lfe_gain = stack_arg(sp, 2),
              b = stack_arg(sp, 3);
    const u32 matrix = stack_arg(sp, 4);
    const u32 rows = inputs > 5 ? inputs - 1 : inputs;
    const s32 outputs = ref<SpeakerLayout>(layout).channels;
    for (u32 j = 0; j < rows && j < 8; j++) {
        const u32 src = sources + 16 * j, row = matrix + 32 * j;
        f_002b5ab8(layout, src, k, row, sp);
        if (outputs == 2)
            f_002b9408(layout, src, row, 0, sp);
        else
            f_002b9050(layout, src, k, row, sp);
        StackArgs st(sp, {load32(src + 8)});
        f_002b58e8(layout, r3, b, row, st.sp);
    }
    StackArgs lfe(sp, {inputs, matrix});
    f_002aded0(layout, send, lfe_gain, b, lfe.sp);
    return ret(r0);
}

// Constant mix: r0 instance, r1 output record, r2 input record.
GUEST_FN(f_002b6f4c) {
    const u32 inputs = load32(r0 + kInputs), outputs = load32(r0 + kOutputs);
    const float* m = ptr<float>(r0 + kMatrix);
    for (u32 o = 0; o < outputs && o < 8; o++) {
        const u32 out = channel_of(r1, o);
        f_002b6e44(out, channel_of(r2, 0), fbits(m[o]), kBlockFrames, sp);
        for (u32 j = 1; j < inputs && j < 8; j++)
            f_002add88(out, channel_of(r2, j), fbits(m[8 * j + o]), kBlockFrames, sp);
    }
    return ret(r0);
}

// Ramped mix: r0 instance, r1 output record, r2 input record, r3 old matrix (64 floats).
GUEST_FN(f_002bc2bc) {
    const u32 inputs = load32(r0 + kInputs), outputs = load32(r0 + kOutputs);
    const float* m = ptr<float>(r0 + kMatrix);
    const float* old = ptr<float>(r3);
    for (u32 o = 0; o < outputs && o < 8; o++) {
        float* out = ptr<float>(channel_of(r1, o));
        for (u32 j = 0; j < inputs && j < 8; j++) {
            const float* in = ptr<float>(channel_of(r2, j));
            const float from = old[8 * j + o];
            const float d = (m[8 * j + o] - from) * kGlideStep;
            if (d == kZero) {
                if (j == 0)
                    f_002b6e44(gaddr(out), gaddr(in), fbits(from), kBlockFrames, sp);
                else
                    f_002add88(gaddr(out), gaddr(in), fbits(from), kBlockFrames, sp);
                continue;
            }
            float g = from;
            for (u32 t = 0; t < kGlideFrames; t++, g += d) out[t] = j == 0 ? in[t] * g : out[t] + in[t] * g;
            const u32 rest = kBlockFrames - kGlideFrames;
            if (j == 0)
                f_002b6e44(gaddr(out + kGlideFrames), gaddr(in + kGlideFrames), fbits(g), rest, sp);
            else
                f_002add88(gaddr(out + kGlideFrames), gaddr(in + kGlideFrames), fbits(g), rest, sp);
        }
    }
    return ret(r0);
}

// Process operation: r0 instance, r1 render context, r2 position flag. Answers 1.
GUEST_FN(f_002d5598) {
    const u32 inst = r0, ctx = r1;
    bool changed = false;
    for (u32 i = 0; i < 11; i++) changed |= !(p(inst, kWatched[i]) == ref<float>(inst + kCopies + 4 * i));
    const u32 in = load32(ctx + kCtxInput), out = load32(ctx + kCtxOutput);
    if (!changed) {
        if (r2) place_and_compute(inst, sp);
        f_002b6f4c(inst, out, in, 0, sp);
    } else {
        float old[64];
        std::memcpy(old, ptr<float>(inst + kMatrix), sizeof old);
        place_and_compute(inst, sp);
        if (r2)
            f_002b6f4c(inst, out, in, 0, sp);
        else
            f_002bc2bc(inst, out, in, gaddr(old), sp);
        for (u32 i = 0; i < 11; i++) ref<float>(inst + kCopies + 4 * i) = p(inst, kWatched[i]);
    }
    swap_records(ctx);
    return ret(1);
}
