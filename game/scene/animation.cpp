// AnimationController (maps world time to sequence time with a speed, carries a blending weight)
// and AnimationTrack (binds a keyframe sequence and a controller to a property of its target and
// hands out the weighted sample).
#include "game/scene/scene_types.h"
#include "guest_data.h"

GUEST_TABLE(vt_AnimationController, f_003601c0, f_0036023c, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394,
            f_0036026c, f_003682bc, f_003682c0, f_003682b8, f_00369510, f_0036946c, f_003682bc, f_003688cc,
            f_00360100, f_00360108, f_0036013c, f_00360140);

GUEST_TABLE(vt_AnimationTrack, f_00360504, f_00360738, f_0036f5d8, f_0036f5f4, f_0036f384, f_0036f394,
            f_003604c0, f_003682bc, f_003682c0, f_003682b8, f_00360654, f_003606a4, f_003682bc, f_003603ac,
            f_003602f0, f_003602f8, f_003682c4, f_003682cc);

namespace {

constexpr float NEUTRAL_WEIGHT = 1.0f;  // also the neutral speed
constexpr float NEUTRAL_REFERENCE = 0.0f;

AnimationController& ctl(u32 a) { return ref<AnimationController>(a); }
AnimationTrack& trk(u32 a) { return ref<AnimationTrack>(a); }

u64 destroy_controller(u32 a, u32 sp) {
    ctl(a).base.vtable = gaddr(vt_AnimationController);
    return f_00369238(a, 0, 0, 0, sp);
}

u64 destroy_track(u32 a, u32 sp) {
    AnimationTrack& t = trk(a);
    t.base.vtable = gaddr(vt_AnimationTrack);
    scene::release(t.sequence, sp);
    t.sequence = 0;
    scene::release(t.controller, sp);
    t.controller = 0;
    f_00057240(gaddr(&t.no_values), 0, 0, 0, sp);
    f_0036f3c0(gaddr(&t.no_values), 0, 0, 0, sp);
    f_00057240(gaddr(&t.values), 0, 0, 0, sp);
    f_0036f3c0(gaddr(&t.values), 0, 0, 0, sp);
    return f_00369238(a, 0, 0, 0, sp);
}

// Finds in one referenced object by the query's key.
void find_in(u32 object, FindQuery& q, u32 sp) {
    if (q.result || !object) return;
    q.result = q.id == -1 ? lo32(f_00369398(object, q.name.begin, q.name.end, 0, sp))
                          : lo32(f_003692e4(object, u32(q.id), 0, 0, sp));
}

}  // namespace

// ---- AnimationController ----

GUEST_FN(f_003601e8) {
    f_00368844(r0, 0, 0, 0, sp);
    AnimationController& c = ctl(r0);
    c.base.vtable = gaddr(vt_AnimationController);
    c.active_start = c.active_end = 0;
    c.weight = NEUTRAL_WEIGHT;
    c.speed = NEUTRAL_WEIGHT;
    c.reference_sequence_time = NEUTRAL_REFERENCE;
    c.reference_world_time = 0;
    return ret(r0);
}

GUEST_FN(f_0036026c) {
    const u32 a = scene::allocate_object(sizeof(AnimationController), sp);
    if (!a) return ret(0);
    return f_003601e8(a, 0, 0, 0, sp);
}

