// Panning laws of the speaker layouts: a virtual source's position and focus, its spread gains
// by speaker distance, pairwise amplitude panning around a ring of 4, 6 or 8 speakers or across
// a stereo pair, and the power normalisation and scaling of a gain row.
#include <cmath>

#include "game/audio/effects/effects.h"
#include "protos.h"

using namespace audio;

namespace {

// Output channels that carry positioned gains, by layout (LFE never).
struct Positioned {
    s32 index[7];
    u32 count;
};

Positioned positioned(const SpeakerLayout& l) {
    Positioned p{};
    auto add = [&](s32 k) { p.index[p.count++] = k; };
    const s32 c = l.channels;
    if (c != 2 && c != 4 && c != 6 && c != 8) return p;
    add(l.left_front);
    add(l.right_front);
    if (c >= 4) add(l.left_rear), add(l.right_rear);
    if (c >= 6) add(1);
    if (c == 8) add(5), add(6);
    return p;
}

float speaker_gain(const SpeakerLayout& l, s32 k, const VirtualSource& s) {
    const float dx = l.speaker[k][0] - s.x, dy = l.speaker[k][1] - s.y;
    return kSpreadSlope * std::sqrt(dx * dx + dy * dy) + kFocusFull;
}

// The azimuth wrapped into [-front, 2 p - front).
float wrapped_angle(float azimuth, float front, float q, float p) {
    const float v = (azimuth + front) * q;
    return 2.0f * p * (v - std::floor(v)) - front;
}

void pair_gains(const float m[4], float phi, float& a, float& b) {
    const float s = std::sin(phi), c = std::cos(phi);
    a = m[0] * s + m[1] * c;
    b = m[2] * s + m[3] * c;
}

}  // namespace

// Stores a source position (moved onto the unit circle when outside it) and its focus.
GUEST_FN(f_002b5ed8) {
    auto& s = ref<VirtualSource>(r0);
    float x = asf(r1), y = asf(r2);
    const float e = x * x + y * y;
    s.x = x, s.y = y, s.focus = e;
    if (e > kSourceRadius) {
        const float k = kSourceRadius / std::sqrt(e);
        s.x = x * k, s.y = y * k;
        s.focus = kSourceRadius;
    } else if (e < kSourceRadius && e > kCentreRadius2) {
        s.focus = kSourceRadius;
    }
    return ret(r0);
}

// Spread gains: layout r0, source r1, centre weight r2, gain row r3.
GUEST_FN(f_002b5ab8) {
    const auto& l = ref<SpeakerLayout>(r0);
    const auto& s = ref<VirtualSource>(r1);
    const float k = asf(r2);
    float* row = ptr<float>(r3);
    const s32 c = l.channels;
    if (s.focus == kFocusFull) {
        const Positioned p = positioned(l);
        for (u32 i = 0; i < p.count; i++) row[p.index[i]] = kZero;
        return ret(r0);
    }
    float lf = speaker_gain(l, l.left_front, s), rf = speaker_gain(l, l.right_front, s);
    float lr = kZero, rr = kZero, g5 = kZero, g6 = kZero, gc = kZero;
    if (c >= 3) lr = speaker_gain(l, l.left_rear, s), rr = speaker_gain(l, l.right_rear, s);
    if (c == 8) g5 = speaker_gain(l, 5, s), g6 = speaker_gain(l, 6, s);
    float x = kFrontShare * s.x + kFrontShare, rear;
    if (std::fabs(x) < kShareEpsilon) {
        x = kZero;
        rear = kFocusFull;
    } else {
        rear = kFocusFull - x;
        if (std::fabs(rear) < kShareEpsilon) rear = kZero;
    }
    if (c == 2 || c == 4) {
        const float f = std::sqrt(x / (lf * lf + rf * rf));
        lf *= f, rf *= f;
    } else {
        gc = speaker_gain(l, 1, s) * k;
        const float f = std::sqrt(x / (lf * lf + rf * rf + gc * gc));
        lf *= f, rf *= f, gc *= f;
    }
    if (c >= 3) {
        const float f = std::sqrt(rear / (lr * lr + rr * rr + g5 * g5 + g6 * g6));
        lr *= f, rr *= f, g5 *= f, g6 *= f;
    }
    const float w = std::sqrt(kFocusFull - s.focus * s.focus);
    if (c == 8) row[5] = w * g5, row[6] = w * g6;
    if (c == 6 || c == 8) row[1] = w * gc;
    if (c == 4 || c == 6 || c == 8) row[l.left_rear] = w * lr, row[l.right_rear] = w * rr;
    if (c == 2 || c == 4 || c == 6 || c == 8) row[l.left_front] = w * lf, row[l.right_front] = w * rf;
    return ret(r0);
}

