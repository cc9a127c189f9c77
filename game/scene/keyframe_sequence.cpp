// KeyframeSequence: the keyframes of one animated property (integer key times, a fixed number of
// float or 16-bit components per key), sampled with step, linear or quaternion interpolation
// under constant or looping repeat. Sequences come from model files, so sampling guards what a
// file could get wrong: at most four components, a valid range inside the keys, a loop length
// above zero.
#include "game/scene/scene_types.h"
#include "guest_data.h"

GUEST_TABLE(vt_KeyframeSequence, f_003652e8, f_00365340, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394,
            f_003654e0, f_003682bc, f_003682c0, f_003682b8, f_00369510, f_0036946c, f_003682bc, f_003688cc,
            f_00364c98, f_00364ca0, f_00364cdc, f_00364ce0);

namespace {

constexpr float NEUTRAL_OFFSET = 0.0f;  // segment offset before the first key
constexpr float SEGMENT_END = 1.0f;     // parameter at the end of a segment
constexpr float UNIT = 1.0f;            // the unit parameter of the blends

KeyframeSequence& seq(u32 a) { return ref<KeyframeSequence>(a); }

s32 time_at(const KeyframeSequence& k, s32 i) { return ref<s32>(k.times + 4 * u32(i)); }

// Count-prefixed blocks from the default Allocator.
u32 allocate_block(s32 count, u32 element_size, u32 sp) {
    const u32 raw =
        gallocator_allocate(scene::default_allocator(sp), u32(count) * element_size + 4, 0, 0, sp);
    if (!raw) return 0;
    ref<s32>(raw) = count;
    return raw + 4;
}
void free_block(u32 data, u32 sp) {
    if (data) gallocator_free(scene::default_allocator(sp), data - 4, 0, sp);
}

s32 clamp_components(s32 n) { return n < 0 ? 0 : n > MAX_KEYFRAME_COMPONENTS ? MAX_KEYFRAME_COMPONENTS : n; }

bool range_valid(const KeyframeSequence& k, s32 first, s32 last) {
    return k.times && first >= 0 && last >= 0 && first < k.keyframe_count && last < k.keyframe_count;
}

void refresh_boundary_times(KeyframeSequence& k) {
    if (!range_valid(k, k.valid_first, k.valid_last)) return;
    k.first_time = time_at(k, k.valid_first);
    k.last_time = time_at(k, k.valid_last);
}

void blank(u32 a, u32 sp) {
    f_00368844(a, 0, 0, 0, sp);
    KeyframeSequence& k = seq(a);
    k.base.vtable = gaddr(vt_KeyframeSequence);
    k.keyframe_count = k.component_count = k.interpolation = k.duration = k.repeat_mode = 0;
    k.valid_first = k.valid_last = 0;
    k.times = 0;
    k.current_key = k.next_key = k.first_time = k.last_time = 0;
    k.values16 = 0;
    k.scale_bias = 0;
    k.values = 0;
}

u64 destroy(u32 a, u32 sp) {
    KeyframeSequence& k = seq(a);
    k.base.vtable = gaddr(vt_KeyframeSequence);
    free_block(k.times, sp);
    k.times = 0;
    f_00364f38(a, 0, 0, 0, sp);
    return f_00369238(a, 0, 0, 0, sp);
}

}  // namespace

// constructor (sequence, keyframe count, component count, interpolation)
GUEST_FN(f_00365210) {
    blank(r0, sp);
    KeyframeSequence& k = seq(r0);
    k.interpolation = s32(r3);
    f_00365168(r0, r1, r2, 0, sp);
    k.repeat_mode = REPEAT_CONSTANT;
    k.valid_first = 0;
    k.valid_last = k.keyframe_count - 1;
    refresh_boundary_times(k);
    return ret(r0);
}

// blank constructor
GUEST_FN(f_00364ecc) {
    blank(r0, sp);
    return ret(r0);
}

