// The guarded creature (types 25 and 26): five parts, a guard that falls at the first hit of
// another weapon kind or an area hit, a frontal damage factor, and two pairs of facing limb
// bodies whose inner edges take hits while their outer sides deflect them with a spark.
#include <cmath>

#include "game/behaviour/behaviour_layout.h"
#include "game/behaviour/navigation_layout.h"
#include "game/camera/animation_layout.h"
#include "game/camera/utility_support.h"
#include "game/creatures/creature_names.h"
#include "game/creatures/ragdoll/hit_record.h"
#include "game/creatures/types_b/types_b_support.h"
#include "game/gamedata/profile_layout.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/physics_records.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

using ctb::C;
using ctb::cross;
using ctb::dot;
using ctb::E;
using ctb::length;

namespace {
// The navigation mask: the creature walks, so its paths keep to the floor links of the level's
// graph (without its own answer the class would answer no links at all and could never take a
// path round an obstacle to its target). The look-ahead of its path following: with none it
// would steer at its own place on the path and stand still. Host operations: the constructor
// puts them in the table's slots.
constexpr float kPathLookAhead = 0.5f;
u64 navigation_mask(u32, u32, u32, u32, u32) { return ret(u32(NAV_KIND_2)); }
// StopMotion: the states call it when they take the body's motion over or give it back (an
// attack, a reaction, a facing pause, the end of a turn). The creature's body moves only by the
// velocity its moving states give it, so stopping is clearing that velocity: without it a chase's
// last velocity would carry the creature on through its attack, shoving the player along and
// out past the level's walls.
u64 stop_motion(u32 self, u32, u32, u32, u32 sp) {
    GuestVector still{{0, 0, 0, 0}};
    vcall(self, EntitySlot::SetLinearVelocity, gaddr(&still), 0, 0, sp);
    return ret(self);
}
u64 path_look_ahead(u32, u32, u32, u32, u32) { return ret(fbits(kPathLookAhead)); }
// The sound its attack plays at the target when a blow lands.
constexpr char16_t kHitSound[] = u"t25_hit";
u64 hit_sound_name(u32, u32, u32, u32, u32) { return ret(gaddr(kHitSound)); }
// Die: the killing hit ends the creature's behaviour. Nothing else stops a dead creature's
// states (its update runs them whatever its health), so without this a killed creature would go
// on chasing and striking. Its states go (the attack's engagement slot with them), it is out of
// play (it absorbs further hits and cannot be engaged), and its model plays its death, once: it
// falls where it stood and lies there, for the player to see that it is down.
u64 die(u32 self, u32, u32, u32, u32 sp) {
    f_0016c940(self, 0, 0, 0, sp);
    stop_motion(self, 0, 0, 0, sp);
    ref<Creature>(self).inactive = 1;
    const u32 holder = ref<Entity>(self).model.ptr.obj;
    if (const u32 player = holder ? ref<ModelHolder>(holder).player.ptr.obj : 0) {
        cu::LocalText clip(creature_names::kGuardedDeathClip, sp);
        f_00054594(player, clip.addr(), 0, 0, sp);
    }
    return ret(self);
}
}  // namespace

