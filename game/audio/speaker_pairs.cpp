// Speaker-pair panning set-up: places the loudspeakers of a 2- to 8-channel layout on the unit
// circle from the front, rear and side angles and precomputes, for each pair of neighbouring
// speakers, the inverse of the matrix of their two directions (pair-wise amplitude panning).
#include "game/audio/speaker_pairs.h"

#include <cmath>

#include "guest.h"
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
