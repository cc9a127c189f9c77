// The creature of type 33: a small creature spawned in groups, with a sphere body that sticks to
// surfaces, an appearance at a random spot with one of three numbered clips, and a burst at the
// first ordinary hit that tells its group and leaves an effect entity behind.
#include <cmath>
#include <cstdio>

#include "game/core/limits_record.h"
#include "game/creatures/ragdoll/hit_record.h"
#include "game/creatures/types_b/types_b_support.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/physics_records.h"
#include "guest_data.h"
#include "protos.h"

using ctb::C;
using ctb::cross;
using ctb::dot;
using ctb::E;

GUEST_TABLE(vt_CreatureType33, f_0017303c, f_00173100, f_00137b98, f_00172cc0, f_00137b98, f_0016e488,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00172d20, f_00137bd0,
            f_0016c6d0, f_0016c6d0, f_00137b98, f_0016c6d0, f_0016c6d0, f_0016c6d0, f_00172d04, f_00172d5c,
            f_00137b98, f_00137b98, f_00173330, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_0016c6d0, f_00137bcc, f_0017dfdc, f_00172f74, f_00137bcc, f_00137bcc, f_00172d44, f_00172d4c,
            f_00137bcc, f_0016d158, f_0016d100, f_0016d0a8, f_0016cfb8, f_00137b98, f_0017b808, f_00173724,
            f_0016cff0, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_0016c9b8, f_0016c6d0,
            f_00137b98, f_00137b98, f_0016da18, f_00173ce8, f_00137bcc, f_0016d46c, f_0016e488, f_00137b98,
            f_00137b98, f_0016c8e8, f_00137b98, f_00137b98, f_00172e44, f_00137b98, f_00137b98, f_00137bd0,
            f_0016d068, f_00172f3c, f_0016c6d0, f_0016c6d0, f_00137bcc, f_00137b98, f_00173d64, f_00173d64,
            f_00137bcc, f_0017f9a8, f_0016c6d0, f_0016c6d0, f_00173d2c, f_0016c6d0, f_0016c6d0, f_0016c6d0,
            f_00172d6c, f_00172d74, f_00137b98, f_00172d7c, f_00137b98, f_0016c6d0, f_0016c6d0, f_00137b98,
            f_00172d54, f_00137b98, f_00172cfc, f_00137b98, f_00137b98, f_00137b98, f_00173144, f_001731e8,
            f_0017328c, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00172d84, f_00172d94,
            f_00172da4, f_00172db4, f_00172dc4, f_00172dd4, f_00172de4, f_00172df4, f_00172d64, f_00137b98,
            f_0016c6d0, f_0016c6d0, f_00137b98, f_0016c6d0, f_00137b98, f_00172d3c, f_0016c6d0);
