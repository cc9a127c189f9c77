// Tweens: a float moved from a start value to an end value over an integer duration, shaped by
// one of seven curve types; and key tweens, which chain timed keys into a multi-segment
// animation of one float (fades, slides and pulses of the user interface).
#include <cstddef>
#include <cstring>

#include "game/camera/utility_support.h"
#include "guest_data.h"

extern u32 vt_FloatTween[];

namespace {

struct Tween {
    u32 vtable;  // slot 0 maps a progress t to a value
    s32 curve;
    s32 elapsed;
    s32 duration;  // 0: at its end
    float from;
    float to;
};
static_assert(sizeof(Tween) == 24);

struct TweenKey {
    s32 duration;  // from the previous key (from the start for the first)
    float value;
    s32 curve;
};
static_assert(sizeof(TweenKey) == 12);

struct KeyTween {
    s32 keysEnd;
    s32 keyElapsed;
    float startValue;
    Tween tween;
    u8 running;
    u8 pad[3];
    u32 keys_begin, keys_end, keys_cap;  // TweenKey, global new
    u32 keys_alloc;                      // the vector's allocator word, never used
    s32 keyIndex;                        // -1 when idle
};
// The widgets and panels that embed a key tween give it 60 bytes, its key index at +56.
static_assert(offsetof(KeyTween, tween) == 12 && offsetof(KeyTween, running) == 36);
static_assert(offsetof(KeyTween, keys_begin) == 40 && offsetof(KeyTween, keyIndex) == 56);
static_assert(sizeof(KeyTween) == 60);

constexpr float UNIT = 1.0f;
constexpr float LOWER_BOUND = 0.0f;
constexpr float CUBIC_K1 = 3.0f, CUBIC_K2 = -2.0f;   // curve 1: the smooth step
constexpr float COSINE_C = 0.5f;                     // curves 6 and 7: C.cos(2t.D) + C
constexpr double COSINE_D = 3.14159265358979323846;  // one full cycle per segment
constexpr float START_VALUE = 0.0f;

KeyTween& kt(u32 a) { return ref<KeyTween>(a); }
Tween& tw(u32 a) { return ref<Tween>(a); }

u32 key_count(const KeyTween& k) { return (k.keys_end - k.keys_begin) / sizeof(TweenKey); }
TweenKey& key(const KeyTween& k, u32 i) { return ref<TweenKey>(k.keys_begin + i * sizeof(TweenKey)); }

float current_value(u32 tween, u32 sp) { return asf(lo32(f_00057928(tween, 0, 0, 0, sp))); }

void construct(u32 a, float start) {
    KeyTween& k = kt(a);
    k.keysEnd = 0;
    k.keyElapsed = 0;
    k.startValue = start;
    k.tween = {gaddr(vt_FloatTween), 0, 0, 0, start, start};
    k.running = 0;
    k.keys_begin = k.keys_end = k.keys_cap = k.keys_alloc = 0;
    k.keyIndex = -1;
}

// Start and rewind: back to the start value, then into key 0. Without keys there is nothing to
// enter: the tween rests at the start value with no current key.
void restart(u32 a, bool clear_curve, u32 sp) {
    KeyTween& k = kt(a);
    k.tween.to = k.tween.from = k.startValue;
    k.keyElapsed = 0;
    if (clear_curve) k.tween.curve = 0;
    k.tween.elapsed = 0;
    k.tween.duration = 0;
    if (key_count(k) == 0) {
        k.keyIndex = -1;
        return;
    }
    k.keyIndex = 0;
    f_00057e04(a, 0, 0, 0, sp);
}

}  // namespace

GUEST_TABLE(vt_FloatTween, f_00057908);

// construct (key tween, pointer to start value)
GUEST_FN(f_00057818) {
    construct(r0, ref<float>(r1));
    return ret(r0);
}

// construct (key tween): the start-value constant
GUEST_FN(f_0005788c) {
    construct(r0, START_VALUE);
    return ret(r0);
}

// reset (key tween): idle, no keys (storage kept); the tween is left as it is.
GUEST_FN(f_000578e8) {
    KeyTween& k = kt(r0);
    k.keyIndex = -1;
    k.keys_end = k.keys_begin;
    k.running = 0;
    k.keysEnd = 0;
    return ret(r0);
}

