// A creature's hit handling: the reaction guard that keeps hit reactions from chaining without
// end, the absorb answer, and TakeHit: damage per ragdoll part with the root part's share,
// severing of a destroyed part, the hit effect, the hit event for the state machine, death on a
// killing hit, and the profile statistics and unlocks of hits, severed parts and kills.
#include "game/behaviour/behaviour_layout.h"
#include "game/creatures/creature_layout.h"
#include "game/creatures/creature_support.h"
#include "game/creatures/ragdoll/hit_record.h"
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "game/creatures/severed/severed_part_layout.h"
#include "game/entities/entity_support.h"
#include "game/gamedata/profile_layout.h"
#include "game/player/player_support.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/physics_records.h"
#include "protos.h"

namespace {

// The profile option that scales hit amounts, and the tuning word of the factor.
constexpr char16_t kDamageOptionKey[] = u"scaled_creature_damage";
constexpr u32 kTuningHitDamageFactor = 4 * 3;
// Flag bits of the record as the hit handling reads and sets them.
constexpr u32 kNoEffect = 0x80, kKeepSeveredPart = 0x100, kNoDetach = 0x200, kNoDamage = 0x400,
              kReactionBlocked = 0x800, kNoDeathCheck = 0x1000, kDamaged = 0x2000, kSevered = 0x4000,
              kKilled = 0x8000;
// Hit effects: the ordinary one, and the boss's severing one.
constexpr u32 kHitEffectType = 77, kBossSeverEffectType = 79, kBossType = 24;
// Parts whose switched-off bodies a kept part does not switch off.
constexpr s32 kKeptPartA = 8, kKeptPartB = 9;
// Record sources with an unlock of their own, and the sticky-grenade source type.
constexpr u32 kUnlockSourceType = 75, kGrenadeSourceType = 61;
// The world mode in which the last hit id is remembered.
constexpr s32 kRememberMode = 3;
constexpr s32 kWeaponKinds = 7;

// Unlock entries and kill notices.
constexpr char16_t kUnlockAreaEffectKill[] = u"kill_under_area_effect";
constexpr char16_t kUnlockSeveredExplosionKill[] = u"kill_by_severed_explosion";
constexpr char16_t kUnlockSourceKill[] = u"kill_by_hazard";
constexpr char16_t kNoticeAttack[] = u"kill_attack";
constexpr char16_t kNoticePlayer[] = u"kill_player";
constexpr char16_t kNoticePartStrike[] = u"kill_part_strike";
constexpr char16_t kNoticeExplosion[] = u"kill_explosion";

Creature& C(u32 c) { return ref<Creature>(c); }
using creature::ask;
using creature::yes;
s32 number(u32 self, u32 slot, u32 sp) { return s32(lo32(vcall(self, slot, 0, 0, 0, sp))); }
bool alive(u32 self, u32 sp) { return ask(self, EntitySlot::IsAlive, 0, sp); }

u32 current_state(u32 c, u32 sp) {
    return C(c).behaviour ? lo32(f_001609f4(C(c).behaviour, 0, 0, 0, sp)) : 0;
}

u32 profile(u32 sp) { return lo32(f_001bb50c(0, 0, 0, 0, sp)); }
u32 statistics(u32 sp) {
    const u32 store = profile(sp);
    return store ? store + u32(offsetof(ProfileStore, unlocks)) : 0;
}
using creature::unlock;
// The kill notice: a literal, or the name of the weapon's type when there is none.
void kill_notice(u32 weapon, const char16_t* literal, u32 sp) {
    const u32 container = lo32(f_001cef0c(0, 0, 0, 0, sp));
    if (!container) return;
    if (!literal) {
        f_001d0540(container, weapon, 0, 0, sp);
        return;
    }
    cu::LocalText text(literal, sp);
    f_001d0540(container, weapon, text.addr(), 0, sp);
}

// The weapon kind of a record's weapon (0 to 6), or -1 when the record carries none or the
// weapon answers a kind outside the range.
s32 weapon_kind(const HitRecord& h, u32 sp) {
    if (!h.weapon) return -1;
    const s32 k = number(h.weapon, WEAPON_KIND_SLOT, sp);
    return k >= 0 && k < kWeaponKinds ? k : -1;
}

void spawn_effect(u32 self, u32 type, u32 point, u32 direction, u32 sp) {
    SharedSlot effect{};
    f_002262cc(gaddr(&effect), C(self).base.world, type, point, StackArgs(sp, {direction}).sp);
    f_00065634(gaddr(&effect), 0, 0, 0, sp);
}

// The part record `p` of the creature's rig, or 0 when there is no rig or no such part.
u32 part_record(u32 self, s32 p, u32 sp) {
    const u32 rig = C(self).base.ragdoll;
    if (!rig || p < 0 || u32(p) >= ref<RagdollRig>(rig).partCount || !ref<RagdollRig>(rig).parts) return 0;
    return lo32(f_00112c24(rig, u32(p), 0, 0, sp));
}

// The statistics of a hit (step 12 of the hit handling).
void count_hit(u32 self, const HitRecord& h, bool was_alive, u32 sp) {
    const u32 stats = statistics(sp);
    if (!stats) return;
    const bool living = alive(self, sp);
    const bool killed = was_alive && !living;
    const u32 kind = u32(number(self, CreatureSlot::StatisticsKind, sp));
    const u32 player = lo32(f_00177ff8(self, 0, 0, 0, sp));
    const s32 event = h.event_type;
    if (h.source && h.source == player) {
        if (living) {
            if (event == HIT_KIND_PART_STRIKE) {
                f_001fcd00(stats, kind, 0, 3, sp);
            } else if (event == HIT_KIND_EXPLOSION || event == HIT_KIND_PLAYER_ATTACK) {
                f_001fcdb0(stats, kind, 0, 0, sp);
            } else if (event == HIT_KIND_PLAYER) {
                f_001fcdb0(stats, kind, 2, 0, sp);
            } else {
                const s32 k = weapon_kind(h, sp);
                if (k >= 0 && !C(self).weaponKindCounted[k]) {
                    f_001fcdb0(stats, kind, u32(k), 0, sp);
                    C(self).weaponKindCounted[k] = 1;
                }
            }
        } else if (killed) {
            if (event == HIT_KIND_PLAYER_ATTACK) {
                f_001fce40(stats, kind, 0, 0, sp);
            } else if (event == HIT_KIND_PLAYER) {
                if (C(self).base.slowMotionTime) unlock(kUnlockAreaEffectKill, sp);
                f_001fcd1c(stats, kind, 2, u32(h.hit_id), sp);
                kill_notice(h.weapon, kNoticePlayer, sp);
                f_001fce84(stats, 0, 0, 0, sp);
            } else if (event == HIT_KIND_PART_STRIKE) {
                f_001fcd1c(stats, kind, 2, u32(h.hit_id), sp);
                f_001fcd00(stats, kind, 2, u32(h.hit_id), sp);
                kill_notice(h.weapon, kNoticePartStrike, sp);
            } else if (event == HIT_KIND_EXPLOSION) {
                f_001fcd1c(stats, kind, 0, u32(-1), sp);
                kill_notice(h.weapon, kNoticeExplosion, sp);
            } else {
                const s32 k = weapon_kind(h, sp);
                if (k >= 0) f_001fcd1c(stats, kind, u32(k), u32(h.hit_id), sp);
                // A record without a weapon has no weapon name to show.
                kill_notice(h.weapon, h.weapon ? nullptr : kNoticeAttack, sp);
            }
        }
    } else if (h.source && killed) {
        if (ask(h.source, EntitySlot::IsA, SEVERED_PART_CLASS_ID, sp)) {
            if (ref<u8>(h.source + severed::kExplosive)) unlock(kUnlockSeveredExplosionKill, sp);
        } else if (ref<Entity>(h.source).typeId == kUnlockSourceType) {
            unlock(kUnlockSourceKill, sp);
        }
    }
    if (h.source && ref<Entity>(h.source).typeId == kGrenadeSourceType) {
        if (living)
            f_001fcdb0(stats, kind, 5, 0, sp);
        else if (killed)
            f_001fcd1c(stats, kind, 5, u32(-1), sp);
    }
}

}  // namespace