// The entity's report that its model's clip has stopped (slot 38) does nothing here: the clip's
// end reaches the current behaviour state through the animation player's end-of-clip listener.
GUEST_TABLE(vt_GuardedCreature, f_00166d7c, f_00166e00, f_00137b98, f_00166984, f_001669dc, f_0016e488,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_001669c8, f_00137bd0, f_00137bd0,
            f_0016c6d0, f_0016c6d0, f_00137b98, f_0016c6d0, f_0016c6d0, f_0016c6d0, f_001669fc, f_00179154,
            f_00137b98, f_00137b98, f_00167d1c, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_0016c6d0, f_00137bcc, f_0017dfdc, f_00167974, f_00137bcc, f_00137bcc, f_00166b84, f_00166b54,
            f_0016c6d0, f_0016d158, f_0016d100, f_0016d0a8, f_0016cfb8, f_00137b98, f_0017b808, f_00166c98,
            f_0016cff0, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00166bb4, f_001791a8, f_00166bb4, f_0016c9b8, f_0016c6d0,
            f_00137b98, f_00167a0c, f_0016da18, f_0016da18, f_00137bcc, f_00168110, f_0016e488, f_00137b98,
            f_00137b98, f_0016c8e8, f_00137b98, f_00137b98, f_00166bc4, f_00137b98, f_00137b98, f_00137bd0,
            f_0016d068, f_0016d028, f_0016c6d0, f_0016c6d0, f_00137bcc, f_00137b98, f_00173d64, f_00173d64,
            f_00137bcc, f_0017f9a8, f_0016c6d0, f_0016c6d0, f_0016c6d0, f_0016c6d0, f_0016c6d0, f_00167318,
            f_001669ec, f_001669f4, f_00137b98, f_001669c0, f_00137b98, f_0016c6d0, f_0016c6d0, f_00166be8,
            f_001669e4, f_00137b98, f_00166974, f_00166c34, f_00137b98, f_001670f4, f_00166e90, f_00166f34,
            f_00167014, f_0016697c, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00166a18, f_00166a28,
            f_00166a38, f_00166a48, f_00166a58, f_00166a68, f_00166a78, f_00166a88, f_00137b98);
