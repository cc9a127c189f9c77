// The hit record's default and kind initialisers and its flag switch. Vectors are copied as four
// words each, the fourth included; a kind initialiser leaves body_index, part_axis and the vectors
// it is not given as the default initialiser left them.
#include "game/creatures/ragdoll/hit_record.h"

#include <cstring>

#include "protos.h"

namespace {

HitRecord& rec(u32 addr) { return ref<HitRecord>(addr); }

void copy_vec(float (&dst)[4], u32 src) { std::memcpy(dst, ptr<void>(src), 16); }

// What every kind initialiser writes: kind, source, no weapon or struck object, no part, no
// parameter, no attack identifier.
HitRecord& begin_kind(u32 addr, s32 kind, u32 source) {
    HitRecord& h = rec(addr);
    h.event_type = kind;
    h.source = source;
    h.weapon = 0;
    h.hit_object = 0;
    h.part = -1;
    h.param = 0;
    h.hit_id = -1;
    return h;
}

}  // namespace

// Default initialiser: every field but part_axis.
GUEST_FN(f_0011de28) {
    HitRecord& h = rec(r0);
    h.source = h.weapon = h.hit_object = 0;
    h.part = -1;
    h.body_index = -1;
    for (int i = 0; i < 4; ++i) h.point[i] = h.direction[i] = h.push[i] = hit_defaults::fill;
    h.event_type = HIT_KIND_DEFAULT;
    h.radius = h.push_scale = h.amount = hit_defaults::fill;
    h.param = 0;
    h.flags = 0;
    h.hit_id = -1;
    return ret(r0);
}

// Kind 1 (record, source, amount).
GUEST_FN(f_0011de9c) {
    HitRecord& h = begin_kind(r0, HIT_KIND_PLAIN, r1);
    h.amount = asf(r2);
    h.radius = hit_defaults::plain_radius;
    h.push_scale = hit_defaults::plain_push;
    h.flags = 0;
    return ret(r0);
}

// Kind 1 with a place (record, source, amount, point, direction).
GUEST_FN(f_0011dee8) {
    HitRecord& h = begin_kind(r0, HIT_KIND_PLAIN, r1);
    h.amount = asf(r2);
    copy_vec(h.point, r3);
    copy_vec(h.direction, stack_arg(sp, 0));
    h.radius = hit_defaults::plain_radius;
    h.push_scale = hit_defaults::plain_push;
    h.flags = 0;
    return ret(r0);
}

// Kind 2, an impact (record, source, weapon, hit_id, hit_object, point, push, direction).
GUEST_FN(f_0011e220) {
    HitRecord& h = begin_kind(r0, HIT_KIND_IMPACT, r1);
    h.weapon = r2;
    h.hit_id = s32(r3);
    h.hit_object = stack_arg(sp, 0);
    copy_vec(h.point, stack_arg(sp, 1));
    copy_vec(h.push, stack_arg(sp, 2));
    copy_vec(h.direction, stack_arg(sp, 3));
    h.radius = h.amount = hit_defaults::impact_radius_amount;
    h.push_scale = hit_defaults::impact_push;
    h.flags = 0;
    return ret(r0);
}

// Kind 3, a strike on a given ragdoll part (record, source, hit_object, point, direction,
// push_scale): the one direction is also the push.
GUEST_FN(f_0011e1a0) {
    HitRecord& h = begin_kind(r0, HIT_KIND_PART_STRIKE, r1);
    h.hit_object = r2;
    copy_vec(h.point, r3);
    const u32 dir = stack_arg(sp, 0);
    copy_vec(h.direction, dir);
    copy_vec(h.push, dir);
    h.push_scale = asf(stack_arg(sp, 1));
    h.radius = h.amount = hit_defaults::part_strike_radius_amount;
    h.flags = HIT_FLAGS_PART_STRIKE;
    return ret(r0);
}

// Kind 4, an explosion (record, source, point, radius, push_scale, amount).
GUEST_FN(f_0011e0d0) {
    HitRecord& h = begin_kind(r0, HIT_KIND_EXPLOSION, r1);
    copy_vec(h.point, r2);
    h.radius = asf(r3);
    h.push_scale = asf(stack_arg(sp, 0));
    h.amount = asf(stack_arg(sp, 1));
    h.flags = HIT_FLAGS_EXPLOSION;
    return ret(r0);
}

// Kind 5, the player's area effect (record, source, weapon, point, radius, param).
GUEST_FN(f_0011e134) {
    HitRecord& h = begin_kind(r0, HIT_KIND_AREA_EFFECT, r1);
    h.weapon = r2;
    copy_vec(h.point, r3);
    h.radius = asf(stack_arg(sp, 0));
    h.param = stack_arg(sp, 1);
    h.push_scale = h.amount = hit_defaults::area_effect_push_amount;
    h.flags = HIT_FLAGS_AREA_EFFECT;
    return ret(r0);
}

// Kind 6, the player's attack (record, source, amount, point, push, direction, radius). A zero
// amount (either sign) takes the replacement amount and marks the record.
GUEST_FN(f_0011df60) {
    HitRecord& h = begin_kind(r0, HIT_KIND_PLAYER_ATTACK, r1);
    const float amount = asf(r2);
    copy_vec(h.point, r3);
    copy_vec(h.push, stack_arg(sp, 0));
    copy_vec(h.direction, stack_arg(sp, 1));
    h.radius = asf(stack_arg(sp, 2));
    h.push_scale = hit_defaults::attack_push;
    if (amount == 0.0f) {
        h.amount = hit_defaults::attack_zero_amount;
        h.flags = HIT_FLAGS_ZERO_ATTACK;
    } else {
        h.amount = amount;
        h.flags = 0;
    }
    return ret(r0);
}

// Kind 7 (record, source, amount, point, direction).
GUEST_FN(f_0011e000) {
    HitRecord& h = begin_kind(r0, HIT_KIND_PLAYER, r1);
    h.amount = asf(r2);
    copy_vec(h.point, r3);
    copy_vec(h.direction, stack_arg(sp, 0));
    h.radius = hit_defaults::player_radius;
    h.push_scale = hit_defaults::player_push;
    h.flags = 0;
    return ret(r0);
}

// Kind 8 (record, source, amount, extra flags).
GUEST_FN(f_0011e078) {
    HitRecord& h = begin_kind(r0, HIT_KIND_FLAGGED, r1);
    h.amount = asf(r2);
    h.radius = hit_defaults::flagged_radius;
    h.push_scale = hit_defaults::flagged_push;
    h.flags = r3 | HIT_FLAG_FLAGGED;
    return ret(r0);
}

// Kind 9 (record, source, amount).
GUEST_FN(f_0011e2a8) {
    HitRecord& h = begin_kind(r0, HIT_KIND_PLAYER_SPECIAL, r1);
    h.amount = asf(r2);
    h.radius = hit_defaults::special_radius;
    h.push_scale = hit_defaults::special_push;
    h.flags = HIT_FLAGS_PLAYER_SPECIAL;
    return ret(r0);
}

// (record, bits, set) -> the new flags.
GUEST_FN(f_0011e300) {
    HitRecord& h = rec(r0);
    if (r2 != 0)
        h.flags |= r1;
    else
        h.flags &= ~r1;
    return ret(h.flags);
}