GUEST_FN(f_003601c0) { return destroy_controller(r0, sp); }
GUEST_FN(f_0036023c) {
    destroy_controller(r0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}

GUEST_FN(f_00360100) { return ret(u32(CLASS_ANIMATION_CONTROLLER)); }
GUEST_FN(f_00360108) {
    if (s32(r1) == CLASS_ANIMATION_CONTROLLER) return ret(1);
    return ret(s32(r1) == scene::class_id(r0, sp) ? 1 : 0);
}
GUEST_FN(f_0036013c) { return ret(r0); }
GUEST_FN(f_00360140) { return ret(r0); }

// setActiveInterval (controller, start, end)
GUEST_FN(f_00360168) {
    ctl(r0).active_start = s32(r1);
    ctl(r0).active_end = s32(r2);
    return ret(r0);
}

// setPosition (controller, sequence time, world time)
GUEST_FN(f_00360174) {
    ctl(r0).reference_sequence_time = asf(r1);
    ctl(r0).reference_world_time = s32(r2);
    return ret(r0);
}

// getPosition (controller, world time): the sequence time
GUEST_FN(f_00360144) {
    const AnimationController& c = ctl(r0);
    const s32 elapsed = s32(r1) - c.reference_world_time;
    return retf(float(elapsed) * c.speed + c.reference_sequence_time);
}

// setSpeed (controller, speed, world time): the position stays continuous
GUEST_FN(f_00360180) {
    AnimationController& c = ctl(r0);
    c.reference_sequence_time = asf(lo32(f_00360144(r0, r2, 0, 0, sp)));
    c.speed = asf(r1);
    c.reference_world_time = s32(r2);
    return ret(r0);
}

// weight is zero: bits 29 and 30 of the weight's pattern both clear
GUEST_FN(f_003601ac) { return ret((fbits(ctl(r0).weight) & 0x60000000u) == 0 ? 1 : 0); }

// ---- AnimationTrack ----

GUEST_FN(f_00360450) {
    f_00368844(r0, 0, 0, 0, sp);
    AnimationTrack& t = trk(r0);
    t.base.vtable = gaddr(vt_AnimationTrack);
    t.sequence = t.controller = 0;
    t.property = 0;
    f_00057128(gaddr(&t.values), 0, 0, 0, sp);
    f_00057128(gaddr(&t.no_values), 0, 0, 0, sp);
    return ret(r0);
}

GUEST_FN(f_003604c0) {
    const u32 a = scene::allocate_object(sizeof(AnimationTrack), sp);
    if (!a) return ret(0);
    return f_00360450(a, 0, 0, 0, sp);
}

GUEST_FN(f_00360504) { return destroy_track(r0, sp); }
GUEST_FN(f_00360738) {
    destroy_track(r0, sp);
    scene::global_delete(r0, sp);
    return ret(r0);
}

GUEST_FN(f_003602f0) { return ret(u32(CLASS_ANIMATION_TRACK)); }
GUEST_FN(f_003602f8) {
    if (s32(r1) == CLASS_ANIMATION_TRACK) return ret(1);
    return ret(s32(r1) == scene::class_id(r0, sp) ? 1 : 0);
}

// set keyframe sequence (track, sequence): a fresh values array of its component count
GUEST_FN(f_00360598) {
    AnimationTrack& t = trk(r0);
    scene::counted_store(t.sequence, r1, sp);
    if (!r1) return ret(r0);
    CountedArray fresh;
    f_00057128(gaddr(&fresh), u32(ref<KeyframeSequence>(r1).component_count), 0, 0, sp);
    vcall(gaddr(&t.values), SLOT_ARRAY_CLEAR, 0, 0, 0, sp);
    t.values.count = fresh.count;
    t.values.block = fresh.block;
    scene::add_ref(fresh.block, sp);
    f_00057240(gaddr(&fresh), 0, 0, 0, sp);
    f_0036f3c0(gaddr(&fresh), 0, 0, 0, sp);
    return ret(r0);
}

// set controller (track, controller or null)
GUEST_FN(f_00360420) {
    scene::counted_store(trk(r0).controller, r1, sp);
    return ret(r0);
}

// set target property (track, property)
GUEST_FN(f_0036032c) {
    trk(r0).property = s32(r1);
    return ret(r0);
}

// evaluate (track, world time): the weighted sample, or the empty array without a controller
GUEST_FN(f_00360334) {
    AnimationTrack& t = trk(r0);
    if (!t.controller) return ret(gaddr(&t.no_values));
    const u32 position = lo32(f_00360144(t.controller, r1, 0, 0, sp));
    if (t.sequence) f_003658e8(t.sequence, position, gaddr(&t.values), 0, sp);
    const float weight = ctl(t.controller).weight;
    if (t.values.block) {
        float* v = ptr<float>(ref<ArrayBlock>(t.values.block).data);
        for (s32 i = 0; i < t.values.count; i++) v[i] *= weight;
    }
    return ret(gaddr(&t.values));
}

// find in references (track, query): tracks, then the sequence, then the controller
GUEST_FN(f_003606a4) {
    f_0036946c(r0, r1, 0, 0, sp);
    auto& q = ref<FindQuery>(r1);
    find_in(trk(r0).sequence, q, sp);
    find_in(trk(r0).controller, q, sp);
    return ret(r0);
}

// get references (track, reference array): tracks, then sequence and controller when present
GUEST_FN(f_003603ac) {
    u32 index = lo32(f_003688cc(r0, r1, 0, 0, sp));
    const auto& a = ref<ReferenceArray>(r1);
    const u32 elements = a.storage ? ref<u32>(a.storage + 8) : 0;
    for (u32 object : {trk(r0).sequence, trk(r0).controller}) {
        if (!object) continue;
        if (elements && index < u32(a.length)) ref<u32>(elements + 4 * index) = object;
        index++;
    }
    return ret(index);
}

// copy into (source, copy, context)
GUEST_FN(f_00360654) {
    f_00369510(r0, r1, r2, 0, sp);
    const AnimationTrack& s = trk(r0);
    AnimationTrack& d = trk(r1);
    d.property = s.property;
    scene::counted_store(d.controller, s.controller, sp);
    if (s.sequence) f_00360598(r1, s.sequence, 0, 0, sp);
    return ret(r0);
}