// Reaction guard (creature, hit record) -> true when the hit must not start a reaction.
GUEST_FN(f_0016c844) {
    const u32 self = r0;
    const HitRecord& h = ref<HitRecord>(r1);
    if (const u32 state = current_state(self, sp))
        if (ask(state, StateSlot::BlocksHit, u32(h.event_type), sp)) return ret(1);
    if (h.flags & kSevered) return ret(0);
    Creature& c = C(self);
    if (c.reactionBlocked) return ret(1);
    const s32 threshold = number(self, CreatureSlot::ReactionThreshold, sp);
    if (threshold >= 0 && threshold <= C(self).reactionStateTimeMs) {
        const s32 block = number(self, CreatureSlot::ReactionBlockTime, sp);
        C(self).reactionBlockMs = block;
        C(self).reactionBlocked = 1;
        return ret(1);
    }
    return ret(0);
}

// AbsorbHit (creature, hit record) -> bool.
GUEST_FN(f_0016c8e8) {
    const u32 self = r0;
    if (!C(self).behaviour || C(self).inactive) return ret(C(self).inactive ? 1 : 0);
    const u32 state = current_state(self, sp);
    if (!state) return ret(0);
    return ret(ask(state, StateSlot::ConsumesHit, u32(ref<HitRecord>(r1).event_type), sp) ? 1 : 0);
}

