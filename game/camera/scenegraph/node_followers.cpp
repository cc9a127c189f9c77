// Node followers and the phase scroller: a destination that follows, with smoothing, the position
// of a source node seen from a reference node; one that replays the source's position or
// orientation of a fixed time ago; and a translation set to the phases of two periodic counters
// (which scrolls a texture).
#include "game/camera/animation_layout.h"
#include "game/camera/utility_support.h"

namespace {

constexpr s32 PROPERTY_ORIENTATION_ID = 268, PROPERTY_TRANSLATION_ID = 275;
constexpr float SAMPLE_Z = 0.0f, SAMPLE_W = 1.0f;  // the source's origin
constexpr float OFFSET = 0.0f;
constexpr float QUAT_K1 = 1.0f, QUAT_K2 = 1.0f, QUAT_K3 = 0.5f;
constexpr float PHASE_ZERO = 0.0f;

// One ticker and one offset serve each channel. The two arrays belong to the follower and exist
// together: set-up tears both down if either allocation fails, so update may test tickers alone
// before it reads offsets. The three nodes are stored without taking a reference, so they must
// stay alive while the follower is updated.
struct SmoothedFollower {
    u32 source, reference, destination;
    s32 property;
    s32 channelCount;
    u32 tickers;  // count-prefixed array of FixedStepTicker pointers
    u32 offsets;  // count-prefixed floats
};
static_assert(sizeof(SmoothedFollower) == 28);

// The ring holds ringLength samples of channelCount floats each. ringPos is the slot the next
// sample overwrites, and time is what has built up towards that sample. As in the smoothed
// follower, the nodes are plain addresses with no reference taken.
struct DelayedFollower {
    u32 source, reference, destination;
    s32 property;
    s32 channelCount;
    u32 offsets;
    u32 ring;  // channelCount x ringLength floats
    s32 ringLength;
    s32 period;
    s32 ringPos;
    s32 time;
};
static_assert(sizeof(DelayedFollower) == 44);

struct PhaseScroller {
    u32 destination;
    s32 period1, accumulator1, period2, accumulator2;
};
static_assert(sizeof(PhaseScroller) == 20);

SmoothedFollower& smooth(u32 a) { return ref<SmoothedFollower>(a); }
DelayedFollower& delayed(u32 a) { return ref<DelayedFollower>(a); }
float* floats(u32 a) { return ptr<float>(a); }

// The source's origin in the reference's coordinates, and the 3x3 rotation of that transform.
void relative(u32 source, u32 reference, float position[3], float rows[12], u32 sp) {
    Transform t;
    f_0036b780(gaddr(&t), 0, 0, 0, sp);
    f_00367d28(source, reference, gaddr(&t), 0, sp);
    // With w = 1 the point picks up the transform's translation, so the origin comes out as the
    // source's position.
    float v[4] = {SAMPLE_Z, SAMPLE_Z, SAMPLE_Z, SAMPLE_W};
    f_0036b580(gaddr(&t), gaddr(v), 0, 0, sp);
    if (position)
        for (int i = 0; i < 3; i++) position[i] = v[i];
    // The matrix is column-major, so each group of four copied here is one column of the rotation.
    // The quaternion conversion relies on this layout for the signs of its differences. The fourth
    // float of each group is not written, so the caller clears the array first.
    if (rows)
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) rows[4 * r + c] = t.m[4 * r + c];
    f_0036f3c0(gaddr(&t), 0, 0, 0, sp);
}

u32 ticker_at(const SmoothedFollower& f, s32 i) { return ref<u32>(f.tickers + 4 * u32(i)); }

// Slots are packed without gaps: with 3 channels, slot 2 starts at float 6.
float* slot(const DelayedFollower& f, s32 s) { return floats(f.ring) + s * f.channelCount; }

void copy_slot(const DelayedFollower& f, s32 to, s32 from) {
    for (s32 c = 0; c < f.channelCount; c++) slot(f, to)[c] = slot(f, from)[c];
}

// A follower without its arrays or with a period that cannot divide stays inert.
bool delayed_ready(const DelayedFollower& f) {
    return f.ring && f.offsets && f.period > 0 && f.ringLength > 0;
}

}  // namespace

// ---- smoothed follower ----

GUEST_FN(f_00063b98) {
    SmoothedFollower& f = smooth(r0);
    // Null arrays are what make the first set-up work, because it begins with a tear-down that
    // frees whatever these two fields hold.
    f.source = f.destination = f.tickers = f.offsets = 0;
    f.property = -1;
    f.channelCount = 0;
    return ret(r0);
}