GUEST_TABLE(vt_GuardedCreatureMotionState, f_00166d74, f_00166df8, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_GuardedCreaturePointEvents, f_00137bcc);
GUEST_TABLE(vt_GuardedCreatureIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

namespace {

GuardedCreature& G(u32 self) { return ref<GuardedCreature>(self); }

// Tuning words.
constexpr u32 kWordLength = 363, kWordRadius = 364, kWordMass = 365, kWordProbeFlag = 366;
constexpr u32 kWordFrontCosine = 399, kWordFrontFactor = 400;
constexpr u32 kWordPairA = 609, kWordPairA2 = 610, kWordPairB = 619, kWordPairB2 = 620;
constexpr u32 kWordReach = 834;

// Game data of the class.
constexpr char16_t kModel[] = u"t25_model";
constexpr char16_t kMotionNode[] = u"t25_root";
constexpr char16_t kTextureVariant[] = u"t25_skin_b";
constexpr char16_t kTexture[] = u"t25_skin_a";
constexpr char16_t kVoice01[] = u"t25_voice01", kVoice02[] = u"t25_voice02", kVoice04[] = u"t25_voice04",
                   kVoice08[] = u"t25_voice08", kVoice10[] = u"t25_voice10", kVoice20[] = u"t25_voice20",
                   kVoice40[] = u"t25_voice40", kVoice80[] = u"t25_voice80";
constexpr char16_t kIdleClip[] = u"t25_idle";
constexpr char16_t kMoveClip[] = u"t25_walk", kMoveClipHurt[] = u"t25_walk_hurt";
constexpr char16_t kRunClip[] = u"t25_run", kRunClipHurt[] = u"t25_run_hurt";
constexpr char16_t kTurnClipA[] = u"t25_turn_l", kTurnClipB[] = u"t25_turn_r";
constexpr char16_t kTurnClipHurtA[] = u"t25_turn_l_hurt", kTurnClipHurtB[] = u"t25_turn_r_hurt";
constexpr char16_t kAttackLeft[] = u"t25_attack_l", kAttackRight[] = u"t25_attack_r";
constexpr char16_t kAttackHigh[] = u"t25_attack_high", kAttackLow[] = u"t25_attack_low";
constexpr char16_t kAttackHurt[] = u"t25_attack_hurt";
constexpr char16_t kUnlockName[] = u"guarded_untouched";
constexpr float kTurnThreshold = 0.95f;  // facing threshold of the turn state
constexpr float kAttackChance = 0.5f;    // below it the high attack
constexpr float kMotionFactor = -0.5f;   // motion words: length x this (the body above the node)
constexpr float kEdgeWeight = 0.5f;      // k of the edge directions and the records' w
constexpr float kUnit = 1.0f;            // length of a normalised vector
constexpr float kFrontScale = 1.0f;      // q of the frontal test
constexpr float kHitAxisWeight = 0.5f;   // t of the hit direction
constexpr float kBodyAxisWeights[4] = {1.0f, 1.0f, -1.0f, -1.0f};  // g per body 4..7
// Thresholds of the edge test: bodies 4/5 then 6/7, each for u.n >= 0 and u.n < 0.
constexpr float kEdgeThresholds[2][2] = {{0.25f, 0.5f}, {0.25f, 0.5f}};
constexpr u32 kSparkType = 76;
constexpr bool kBehaviourHook = true;
// Below this length a vector is not normalised (its record keeps its last value).
constexpr float kEpsilon = 1e-6f;

constexpr u32 kAreaHit = HIT_KIND_EXPLOSION;

using ctb::V3;
bool normalise(V3& a) { return ctb::normalise(a, kUnit, kEpsilon); }

// The pose of a rig body's rigid body: basis columns and origin.
struct Pose {
    V3 c[3];
    V3 o;
};
bool pose_of(u32 rig, u32 index, Pose& p) {
    const RagdollRig& r = ref<RagdollRig>(rig);
    if (!r.bodies || index >= r.bodyCount) return false;
    const RagdollBody* b = ragdoll::body_at(r, index);
    if (!b || !b->rigidBody) return false;
    GuestTransform t{};
    body_transform(b->rigidBody, gaddr(&t));
    const float* m = reinterpret_cast<const float*>(&t);
    for (int j = 0; j < 3; j++) p.c[j] = {m[j], m[4 + j], m[8 + j]};
    p.o = {m[12], m[13], m[14]};
    return true;
}
bool pose_of_body(u32 body, Pose& p) {
    const RagdollBody& b = ref<RagdollBody>(body);
    if (!b.rigidBody) return false;
    GuestTransform t{};
    body_transform(b.rigidBody, gaddr(&t));
    const float* m = reinterpret_cast<const float*>(&t);
    for (int j = 0; j < 3; j++) p.c[j] = {m[j], m[4 + j], m[8 + j]};
    p.o = {m[12], m[13], m[14]};
    return true;
}

V3 edge_direction(const Pose& p) { return p.c[0] * kEdgeWeight + p.c[1] + p.c[2] * kEdgeWeight; }

void store_record(Vec4& r, V3 v) { r = {v.x, v.y, v.z, kEdgeWeight}; }

// The records of one facing pair (rig bodies first, first + 1).
void update_pair(GuardedCreature& g, u32 rig, u32 first) {
    Pose p, q;
    if (!pose_of(rig, first, p) || !pose_of(rig, first + 1, q)) return;
    const V3 a = edge_direction(p), b = edge_direction(q);
    V3 r0 = (q.o - a * dot(q.o - p.o, a)) - p.o;
    V3 r1 = (p.o - b * dot(p.o - q.o, b)) - q.o;
    if (normalise(r0)) store_record(g.edgeRecords[first - 4], r0);
    if (normalise(r1)) store_record(g.edgeRecords[first - 3], r1);
}

bool alive(u32 self, u32 part, u32 sp) { return ctb::part_intact(self, part, sp); }
bool both_limbs(u32 self, u32 sp) { return alive(self, 4, sp) && alive(self, 2, sp); }

u32 voice(const char16_t* name) { return gaddr(name); }

}  // namespace

// ---- construction and destruction ----

GUEST_FN(f_00166db8) {
    f_0016ccd4(r0, r1, r2, r3, sp);
    GuardedCreature& g = G(r0);
    g.guardUp = 1;
    keep_stub(vt_GuardedCreature[BehaviourEntitySlot::GetNavigationMask], "guarded_navigation_mask",
              navigation_mask);
    keep_stub(vt_GuardedCreature[BehaviourEntitySlot::GetPathLookAhead], "guarded_path_look_ahead",
              path_look_ahead);
    keep_stub(vt_GuardedCreature[BehaviourEntitySlot::StopMotion], "guarded_stop_motion", stop_motion);
    keep_stub(vt_GuardedCreature[CreatureSlot::GetHitSoundName], "guarded_hit_sound_name", hit_sound_name);
    keep_stub(vt_GuardedCreature[CreatureSlot::Die], "guarded_die", die);
    Entity& e = g.base.base;
    e.vtable = gaddr(vt_GuardedCreature);
    e.motionStateVtable = gaddr(vt_GuardedCreatureMotionState);
    e.pointEventVtable = gaddr(vt_GuardedCreaturePointEvents);
    e.intervalEventVtable = gaddr(vt_GuardedCreatureIntervalEvents);
    return ret(r0);
}
GUEST_FN(f_00166d7c) {
    Entity& e = E(r0);
    e.vtable = gaddr(vt_GuardedCreature);
    e.motionStateVtable = gaddr(vt_GuardedCreatureMotionState);
    e.pointEventVtable = gaddr(vt_GuardedCreaturePointEvents);
    e.intervalEventVtable = gaddr(vt_GuardedCreatureIntervalEvents);
    return f_0016cec8(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00166e00) {
    f_00166d7c(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00166d74) { return f_00166d7c(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00166df8) { return f_00166e00(r0 - 4, 0, 0, 0, sp); }

// ---- fixed answers ----

GUEST_FN(f_00166974) { return ret(1); }
GUEST_FN(f_0016697c) { return ret(1); }
GUEST_FN(f_001669c0) { return ret(1); }
GUEST_FN(f_00166984) {
    return ret(r1 == GUARDED_CLASS_ID || r1 == CREATURE_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0);
}
GUEST_FN(f_001669c8) { return ret(E(r0).typeId == 26 ? 1 : 0); }
GUEST_FN(f_001669dc) { return ret(25); }
GUEST_FN(f_001669e4) { return ret(u32(-1)); }
GUEST_FN(f_001669ec) { return ret(0); }
GUEST_FN(f_001669f4) { return ret(5); }
GUEST_FN(f_001669fc) { return ret(lo32(vcall(r0, EntitySlot::IsAlive, r1, r2, 0, sp)) & 0xFF); }
GUEST_FN(f_00166a18) { return ret(voice(kVoice01)); }
GUEST_FN(f_00166a28) { return ret(voice(kVoice02)); }
GUEST_FN(f_00166a38) { return ret(voice(kVoice04)); }
GUEST_FN(f_00166a48) { return ret(voice(kVoice08)); }
GUEST_FN(f_00166a58) { return ret(voice(kVoice10)); }
GUEST_FN(f_00166a68) { return ret(voice(kVoice20)); }
GUEST_FN(f_00166a78) { return ret(voice(kVoice40)); }
GUEST_FN(f_00166a88) { return ret(voice(kVoice80)); }
GUEST_FN(f_00166bb4) { return retf(ctb::tuning_float(kWordRadius, sp)); }
GUEST_FN(f_00166b84) { return ret(ctb::pair_word(r0, kWordPairA, kWordPairA2, sp)); }
GUEST_FN(f_00166b54) { return ret(ctb::pair_word(r0, kWordPairB, kWordPairB2, sp)); }
GUEST_FN(f_00166bc4) {
    vcall(r0, CreatureSlot::SetReach, ctb::tuning_word(kWordReach, sp), 0, 0, sp);
    return ret(r0);
}

// ---- part queries ----

GUEST_FN(f_00166a98) { return ret(!alive(r0, 4, sp) || !alive(r0, 2, sp) ? 1 : 0); }
GUEST_FN(f_00166ae4) { return ret(!alive(r0, 1, sp) || !alive(r0, 3, sp) ? 1 : 0); }
GUEST_FN(f_00166b30) { return ret(!alive(r0, 1, sp) ? 1 : 0); }
GUEST_FN(f_00166e44) { return ret(both_limbs(r0, sp) ? 1 : 0); }
GUEST_FN(f_00168544) { return ret(alive(r0, 0, sp) && (alive(r0, 1, sp) || alive(r0, 3, sp)) ? 1 : 0); }
GUEST_FN(f_00167c80) {
    const s32 kind = s32(r1);
    if (kind == 2) return ret(!alive(r0, 4, sp) ? 1 : 0);
    if (kind == 4) return ret(!alive(r0, 2, sp) ? 1 : 0);
    return ret(!alive(r0, 4, sp) || !alive(r0, 2, sp) ? 1 : 0);
}

// ---- names (result string in r0, the creature in r1) ----

GUEST_FN(f_00166e90) {
    ctb::new_name(r0, kIdleClip, sp);
    return ret(r0);
}
GUEST_FN(f_00166f34) {
    ctb::new_name(r0, both_limbs(r1, sp) ? kMoveClip : kMoveClipHurt, sp);
    return ret(r0);
}
GUEST_FN(f_00167014) {
    ctb::new_name(r0, both_limbs(r1, sp) ? kRunClip : kRunClipHurt, sp);
    return ret(r0);
}
GUEST_FN(f_00168224) {
    const u32 self = r1;
    const char16_t* name = kAttackHurt;
    if (both_limbs(self, sp)) {
        const bool left = alive(self, 1, sp), right = alive(self, 3, sp);
        if (left && !right)
            name = kAttackLeft;
        else if (!left && right)
            name = kAttackRight;
        else
            name = asf(lo32(f_00230c80(0, 0, 0, 0, sp))) < kAttackChance ? kAttackHigh : kAttackLow;
    }
    ctb::new_name(r0, name, sp);
    return ret(r0);
}

// ---- behaviour states (none is pushed here) ----

GUEST_FN(f_00166be8) { return ret(ctb::make_state(r0, f_001435e0, 0, 0, 0, sp)); }
GUEST_FN(f_00166c34) { return ret(ctb::make_state(r0, f_001430ac, r1, r2, r3, sp)); }
GUEST_FN(f_001670f4) {
    const u32 self = r0, target = r1;
    const bool both = both_limbs(self, sp);
    cu::LocalText a(both ? kTurnClipA : kTurnClipHurtA, sp), b(both ? kTurnClipB : kTurnClipHurtB, sp);
    const u32 state = ctb::alloc_state(sp);
    if (state)
        f_0014d808(state, C(self).behaviour, a.addr(), b.addr(),
                   StackArgs(sp, {target, fbits(kTurnThreshold)}).sp);
    return ret(state);
}

// Voice events (source, code): the creature's own voice event first, then the reactions: codes
// 6 and 7 start the scripted walk (7 also takes the creature out of play), code 8 its other
// scripted state.
GUEST_FN(f_00166c98) {
    const u32 self = r0;
    f_0016d398(self, r1, r2, 0, sp);
    const s32 code = s32(r2);
    if (code == 6 || code == 7) {
        ctb::reset_and_push(self, f_00145e5c, sp);
        if (code == 7) C(self).inactive = 1;
    } else if (code == 8) {
        ctb::reset_and_push(self, f_00145024, sp);
    }
    return ret(self);
}

// Activation: an untouched guard unlocks its entry, then the creature's one-time activation.
GUEST_FN(f_00168110) {
    const u32 self = r0;
    if (G(self).guardUp) {
        if (const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp))) {
            cu::LocalText name(kUnlockName, sp);
            f_002034a0(store + offsetof(ProfileStore, unlocks), name.addr(), 0, 0, sp);
        }
    }
    f_0016d46c(self, 0, 0, 0, sp);
    return ret(self);
}

// ---- hits ----

// Before the damage (hit): the guard and the frontal factor.
GUEST_FN(f_00167318) {
    const u32 self = r0;
    HitRecord& h = ref<HitRecord>(r1);
    GuardedCreature& g = G(self);
    if (h.weapon) {
        const s32 kind = s32(lo32(vcall(h.weapon, WEAPON_KIND_SLOT, r1, 0, 0, sp)));
        if ((kind != 1 && kind != 2) || h.event_type == s32(kAreaHit)) g.guardUp = 0;
    } else if (h.event_type == s32(kAreaHit)) {
        g.guardUp = 0;
    }
    if (h.source) {
        const float* s = ptr<float>(lo32(vcall(h.source, EntitySlot::GetPosition, 0, 0, 0, sp)));
        const V3 sv{s[0], s[1], s[2]};
        const float* c = ptr<float>(lo32(vcall(self, EntitySlot::GetPosition, 0, 0, 0, sp)));
        const V3 to = sv - V3{c[0], c[1], c[2]};
        const V3 d = to * (kFrontScale / length(to));
        GuestVector f{};
        f_0017e868(gaddr(&f), self, 0, 0, sp);
        if (dot(d, V3{f.v[0], f.v[1], f.v[2]}) > ctb::tuning_float(kWordFrontCosine, sp))
            h.amount = h.amount * ctb::tuning_float(kWordFrontFactor, sp);
    }
    return ret(self);
}

// (body, hit) -> whether the hit goes on: a limb body's outer side deflects it with a spark.
GUEST_FN(f_00167a0c) {
    const u32 self = r0, body = r1;
    const HitRecord& h = ref<HitRecord>(r2);
    const u32 rig = E(self).ragdoll;
    const u32 z = rig ? lo32(f_00112c34(rig, body, 0, 0, sp)) : 0;
    if (z < 4 || z > 7) return ret(1);
    Pose p;
    if (!pose_of_body(body, p)) return ret(1);
    const V3 v = p.c[0] * kHitAxisWeight + p.c[1] * kBodyAxisWeights[z - 4] + p.c[2] * kHitAxisWeight;
    const Vec4& rec = G(self).edgeRecords[z - 4];
    const V3 e{rec.x, rec.y, rec.z};
    V3 n = cross(e, v);
    normalise(n);
    const V3 x{h.point[0], h.point[1], h.point[2]};
    const V3 hp = x - v * dot(x - p.o, v);
    V3 u = hp - p.o;
    normalise(u);
    const float threshold = kEdgeThresholds[z < 6 ? 0 : 1][dot(u, n) < 0.0f ? 1 : 0];
    if (dot(u, e) > threshold) return ret(1);
    SharedPtr spark{};
    f_002262cc(gaddr(&spark), E(self).world, kSparkType, gaddr(h.point),
               StackArgs(sp, {gaddr(h.direction)}).sp);
    shared_release(spark, sp);
    return ret(0);
}

// ---- frame and set-up ----

// The edge records of the pairs whose controlling part (1 for bodies 4/5, 3 for 6/7) lives.
GUEST_FN(f_00167470) {
    const u32 self = r0;
    const u32 rig = E(self).ragdoll;
    if (!rig) return ret(self);
    GuardedCreature& g = G(self);
    if (alive(self, 1, sp)) update_pair(g, rig, 4);
    if (alive(self, 3, sp)) update_pair(g, rig, 6);
    return ret(self);
}

GUEST_FN(f_00167974) {
    const u32 self = r0;
    f_0016e8b8(self, r1, 0, 0, sp);
    if (E(self).flags & EF_REMOVED) return ret(self);
    f_0017ff84(self, ctb::tuning_word(kWordLength, sp), ctb::tuning_word(kWordRadius, sp),
               ctb::tuning_byte(kWordProbeFlag, sp), sp);
    // The model's clip advances before the behaviour runs: a clip's events and its end reach the
    // current state from this step, and the state's request is taken up by the update below.
    f_0017dee8(self, r1, 0, 0, sp);
    f_0016c7d0(self, r1, 0, 0, sp);
    if (kBehaviourHook) f_0016c9a8(self, 0, 0, 0, sp);
    ctb::follow_pose(self, sp);
    f_00167470(self, 0, 0, 0, sp);
    return ret(self);
}

GUEST_FN(f_00167d1c) {
    const u32 self = r0;
    f_0017f5f8(self, r1, r2, r3, sp);
    ctb::load_model(self, kModel, kMotionNode, sp);
    ctb::set_texture(self, ctb::is_variant(self, sp) ? kTextureVariant : kTexture, sp);
    const float len = ctb::tuning_float(kWordLength, sp);
    ctb::capsule_body(self, len, ctb::tuning_float(kWordRadius, sp), ctb::tuning_float(kWordMass, sp),
                      kMotionFactor, sp);
    ctb::build_rig(self, sp);
    ctb::reset_and_push(self, f_001435e0, sp);
    return ret(self);
}