// append key (key tween, absolute time, pointer to value, curve)
GUEST_FN(f_00057d74) {
    KeyTween& k = kt(r0);
    const s32 time = s32(r1);
    if (k.keys_end == k.keys_cap) {
        const u32 n = key_count(k), grown = n ? 2 * n : 1;
        const u32 block = cu::global_new(grown * sizeof(TweenKey), sp);
        if (!block) return ret(r0);
        if (n) std::memcpy(ptr<void>(block), ptr<void>(k.keys_begin), n * sizeof(TweenKey));
        if (k.keys_begin) cu::global_delete(k.keys_begin, sp);
        k.keys_begin = block;
        k.keys_end = block + n * sizeof(TweenKey);
        k.keys_cap = block + grown * sizeof(TweenKey);
    }
    ref<TweenKey>(k.keys_end) = {time - k.keysEnd, ref<float>(r2), s32(r3)};
    k.keys_end += sizeof(TweenKey);
    if (time > k.keysEnd) k.keysEnd = time;
    return ret(r0);
}

// start (key tween)
GUEST_FN(f_00057ff8) {
    restart(r0, true, sp);
    if (kt(r0).keyIndex == 0) kt(r0).running = 1;
    return ret(r0);
}

// rewind (key tween): as start, leaving the running flag and the curve before key 0
GUEST_FN(f_00057f88) {
    restart(r0, false, sp);
    return ret(r0);
}

// enter key (key tween, index)
GUEST_FN(f_00057e04) {
    KeyTween& k = kt(r0);
    const s32 i = s32(r1);
    k.keyIndex = i;
    if (i < 0 || u32(i) >= key_count(k)) return ret(r0);
    const TweenKey next = key(k, u32(i));
    k.keyElapsed = 0;
    if (next.value == k.tween.to) return ret(r0);
    const u32 tween = r0 + offsetof(KeyTween, tween);
    k.tween.from = current_value(tween, sp);
    k.tween.to = next.value;
    k.tween.elapsed = 0;
    k.tween.duration = next.duration;
    k.tween.curve = next.curve;
    return ret(r0);
}

// advance (key tween, pointer to dt)
GUEST_FN(f_00057ed0) {
    KeyTween& k = kt(r0);
    if (!k.running) return ret(r0);
    const s32 dt = ref<s32>(r1);
    if (k.keyIndex < 0 || u32(k.keyIndex) >= key_count(k)) {
        k.running = 0;
        return ret(r0);
    }
    k.keyElapsed += dt;
    if (k.keyElapsed > key(k, u32(k.keyIndex)).duration) {
        if (u32(k.keyIndex) + 1 < key_count(k)) {
            k.keyElapsed = 0;
            f_00057e04(r0, u32(k.keyIndex + 1), 0, 0, sp);
        } else {
            k.running = 0;
        }
    }
    k.tween.elapsed += dt;
    if (k.tween.elapsed > k.tween.duration && k.tween.curve != 7) k.tween.elapsed = k.tween.duration;
    return ret(r0);
}

// finished (key tween): on the last key and past its duration
GUEST_FN(f_00057e6c) {
    const KeyTween& k = kt(r0);
    const u32 n = key_count(k);
    if (n == 0 || k.keyIndex != s32(n) - 1) return ret(0);
    return ret(k.keyElapsed > key(k, n - 1).duration ? 1 : 0);
}

// current value (tween)
GUEST_FN(f_00057928) {
    const Tween& t = tw(r0);
    if (t.elapsed == t.duration || t.duration == 0) return retf(t.to);
    const float x = float(t.elapsed) / float(t.duration);
    const float u = UNIT - x;
    float h;
    switch (t.curve) {
        case 1:
            h = x * x * (CUBIC_K2 * x + CUBIC_K1);
            break;
        case 2:
            h = x * x;
            break;
        case 3:
            h = x * x * x;
            break;
        case 4:
            h = UNIT - u * u;
            break;
        case 5:
            h = UNIT - u * u * u;
            break;
        case 6:
        case 7:
            h = COSINE_C * cu::c_cosf(float(double(2.0f * x) * COSINE_D), sp) + COSINE_C;
            break;
        default:
            h = x;
            break;
    }
    if (h < 0.0f) h = LOWER_BOUND;
    if (h > UNIT) h = UNIT;
    return call_ind(ref<u32>(t.vtable), r0, fbits(h), 0, 0, sp);
}

// value at progress (tween, t): from + (to - from) x t
GUEST_FN(f_00057908) {
    const Tween& t = tw(r0);
    return retf(t.from + (t.to - t.from) * asf(r1));
}

// retarget (tween, pointer to new end value, duration, curve)
GUEST_FN(f_00057a78) {
    Tween& t = tw(r0);
    const float to = ref<float>(r1);
    if (to == t.to) return ret(r0);
    t.from = current_value(r0, sp);
    t.to = to;
    t.elapsed = 0;
    t.duration = s32(r2);
    t.curve = s32(r3);
    return ret(r0);
}