// TakeHit (creature, hit record) -> the world's mode number.
GUEST_FN(f_0016da18) {
    const u32 self = r0, record = r1;
    HitRecord& h = ref<HitRecord>(record);

    if (const u32 store = profile(sp)) {
        cu::LocalText key(kDamageOptionKey, sp);
        if (yes(f_001b9924(store, key.addr(), 0, 0, sp)))
            h.amount = h.amount * ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + kTuningHitDamageFactor);
    }
    const bool was_alive = alive(self, sp);
    vcall(self, CreatureSlot::HitNotify, record, 0, 0, sp);

    const s32 root = number(self, CreatureSlot::RootPartIndex, sp);
    const s32 p = h.part < 0 ? root : h.part;
    const u32 part = part_record(self, p, sp);
    const u32 root_part = part_record(self, root, sp);

    bool severs = false;
    if (!(h.flags & kNoDamage) && part) {
        RagdollPart& P = ref<RagdollPart>(part);
        float d = P.weight < h.amount ? P.weight : h.amount;
        if (P.weight != P.weight || h.amount != h.amount) d = h.amount;
        // A part at or below no health, or a negative amount, takes nothing.
        if (!(d >= 0.0f)) d = 0.0f;
        const bool intact_before = ask(self, CreatureEntitySlot::IsPartIntact, u32(p), sp);
        P.weight -= d;
        if (p != root && root_part) ref<RagdollPart>(root_part).weight -= P.factor * d;
        h.flags |= kDamaged;
        severs = intact_before && p != root && !ask(self, CreatureEntitySlot::IsPartIntact, u32(p), sp);
    }

    s32 code = CreatureEvent::Hit;
    const u32 point = record + offsetof(HitRecord, point), push = record + offsetof(HitRecord, push);
    if (!severs) {
        if (!(h.flags & kNoEffect))
            spawn_effect(self, kHitEffectType, point, record + offsetof(HitRecord, direction), sp);
    } else {
        code = CreatureEvent::SeveringHit;
        if (!(h.flags & kKeepSeveredPart)) f_0017915c(self, u32(p), 0, 0, sp);
        if (!(h.flags & kNoDetach)) {
            f_0017914c(self, u32(p), push, 0, sp);
            const bool credited = yes(vcall(self, CreatureSlot::PartSevered, u32(p), push, 0, sp));
            if (const u32 stats = statistics(sp)) {
                if (credited && h.source && h.source == lo32(f_00177ff8(self, 0, 0, 0, sp)))
                    f_001fce14(stats, u32(number(self, CreatureSlot::StatisticsKind, sp)), 0, 0, sp);
                else
                    f_001fcebc(stats, u32(h.hit_id), 0, 0, sp);
            }
        } else if (p != kKeptPartA && p != kKeptPartB) {
            f_00179144(self, u32(p), 0, 0, sp);
        }
        h.flags |= kSevered;
        if (root_part) ref<RagdollPart>(root_part).weight -= ref<RagdollPart>(part).weightAgain;
        if (!(h.flags & kNoEffect)) {
            if (C(self).base.typeId == kBossType) {
                GuestVector axis{};
                f_0017ea40(gaddr(&axis), self, 0, 0, sp);
                spawn_effect(self, kBossSeverEffectType, point, gaddr(&axis), sp);
            } else {
                spawn_effect(self, kHitEffectType, point, record + offsetof(HitRecord, direction), sp);
            }
        }
    }

    if (yes(f_0016c844(self, record, 0, 0, sp))) h.flags |= kReactionBlocked;
    if (!(h.flags & kReactionBlocked) && alive(self, sp)) {
        BehaviourEvent e{code, u32(p) + u32(h.body_index) * 65536u, h.event_type};
        f_0016c7f4(self, gaddr(&e), 0, 0, sp);
    }
    if (!(h.flags & kNoDeathCheck) && was_alive && !alive(self, sp)) {
        vcall(self, CreatureSlot::Die, 0, 0, 0, sp);
        h.flags |= kKilled;
    }

    count_hit(self, h, was_alive, sp);

    const u32 world = C(self).base.world;
    const u32 mode = world ? ref<GameWorld>(world).levelMode.ptr.obj : 0;
    const s32 m = mode ? s32(lo32(vcall(mode, LEVEL_MODE_QUERY, 0, 0, 0, sp))) : 0;
    if (m == kRememberMode && was_alive) {
        const s32 e = h.event_type;
        const bool always = e == HIT_KIND_PART_STRIKE || e == HIT_KIND_AREA_EFFECT ||
                            e == HIT_KIND_PLAYER_ATTACK || e == HIT_KIND_PLAYER;
        if (always || h.hit_id != -1) C(self).lastHitId = h.hit_id;
    }
    return ret(u32(m));
}