// create empty: a blank sequence
GUEST_FN(f_003654e0) {
    const u32 a = scene::allocate_object(sizeof(KeyframeSequence), sp);
    if (!a) return ret(0);
    blank(a, sp);
    return ret(a);
}

GUEST_FN(f_003652e8) { return destroy(r0, sp); }
GUEST_FN(f_00365340) {
    destroy(r0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}

GUEST_FN(f_00364c98) { return ret(u32(CLASS_KEYFRAME_SEQUENCE)); }
GUEST_FN(f_00364ca0) {
    const s32 id = s32(r1);
    if (id == CLASS_KEYFRAME_SEQUENCE) return ret(1);
    return ret(id == scene::class_id(r0, sp) ? 1 : 0);
}
GUEST_FN(f_00364cdc) { return ret(r0); }
GUEST_FN(f_00364ce0) { return ret(r0); }

// allocate (sequence, keyframe count, component count): new blocks, not cleared. Negative
// counts count as none, and a key holds at most four components (what sampling can carry).
GUEST_FN(f_00365168) {
    KeyframeSequence& k = seq(r0);
    k.keyframe_count = s32(r1) < 0 ? 0 : s32(r1);
    k.component_count = clamp_components(s32(r2));
    free_block(k.times, sp);
    k.times = k.keyframe_count ? allocate_block(k.keyframe_count, 4, sp) : 0;
    if (!k.times) k.keyframe_count = 0;
    f_00364f38(r0, 0, 0, 0, sp);
    f_003650b0(r0, u32(k.keyframe_count), u32(k.component_count), 0, sp);
    refresh_boundary_times(k);
    return ret(r0);
}

// allocate values (sequence, keyframe count, component count)
GUEST_FN(f_003650b0) {
    KeyframeSequence& k = seq(r0);
    const s32 n = s32(r1) * s32(r2);
    if (n <= 0) return ret(r0);
    if (!k.values16) {
        k.values = allocate_block(n, 4, sp);
    } else {
        k.values = allocate_block(n, 2, sp);
        k.scale_bias = allocate_block(2 * s32(r2), 4, sp);
    }
    return ret(r0);
}

// free values
GUEST_FN(f_00364f38) {
    KeyframeSequence& k = seq(r0);
    free_block(k.values, sp);
    free_block(k.scale_bias, sp);
    k.values = 0;
    k.scale_bias = 0;
    return ret(r0);
}

GUEST_FN(f_00364cd4) {
    seq(r0).interpolation = s32(r1);
    return ret(r0);
}
GUEST_FN(f_00364d48) {
    seq(r0).duration = s32(r1);
    return ret(r0);
}
GUEST_FN(f_00364d58) {
    seq(r0).repeat_mode = s32(r1);
    return ret(r0);
}

// setValidRange (sequence, first, last): a range outside the keys is refused
GUEST_FN(f_00364d68) {
    KeyframeSequence& k = seq(r0);
    if (!range_valid(k, s32(r1), s32(r2))) return ret(0);
    k.valid_first = s32(r1);
    k.valid_last = s32(r2);
    refresh_boundary_times(k);
    return ret(1);
}

// set scale and bias (sequence, scales, biases)
GUEST_FN(f_00364ce4) {
    KeyframeSequence& k = seq(r0);
    if (!k.scale_bias) return ret(r0);
    for (s32 i = 0; i < k.component_count; i++) {
        ref<float>(k.scale_bias + 4 * u32(i)) = ref<float>(r1 + 4 * u32(i));
        ref<float>(k.scale_bias + 4 * u32(k.component_count + i)) = ref<float>(r2 + 4 * u32(i));
    }
    return ret(r0);
}

// setKeyframe (sequence, index, time, floats)
GUEST_FN(f_00364fc4) {
    KeyframeSequence& k = seq(r0);
    const s32 index = s32(r1);
    if (index < 0 || index >= k.keyframe_count || !k.values || k.values16) return ret(r0);
    ref<s32>(k.times + 4 * u32(index)) = s32(r2);
    for (s32 i = 0; i < k.component_count; i++)
        ref<float>(k.values + 4 * u32(index * k.component_count + i)) = ref<float>(r3 + 4 * u32(i));
    return ret(r0);
}

// setKeyframe (sequence, index, time, CountedFloatArray)
GUEST_FN(f_0036535c) {
    const u32 block = ref<CountedArray>(r3).block;
    if (!block || ref<CountedArray>(r3).count < seq(r0).component_count) return ret(r0);
    return f_00364fc4(r0, r1, r2, ref<ArrayBlock>(block).data, sp);
}

// setKeyframe, 16-bit (sequence, index, time, CountedShortArray)
GUEST_FN(f_003653b0) {
    KeyframeSequence& k = seq(r0);
    const s32 index = s32(r1);
    const u32 block = ref<CountedArray>(r3).block;
    if (index < 0 || index >= k.keyframe_count || !k.values || !k.values16 || !block) return ret(r0);
    if (ref<CountedArray>(r3).count < k.component_count) return ret(r0);
    ref<s32>(k.times + 4 * u32(index)) = s32(r2);
    const u32 src = ref<ArrayBlock>(block).data;
    for (s32 i = 0; i < k.component_count; i++)
        ref<u16>(k.values + 2 * u32(index * k.component_count + i)) = ref<u16>(src + 2 * u32(i));
    return ret(r0);
}

// read key values (sequence, row, output floats)
GUEST_FN(f_00364e20) {
    const KeyframeSequence& k = seq(r0);
    float* out = ptr<float>(r2);
    const s32 row = s32(r1);
    for (s32 i = 0; i < k.component_count; i++) {
        const u32 at = u32(row * k.component_count + i);
        if (!k.values16) {
            out[i] = ref<float>(k.values + 4 * at);
        } else {
            const float scale = ref<float>(k.scale_bias + 4 * u32(i));
            const float bias = ref<float>(k.scale_bias + 4 * u32(k.component_count + i));
            out[i] = scale * float(ref<u16>(k.values + 2 * at)) + bias;
        }
    }
    return ret(r0);
}

// key search (T, low, high, times): the largest index in [low, high] whose time is at most T
GUEST_FN(f_00364da0) {
    const s32 t = s32(r0);
    s32 low = s32(r1), high = s32(r2);
    const u32 times = r3;
    while (high - low > 5) {
        const s32 mid = (low + high) >> 1;
        if (ref<s32>(times + 4 * u32(mid)) <= t)
            low = mid;
        else
            high = mid;
    }
    s32 k = high;
    while (k != low && ref<s32>(times + 4 * u32(k)) > t) k--;
    return ret(u32(k));
}

// segment parameter (sequence, current key, time as float, repeat mode): s in [0, 1]
GUEST_FN(f_00365404) {
    const KeyframeSequence& k = seq(r0);
    const s32 c = s32(r1);
    const float time = asf(r2);
    const bool loop = s32(r3) == REPEAT_LOOP;
    float d = time - float(time_at(k, c));
    if (d < 0.0f) d = loop ? d + float(k.duration) : NEUTRAL_OFFSET;
    float length;
    if (c + 1 == k.keyframe_count) {
        if (k.valid_first == k.valid_last)
            length = loop ? float(k.duration) : NEUTRAL_OFFSET;
        else
            length = loop ? float(k.duration + time_at(k, k.valid_first) - time_at(k, c)) : NEUTRAL_OFFSET;
    } else {
        length = float(time_at(k, c + 1) - time_at(k, c));
    }
    return retf(length > d ? d / length : SEGMENT_END);
}

// quaternion blend (s, V0, V1, output): towards the nearer sign of V1; not normalised
GUEST_FN(f_0036500c) {
    const float s = asf(r0);
    const float* v0 = ptr<float>(r1);
    const float* v1 = ptr<float>(r2);
    float* out = ptr<float>(r3);
    const float dot = v0[0] * v1[0] + v0[1] * v1[1] + v0[2] * v1[2] + v0[3] * v1[3];
    const float w = dot < 0.0f ? -s : s;
    for (int i = 0; i < 4; i++) out[i] = v1[i] * w + v0[i] * (UNIT - s);
    return ret(r3);
}

// sample (sequence, time as float, -, output floats)
GUEST_FN(f_0036557c) {
    KeyframeSequence& k = seq(r0);
    float time = asf(r1);
    const u32 out = r3;
    const s32 first = k.valid_first, last = k.valid_last;
    // Nothing to sample from: no keys, no values, or a valid range outside the keys.
    if (!k.values || !range_valid(k, first, last)) return ret(r0);
    if (k.values16 && !k.scale_bias) return ret(r0);
    s32 t = arm_f2iz(time);
    if (k.repeat_mode == REPEAT_CONSTANT) {
        if (t < time_at(k, first)) return f_00364e20(r0, u32(first), out, 0, sp);
        if (t >= time_at(k, last)) return f_00364e20(r0, u32(last), out, 0, sp);
    }
    // A loop of length 0 (or below) is not wrapped.
    if (k.repeat_mode == REPEAT_LOOP && k.duration > 0 && t >= k.duration) {
        const s32 loops = t / k.duration;
        time = time - float(k.duration * loops);
        t = arm_f2iz(time);
    }
    k.first_time = time_at(k, first);
    k.last_time = time_at(k, last);
    if (first <= last) {
        if (k.first_time <= t && t < k.last_time) {
            const s32 key = s32(lo32(f_00364da0(u32(t), u32(first), u32(last), k.times, sp)));
            if (key == last) {
                k.current_key = last;
                k.next_key = k.repeat_mode == REPEAT_LOOP ? first : last;
            } else {
                k.current_key = key;
                k.next_key = key + 1;
            }
        } else {
            k.current_key = last;
            k.next_key = first;
        }
    }
    // Cached keys from an earlier call stay in use for an inverted range; they must still be keys.
    if (!range_valid(k, k.current_key, k.next_key)) return ret(r0);
    float v0[MAX_KEYFRAME_COMPONENTS];
    float v1[MAX_KEYFRAME_COMPONENTS];
    const s32 n = k.component_count;
    f_00364e20(r0, u32(k.current_key), gaddr(v0), 0, sp);
    float* o = ptr<float>(out);
    if (k.interpolation == INTERPOLATION_STEP) {
        for (s32 i = 0; i < n; i++) o[i] = v0[i];
        return ret(r0);
    }
    f_00364e20(r0, u32(k.next_key), gaddr(v1), 0, sp);
    const float s = asf(lo32(f_00365404(r0, u32(k.current_key), fbits(time), u32(k.repeat_mode), sp)));
    if (k.interpolation == INTERPOLATION_LINEAR) {
        for (s32 i = 0; i < n; i++) o[i] = v1[i] * s + v0[i] * (UNIT - s);
    } else if (k.interpolation == INTERPOLATION_SLERP && n == 4) {
        f_0036500c(fbits(s), gaddr(v0), gaddr(v1), out, sp);
    }
    return ret(r0);
}

// sample one value (sequence, time): for one-component sequences
GUEST_FN(f_003658cc) {
    float v[MAX_KEYFRAME_COMPONENTS] = {};
    if (seq(r0).component_count > 1) return retf(0.0f);
    f_0036557c(r0, r1, 0, gaddr(v), sp);
    return retf(v[0]);
}

// sample into a CountedFloatArray (sequence, time, array)
GUEST_FN(f_003658e8) {
    const u32 block = ref<CountedArray>(r2).block;
    if (!block || ref<CountedArray>(r2).count < seq(r0).component_count) return ret(r0);
    return f_0036557c(r0, r1, 0, ref<ArrayBlock>(block).data, sp);
}