// set up (follower, source, reference, destination; stack: property, window)
GUEST_FN(f_00063df4) {
    SmoothedFollower& f = smooth(r0);
    const s32 property = s32(stack_arg(sp, 0)), window = s32(stack_arg(sp, 1));
    // The old tickers are freed by walking the old channelCount, so this has to run before the
    // count or the arrays change.
    f_00063c04(r0, 0, 0, 0, sp);
    if (property == PROPERTY_TRANSLATION_ID) f.channelCount = 3;
    f.property = property;
    f.source = r1;
    f.reference = r2;
    f.destination = r3;
    f.tickers = cu::counted_array(f.channelCount, sp);
    f.offsets = cu::counted_array(f.channelCount, sp);
    if (!f.tickers || !f.offsets) {
        f_00063c04(r0, 0, 0, 0, sp);
        f.property = -1;
        return ret(r0);
    }
    for (s32 i = 0; i < f.channelCount; i++) {
        const u32 t = cu::alloc_object(sizeof(FixedStepTicker), sp);
        if (t) f_000650f8(t, 0, fbits(float(window)), fbits(0.0f), sp);
        ref<u32>(f.tickers + 4 * u32(i)) = t;
        floats(f.offsets)[i] = OFFSET;
    }
    // Starts the tickers at the current position, so that the destination does not glide in from
    // zero on the first update. It needs the property, the nodes and the tickers already in place.
    f_00063cf8(r0, 1, 0, 0, sp);
    return ret(r0);
}

// offsets (follower, values)
GUEST_FN(f_00063bbc) {
    // Reads channelCount floats from the caller. Before a set-up there is no offsets array and the
    // call does nothing; a later set-up puts the offsets back to zero.
    SmoothedFollower& f = smooth(r0);
    if (f.offsets)
        for (s32 i = 0; i < f.channelCount; i++) floats(f.offsets)[i] = ref<float>(r1 + 4 * u32(i));
    return ret(r0);
}

// sample (follower, reset): the tickers reset to, or fed, the position
GUEST_FN(f_00063cf8) {
    SmoothedFollower& f = smooth(r0);
    if (f.property != PROPERTY_TRANSLATION_ID || !f.tickers) return ret(r0);
    float p[3];
    relative(f.source, f.reference, p, nullptr, sp);
    for (s32 i = 0; i < 3 && i < f.channelCount; i++) {
        const u32 t = ticker_at(f, i);
        if (!t) continue;
        // Only the low byte of the flag counts, so 0x100 feeds the tickers rather than resetting
        // them.
        if (r1 & 0xFF)
            f_00064b74(t, fbits(p[i]), 0, 0, sp);
        else
            f_00064b64(t, fbits(p[i]), 0, 0, sp);
    }
    return ret(r0);
}

// update (follower, elapsed)
GUEST_FN(f_00063f38) {
    SmoothedFollower& f = smooth(r0);
    // The new position goes in before the tickers advance, so the value read back below already
    // reflects this update's sample.
    f_00063cf8(r0, 0, 0, 0, sp);
    if (!f.tickers) return ret(r0);
    for (s32 i = 0; i < f.channelCount; i++)
        if (const u32 t = ticker_at(f, i)) f_00064d1c(t, r1, 0, 0, sp);
    if (f.property != PROPERTY_TRANSLATION_ID || f.channelCount < 3) return ret(r0);
    float v[3];
    for (s32 i = 0; i < 3; i++) {
        const u32 t = ticker_at(f, i);
        // A channel whose ticker could not be allocated contributes 0, leaving just its offset.
        v[i] = (t ? asf(lo32(f_00064bd4(t, 0, 0, 0, sp))) : 0.0f) + floats(f.offsets)[i];
    }
    f_0036bc00(f.destination, fbits(v[0]), fbits(v[1]), fbits(v[2]), sp);
    return ret(r0);
}