// Ring panning for 4, 6 and 8 channels: layout r0, source r1, centre weight r2, gain row r3.
GUEST_FN(f_002b9050) {
    const auto& l = ref<SpeakerLayout>(r0);
    const auto& s = ref<VirtualSource>(r1);
    const float k = asf(r2);
    float* row = ptr<float>(r3);
    const s32 c = l.channels;
    const float theta = wrapped_angle(s.azimuth, l.front, kInverseTurn, kPi);
    const float* m;
    s32 to_a, to_b;
    bool front = false;
    if (theta < l.front) {
        m = l.front_pair, to_a = l.right_front, to_b = l.left_front, front = true;
    } else if (theta < l.second) {
        m = l.left_pair, to_a = l.left_front, to_b = l.left_rear;
    } else if (c == 8 && theta < l.third) {
        m = l.left_back_pair, to_a = 3, to_b = 5;
    } else if (c == 8 && theta < kTwoPi - l.third) {
        m = l.rear_pair, to_a = 5, to_b = 6;
    } else if (c == 8 && theta < kTwoPi - l.second) {
        m = l.right_back_pair, to_a = 6, to_b = 4;
    } else if ((c == 4 || c == 6) && theta < kTwoPi - l.second) {
        m = l.rear_pair, to_a = l.left_rear, to_b = l.right_rear;
    } else {
        m = l.right_pair, to_a = l.right_rear, to_b = l.right_front;
    }
    float a, b;
    pair_gains(m, theta, a, b);
    if (front && c > 5) {
        const float low = a < b ? a : b;
        const float centre = k * low;
        a -= centre, b -= centre;
        float gc = l.centre_factor * centre;
        const float f = s.focus / std::sqrt(a * a + b * b + gc * gc);
        a *= f, b *= f, gc *= f;
        row[1] += gc;
    } else {
        const float f = s.focus / std::sqrt(a * a + b * b);
        a *= f, b *= f;
    }
    row[to_a] += a;
    row[to_b] += b;
    return ret(r0);
}

// Stereo panning: layout r0, source r1, gain row r2.
GUEST_FN(f_002b9408) {
    const auto& l = ref<SpeakerLayout>(r0);
    const auto& s = ref<VirtualSource>(r1);
    float* row = ptr<float>(r2);
    if (l.front > kWideFront) {
        row[0] = s.y * kHalf + kHalf;
        row[1] = kOne - row[0];
        return ret(r0);
    }
    const float theta = wrapped_angle(s.azimuth, l.front, kInverseTurn, kPi);
    float phi = theta;
    if (theta > l.front) {
        const float t = s.azimuth > kPi ? kTwoPi - theta - l.front : theta - l.front;
        phi = (kOne - t / (kPi - l.front)) * l.front;
    }
    float a, b;
    pair_gains(l.front_pair, phi, a, b);
    const float f = s.focus / std::sqrt(a * a + b * b);
    row[l.right_front] += a * f;
    row[l.left_front] += b * f;
    return ret(r0);
}

// Normalise and scale: layout r0, gains a r1 and b r2, row r3; stack: the source's focus.
GUEST_FN(f_002b58e8) {
    const auto& l = ref<SpeakerLayout>(r0);
    float* row = ptr<float>(r3);
    const float focus = asf(stack_arg(sp, 0));
    float g = asf(r1) * asf(r2);
    const Positioned p = positioned(l);
    if (focus < kNormaliseBelow) {
        float sum = kNormaliseGuard;
        for (u32 i = 0; i < p.count; i++) sum += row[p.index[i]] * row[p.index[i]];
        g = g / std::sqrt(sum);
    }
    for (u32 i = 0; i < p.count; i++) row[p.index[i]] *= g;
    return ret(r0);
}