static_assert(sizeof(vt_CreatureType33) / 4 == Type33Slot::Count);
GUEST_TABLE(vt_CreatureType33MotionState, f_00173034, f_001730f8, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_CreatureType33PointEvents, f_00137bcc);
GUEST_TABLE(vt_CreatureType33IntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

// The static six-word record of this unit.
s32 g_type33_extent[6];

namespace {

CreatureType33& T(u32 self) { return ref<CreatureType33>(self); }

// Tuning words (the radius is chosen for this class).
constexpr u32 kWordRadius = 454, kWordSense = 825;

// Game data of the class.
constexpr char16_t kModel[] = u"t33_model";
constexpr char16_t kMotionNode[] = u"t33_root";
constexpr char16_t kVoice01[] = u"t33_voice01", kVoice02[] = u"t33_voice02", kVoice04[] = u"t33_voice04",
                   kVoice08[] = u"t33_voice08", kVoice10[] = u"t33_voice10", kVoice20[] = u"t33_voice20",
                   kVoice40[] = u"t33_voice40", kVoice80[] = u"t33_voice80";
constexpr char16_t kIdleClip[] = u"t33_idle", kMoveClip[] = u"t33_crawl", kRunClip[] = u"t33_scurry";
constexpr char16_t kAppearFormat[] = u"t33_appear%d";
constexpr float kMass = 10.0f;
constexpr float kFriction = 0.8f;       // K1
constexpr float kCcdFactor = 0.5f;      // K2
constexpr float kOriginW = 1.0f;        // K3, K4 and K5
constexpr float kAxisThreshold = 0.9f;  // G
constexpr float kUnit = 1.0f;           // c
constexpr float kHalf = 0.5f;
constexpr float kEpsilon = 1e-6f;
constexpr u32 kBurstType = 77;
constexpr bool kBehaviourHook = true;

u32 voice(const char16_t* name) { return gaddr(name); }

void install(u32 self) {
    Entity& e = E(self);
    e.vtable = gaddr(vt_CreatureType33);
    e.motionStateVtable = gaddr(vt_CreatureType33MotionState);
    e.pointEventVtable = gaddr(vt_CreatureType33PointEvents);
    e.intervalEventVtable = gaddr(vt_CreatureType33IntervalEvents);
}

float radius(u32 sp) { return ctb::tuning_float(kWordRadius, sp); }

GuestVector position(u32 self, u32 sp) {
    return ref<GuestVector>(lo32(vcall(self, EntitySlot::GetPosition, 0, 0, 0, sp)));
}

void set_origin(u32 self, float x, float y, float z, float w) {
    if (const u32 body = E(self).body.ptr.obj) {
        GuestVector o{{x, y, z, w}};
        body_set_origin(body, gaddr(&o));
    }
}

using ctb::V3;
bool normalise(V3& a) { return ctb::normalise(a, kUnit, kEpsilon); }

// Counts this member out of its group once.
void leave_group(u32 self, u32 sp) {
    const u32 group = T(self).group;
    if (!group) return;
    T(self).group = 0;
    f_00173a24(group, self, 0, 0, sp);
}

}  // namespace

GUEST_FN(f_00172e14) {
    write_default_limits(g_type33_extent);
    return ret(r0);
}
GUEST_INIT(f_00172e14);

// ---- construction and destruction ----

GUEST_FN(f_00173078) {
    f_0016ccd4(r0, r1, r2, r3, sp);
    T(r0).group = 0;
    install(r0);
    return ret(r0);
}
// A member still in its group when it goes is counted out here, so the group's record is
// freed with its last member however they leave.
GUEST_FN(f_0017303c) {
    install(r0);
    leave_group(r0, sp);
    return f_0016cec8(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00173100) {
    f_0017303c(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00173034) { return f_0017303c(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001730f8) { return f_00173100(r0 - 4, 0, 0, 0, sp); }

// ---- fixed answers ----

GUEST_FN(f_00172cc0) {
    return ret(r1 == CREATURE33_CLASS_ID || r1 == CREATURE_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0);
}
GUEST_FN(f_00172d84) { return ret(voice(kVoice01)); }
GUEST_FN(f_00172d94) { return ret(voice(kVoice02)); }
GUEST_FN(f_00172da4) { return ret(voice(kVoice04)); }
GUEST_FN(f_00172db4) { return ret(voice(kVoice08)); }
GUEST_FN(f_00172dc4) { return ret(voice(kVoice10)); }
GUEST_FN(f_00172dd4) { return ret(voice(kVoice20)); }
GUEST_FN(f_00172de4) { return ret(voice(kVoice40)); }
GUEST_FN(f_00172df4) { return ret(voice(kVoice80)); }
GUEST_FN(f_00172cfc) { return ret(1); }
GUEST_FN(f_00172d04) { return ret(lo32(vcall(r0, EntitySlot::IsAlive, r1, r2, 0, sp)) & 0xFF); }
GUEST_FN(f_00172d20) { return ret(lo32(vcall(r0, EntitySlot::IsAlive, r1, r2, 0, sp)) & 0xFF); }
GUEST_FN(f_00172d3c) { return retf(kHalf); }
GUEST_FN(f_00172d44) { return ret(u32(-1)); }
GUEST_FN(f_00172d4c) { return ret(u32(-1)); }
GUEST_FN(f_00172d54) { return ret(u32(-1)); }
GUEST_FN(f_00172d5c) { return ret(0); }
GUEST_FN(f_00172d6c) { return ret(0); }
GUEST_FN(f_00172d74) { return ret(0); }
GUEST_FN(f_00172d7c) { return ret(0); }
GUEST_FN(f_00172d64) { return ret(1); }
GUEST_FN(f_00173d2c) { return ret(r0, r1); }
GUEST_FN(f_00172e44) {
    vcall(r0, CreatureSlot::SetSense, ctb::tuning_word(kWordSense, sp), 0, 0, sp);
    return ret(r0);
}

// ---- names (result string in r0) ----

GUEST_FN(f_00173144) {
    ctb::new_name(r0, kIdleClip, sp);
    return ret(r0);
}
GUEST_FN(f_001731e8) {
    ctb::new_name(r0, kMoveClip, sp);
    return ret(r0);
}
GUEST_FN(f_0017328c) {
    ctb::new_name(r0, kRunClip, sp);
    return ret(r0);
}

// ---- set-up and frame ----

GUEST_FN(f_00173330) {
    const u32 self = r0;
    f_0017f5f8(self, r1, r2, r3, sp);
    ctb::load_model(self, kModel, kMotionNode, sp);
    f_0017d0d4(self, 1, 0, 0, sp);
    const float rad = radius(sp);
    SharedPtr shape{};
    f_001a6a10(gaddr(&shape), fbits(rad), 0, 0, sp);
    f_00178598(self, gaddr(&shape), 0, 0, sp);
    Entity& e = E(self);
    if (const u32 body = e.body.ptr.obj) {
        GuestVector zero{{0.0f, 0.0f, 0.0f, 0.0f}};
        body_set_mass_props(body, kMass, gaddr(&zero));
        body_set_friction(body, kFriction);
        body_set_damping(body, 0.0f, 0.0f);
        body_set_angular_factor(body, gaddr(&zero));
        body_set_ccd(body, rad * kCcdFactor, rad);
    }
    f_0011339c(gaddr(&shape), 0, 0, 0, sp);
    e.collisionGroup = TYPE33_GROUP;
    e.collisionMask = TYPE33_MASK;
    ctb::reset_and_push(self, f_0015f958, sp);
    return ret(self);
}

GUEST_FN(f_00172f74) {
    const u32 self = r0;
    f_0016e8b8(self, r1, 0, 0, sp);
    if (E(self).flags & EF_REMOVED) return ret(self);
    f_0016c7d0(self, r1, 0, 0, sp);
    if (kBehaviourHook) f_0016c9a8(self, 0, 0, 0, sp);
    return ret(self);
}

// Back to the root state (called by the player code).
GUEST_FN(f_00172fc4) {
    const u32 self = r0;
    f_0016c940(self, 0, 0, 0, sp);
    // The class builds no root state of its own (its table answers none): the machine stays
    // empty.
    const u32 root = lo32(vcall(self, CreatureSlot::MakeRootState, 0, 0, 0, sp));
    if (!root) {
        std::fprintf(stderr, "[CREATURE] no_root_state type=%u\n", E(self).typeId);
        return ret(self);
    }
    ctb::push_state(self, root, sp);
    return ret(self);
}

// The area effect ends; a creature the player holds is then let go by the player's follow-up.
GUEST_FN(f_00172f3c) {
    const u32 self = r0;
    f_0016d028(self, r1, r2, r3, sp);
    if (const u32 player = lo32(f_00177ff8(self, 0, 0, 0, sp)))
        if (lo32(f_0018749c(player, self, 0, 0, sp)) & 0xFF)
            vcall(self, Type33Slot::FollowUpRelease, 0, 0, 0, sp);
    return ret(self);
}

// Appearance (source, code): at a random spot beside the position, one of three numbered clips.
GUEST_FN(f_00173724) {
    const u32 self = r0;
    f_0016d398(self, r1, r2, 0, sp);
    GuestVector d{};
    f_002313c8(gaddr(&d), 0, 0, 0, sp);
    const GuestVector p = position(self, sp);
    set_origin(self, p.v[0] + d.v[0], p.v[1] + radius(sp), p.v[2] + d.v[2], kOriginW);
    const u32 n = lo32(f_00230b70(1, 4, 0, 0, sp));
    WString name{};
    cu::wstr_empty(name, sp);
    f_0009e314(gaddr(&name), gaddr(kAppearFormat), n, 0, sp);
    f_0017c358(self, lo32(f_00177ff8(self, 0, 0, 0, sp)), 0, 0, sp);
    f_0016c940(self, 0, 0, 0, sp);
    const u32 follow = ctb::make_state(self, f_0015dc58, 0, 0, 0, sp);
    const u32 seq = ctb::alloc_state(sp);
    if (seq) {
        f_0014eba8(seq, C(self).behaviour, gaddr(&name), 0, sp);
        f_0014e978(seq, follow, 0, 0, sp);
        ctb::push_state(self, seq, sp);
    }
    cu::wstr_free(name, sp);
    return ret(self);
}

// ---- surfaces ----

// SnapToSurface: onto the surface along the node's second axis, within twice the radius.
GUEST_FN(f_00172e68) {
    const u32 self = r0;
    const GuestVector p = position(self, sp);
    GuestVector u{};
    f_0017ea40(gaddr(&u), self, 0, 0, sp);
    GuestVector hit{};
    const float rad = radius(sp);
    const bool found = lo32(f_0021d3a8(E(self).world, gaddr(&p), gaddr(&u), gaddr(&hit),
                                       StackArgs(sp, {fbits(2.0f * rad)}).sp)) &
                       0xFF;
    if (!found) return ret(0);
    f_0017ea40(gaddr(&u), self, 0, 0, sp);
    set_origin(self, hit.v[0] + u.v[0] * rad, hit.v[1] + u.v[1] * rad, hit.v[2] + u.v[2] * rad, kOriginW);
    return ret(1);
}

// AlignToSurface: the body's up axis onto the nearby surface's normal. A normal along the
// reference axis gives no basis: the body keeps its transform and the answer is false.
GUEST_FN(f_00173564) {
    const u32 self = r0;
    const GuestVector p = position(self, sp);
    GuestVector hit{}, normal{};
    const float rad = radius(sp);
    const bool found = lo32(f_0021d090(E(self).world, gaddr(&p), gaddr(&hit), gaddr(&normal),
                                       StackArgs(sp, {fbits(2.0f * rad)}).sp)) &
                       0xFF;
    if (!found) return ret(0);
    const V3 n{normal.v[0], normal.v[1], normal.v[2]};
    GuestVector third{};
    f_0017e868(gaddr(&third), self, 0, 0, sp);
    V3 v{third.v[0], third.v[1], third.v[2]};
    if (std::fabs(dot(n, v)) > kAxisThreshold) v = {n.y, n.x, n.z};
    V3 a = cross(n, v);
    if (!normalise(a)) return ret(0);
    V3 b = cross(a, n);
    if (!normalise(b)) return ret(0);
    const u32 body = E(self).body.ptr.obj;
    if (!body) return ret(0);
    GuestTransform t{};
    float* m = reinterpret_cast<float*>(&t);
    const V3 rows[3] = {a, n, b};
    for (int r = 0; r < 3; r++) {
        m[4 * r] = rows[r].x;
        m[4 * r + 1] = rows[r].y;
        m[4 * r + 2] = rows[r].z;
        m[4 * r + 3] = kOriginW;
    }
    m[12] = hit.v[0] + n.x * rad;
    m[13] = hit.v[1] + n.y * rad;
    m[14] = hit.v[2] + n.z * rad;
    m[15] = kOriginW;
    body_set_transform(body, gaddr(&t));
    return ret(1);
}

// ---- burst and hits ----

// Burst: once (a removed creature bursts no more); the group counts it out, an effect entity
// is left at its position, and the creature is removed.
GUEST_FN(f_00173c64) {
    const u32 self = r0;
    if (E(self).flags & EF_REMOVED) return ret(self);
    leave_group(self, sp);
    GuestVector at = position(self, sp), axis{};
    f_0017ea40(gaddr(&axis), self, 0, 0, sp);
    SharedPtr effect{};
    f_002262cc(gaddr(&effect), E(self).world, kBurstType, gaddr(&at), StackArgs(sp, {gaddr(&axis)}).sp);
    shared_release(effect, sp);
    vcall(self, EntitySlot::Remove, 0, 0, 0, sp);
    return ret(self);
}

// Hit handling (hit record).
GUEST_FN(f_00173ce8) {
    const u32 self = r0;
    const HitRecord& h = ref<HitRecord>(r1);
    if (h.event_type == HIT_KIND_AREA_EFFECT) {
        vcall(self, CreatureEntitySlot::ApplyAreaEffect, h.param, 0, 0, sp);
        return ret(0);
    }
    if (h.event_type == HIT_KIND_PLAYER) return ret(0);
    if (!(E(self).flags & EF_REMOVED)) f_00173c64(self, 0, 0, 0, sp);
    return ret(0);
}