// tear down (follower)
GUEST_FN(f_00063c04) {
    SmoothedFollower& f = smooth(r0);
    if (f.tickers) {
        for (s32 i = 0; i < f.channelCount; i++) {
            const u32 t = ticker_at(f, i);
            if (!t) continue;
            // The ticker's own tear-down runs before its memory goes back to the allocator.
            // Nulling the array pointers afterwards makes a second tear-down harmless.
            f_00064d58(t, 0, 0, 0, sp);
            gallocator_free(cu::default_allocator(sp), t, 0, sp);
        }
        cu::free_counted_array(f.tickers, sp);
        f.tickers = 0;
    }
    if (f.offsets) {
        cu::free_counted_array(f.offsets, sp);
        f.offsets = 0;
    }
    return ret(r0);
}
GUEST_FN(f_00063ce4) {
    f_00063c04(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ---- delayed follower ----

GUEST_FN(f_00064010) {
    DelayedFollower& f = delayed(r0);
    // With ring null, delayed_ready fails before it looks at period, which is not set here, so an
    // update before set-up does nothing.
    f.source = f.destination = f.offsets = f.ring = 0;
    f.property = -1;
    f.channelCount = f.ringLength = f.ringPos = f.time = 0;
    return ret(r0);
}

// set up (follower, source, reference, destination; stack: property, delay, period)
GUEST_FN(f_00064398) {
    DelayedFollower& f = delayed(r0);
    const s32 property = s32(stack_arg(sp, 0)), delay = s32(stack_arg(sp, 1)), period = s32(stack_arg(sp, 2));
    f_0006431c(r0, 0, 0, 0, sp);
    if (property == PROPERTY_ORIENTATION_ID) f.channelCount = 4;
    if (property == PROPERTY_TRANSLATION_ID) f.channelCount = 3;
    f.property = property;
    f.source = r1;
    f.reference = r2;
    f.destination = r3;
    f.period = period;
    f.time = f.ringPos = 0;
    // A period that is not positive, or a delay that leaves no slot, makes an inert follower.
    f.ringLength = period > 0 && delay >= 0 ? delay / period + 1 : 0;
    // A property that is neither orientation nor translation has no channels on a fresh follower
    // and also ends here, without a ring.
    if (f.ringLength <= 0 || f.channelCount <= 0) {
        f.ringLength = 0;
        return ret(r0);
    }
    f.ring = cu::counted_array(f.channelCount * f.ringLength, sp);
    f.offsets = cu::counted_array(f.channelCount, sp);
    if (!f.ring || !f.offsets) {
        f_0006431c(r0, 0, 0, 0, sp);
        return ret(r0);
    }
    for (s32 c = 0; c < f.channelCount; c++) floats(f.offsets)[c] = OFFSET;
    // Slot 0 gets the current sample and the others copy it, so the starting pose is replayed
    // until newer samples work their way round.
    f_000641bc(r0, gaddr(slot(f, 0)), 0, 0, sp);
    for (s32 s = 1; s < f.ringLength; s++) copy_slot(f, s, 0);
    return ret(r0);
}

// sample into (follower, slot)
GUEST_FN(f_000641bc) {
    const DelayedFollower& f = delayed(r0);
    // The slot must have room for four floats for an orientation and three for a translation,
    // which is how channelCount sizes the ring.
    float* out = ptr<float>(r1);
    if (f.property == PROPERTY_ORIENTATION_ID) {
        float rows[12] = {};
        relative(f.source, f.reference, nullptr, rows, sp);
        f_00064040(r1, gaddr(rows), 0, 0, sp);
    } else if (f.property == PROPERTY_TRANSLATION_ID) {
        relative(f.source, f.reference, out, nullptr, sp);
    }
    return ret(r0);
}

// update (follower, elapsed)
GUEST_FN(f_000644f4) {
    DelayedFollower& f = delayed(r0);
    if (!delayed_ready(f)) return ret(r0);
    const s32 old_index = f.time / f.period;
    f.time = f.time + s32(r1);
    const s32 new_index = f.time / f.period;
    // Several periods can pass in one update. With period 30, time 20 and 50 elapsed, time becomes
    // 70, the index goes from 0 to 2 and time is left at 10. The one sample taken now fills both
    // slots that fell due, and ringPos moves on by 2.
    if (new_index != old_index) {
        f.time = f.time % f.period;
        // The remainder keeps the sign of time, so a negative elapsed value is brought back into 0
        // to period - 1.
        if (f.time < 0) f.time += f.period;
        f_000641bc(r0, gaddr(slot(f, f.ringPos)), 0, 0, sp);
        s32 n = new_index - old_index;
        // A step backwards, or one longer than the ring, refreshes every slot once, and ringPos
        // ends where it began.
        if (n < 0 || n > f.ringLength) n = f.ringLength;
        for (s32 i = 1; i < n; i++) copy_slot(f, (f.ringPos + i) % f.ringLength, f.ringPos);
        f.ringPos = (f.ringPos + n) % f.ringLength;
    }
    // ringPos is the oldest slot and the one after it is read. With 4 slots and ringPos 1, slot 2
    // is read, written two samples before the newest in slot 0. This runs on each update, even
    // when no new sample was due.
    const float* s = slot(f, (f.ringPos + 1) % f.ringLength);
    // Offsets apply to translations alone; an orientation is passed on as sampled.
    if (f.property == PROPERTY_ORIENTATION_ID)
        f_0036bb24(f.destination, fbits(s[0]), fbits(s[1]), fbits(s[2]), StackArgs(sp, {fbits(s[3])}).sp);
    else if (f.property == PROPERTY_TRANSLATION_ID)
        f_0036bc00(f.destination, fbits(s[0] + floats(f.offsets)[0]), fbits(s[1] + floats(f.offsets)[1]),
                   fbits(s[2] + floats(f.offsets)[2]), sp);
    return ret(r0);
}

// tear down (follower)
GUEST_FN(f_0006431c) {
    DelayedFollower& f = delayed(r0);
    if (f.ring) cu::free_counted_array(f.ring, sp);
    f.ringLength = 0;
    f.ring = 0;
    if (f.offsets) {
        cu::free_counted_array(f.offsets, sp);
        f.offsets = 0;
    }
    return ret(r0);
}
GUEST_FN(f_00064384) {
    f_0006431c(r0, 0, 0, 0, sp);
    return ret(r0);
}

// rotation to quaternion (out four floats, three rows of four floats)
GUEST_FN(f_00064040) {
    const float* m = ptr<float>(r1);
    auto at = [m](int r, int c) { return m[4 * r + c]; };
    const float t = at(0, 0) + at(1, 1) + at(2, 2);
    int which;
    float j;
    // The branch picks the largest quaternion component, for which j is four times its square. For
    // a pure rotation j is then at least 1, which keeps the square root and the division below
    // well away from zero.
    if (t >= 0.0f) {
        which = 3;
        j = at(0, 0) + at(1, 1) + at(2, 2) + QUAT_K1;
    } else if (at(0, 0) >= at(1, 1) && at(0, 0) >= at(2, 2)) {
        which = 0;
        j = at(0, 0) - at(1, 1) - at(2, 2) + QUAT_K1;
    } else if (at(1, 1) >= at(2, 2)) {
        which = 1;
        j = -at(0, 0) + at(1, 1) - at(2, 2) + QUAT_K1;
    } else {
        which = 2;
        j = -at(0, 0) - at(1, 1) + at(2, 2) + QUAT_K1;
    }
    const float r = cu::c_sqrtf(j, sp);
    const float s = (QUAT_K2 / r) * QUAT_K3;
    // This equals half the root of j, the chosen component itself. For the identity, j = 4, r = 2,
    // s = 0.25 and d = 1, giving (0, 0, 0, 1) with w last.
    const float d = s * j;
    float* q = ptr<float>(r0);
    switch (which) {
        case 3:
            // Since at(r, c) indexes columns first here, a quarter turn about +z has at(0, 1) = 1
            // and at(1, 0) = -1, and q[2] and q[3] both come to about 0.707.
            q[0] = (at(1, 2) - at(2, 1)) * s;
            q[1] = (at(2, 0) - at(0, 2)) * s;
            q[2] = (at(0, 1) - at(1, 0)) * s;
            q[3] = d;
            break;
        case 0:
            q[0] = d;
            q[1] = (at(0, 1) + at(1, 0)) * s;
            q[2] = (at(2, 0) + at(0, 2)) * s;
            q[3] = (at(1, 2) - at(2, 1)) * s;
            break;
        case 1:
            q[0] = (at(0, 1) + at(1, 0)) * s;
            q[1] = d;
            q[2] = (at(1, 2) + at(2, 1)) * s;
            q[3] = (at(2, 0) - at(0, 2)) * s;
            break;
        default:
            q[0] = (at(2, 0) + at(0, 2)) * s;
            q[1] = (at(1, 2) + at(2, 1)) * s;
            q[2] = d;
            q[3] = (at(0, 1) - at(1, 0)) * s;
            break;
    }
    return ret(r0);
}

// ---- phase scroller ----

GUEST_FN(f_000651e8) {
    ref<PhaseScroller>(r0) = {r1, s32(r2), 0, s32(r3), 0};
    return ret(r0);
}

// update (scroller, elapsed)
GUEST_FN(f_00065200) {
    PhaseScroller& s = ref<PhaseScroller>(r0);
    auto phase = [&](s32 period, s32& accumulator) {
        if (period == 0) return PHASE_ZERO;
        // Widening to 64 bits lets the most negative period be negated, and the sum below be
        // formed, without overflow.
        const s64 magnitude = period < 0 ? -s64(period) : s64(period);
        accumulator = s32((s64(accumulator) + s32(r1)) % magnitude);
        // Dividing by the signed period makes a negative one scroll the other way. From
        // accumulator 150 with 100 elapsed, period 200 leaves 50 and gives 0.25, while period -200
        // gives -0.25.
        return float(accumulator) / float(period);
    };
    const float p1 = phase(s.period1, s.accumulator1);
    const float p2 = phase(s.period2, s.accumulator2);
    // The translation is replaced outright, not added to, so other code's changes to it on this
    // destination are lost at each update.
    f_0036bc00(s.destination, fbits(p1), fbits(p2), fbits(0.0f), sp);
    return ret(r0);
}
