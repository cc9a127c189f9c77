// The spawner creature (types 31 and 32): once one of its states starts the spawning, it brings
// type-33 creatures into the world at its spawn node at a fixed interval, launches them along a
// random direction and ties them all to one group counter until its spawn limit is reached. Also
// its set-up (capsule body, rig, filter, root state), its reactions to voice events, its gates
// and its answers to the behaviour states.
#include <cstddef>

#include "game/behaviour/behaviour_layout.h"
#include "game/camera/animation_layout.h"
#include "game/creatures/creature_layout.h"
#include "game/creatures/creature_support.h"
#include "game/creatures/ragdoll/hit_record.h"
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "game/entities/entity_support.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/physics_records.h"
#include "guest_data.h"
#include "protos.h"

namespace {

// Guest-memory view of the creature: its own fields start right behind the Creature base at 436
// and end at 460. Addresses are cast straight to this layout, so fields cannot be moved, resized
// or inserted without breaking code that uses the fixed offsets.
struct SpawnerCreature {
    Creature base;
    // Stays 0 until spawning starts, and also afterwards if the counter could not be allocated;
    // the spawned creatures are then simply not counted.
    u32 group;         // +436 GroupCounter shared with the spawned creatures, or 0
    // While set, a due step still counts towards the limit and restarts the timer, but brings no
    // creature in.
    u8 spawnPaused;    // +440
    u8 spawning;       // +441
    u8 pad[2];         //
    // Counts spawning steps, not living creatures: paused steps and failed creations are included.
    // The number still alive is kept in the group counter.
    u32 spawnedCount;  // +444
    // Read from tuning once, in the constructor, whereas the interval is read again at each step.
    u32 spawnLimit;    // +448
    u32 spawnTimer;    // +452 ms since the last step
    // Found by name during set-up, so it is 0 before that and when there is no model.
    u32 spawnNode;     // +456 scene node, not owned
};
// These offsets hold only while the Creature base is 436 bytes, so a change to the base stops the
// build here instead of shifting the fields silently.
static_assert(offsetof(SpawnerCreature, group) == 436 && offsetof(SpawnerCreature, spawning) == 441 &&
              offsetof(SpawnerCreature, spawnedCount) == 444 && offsetof(SpawnerCreature, spawnNode) == 456);
static_assert(sizeof(SpawnerCreature) == 460);

// The group counter's fields this class touches, and the member's field that holds it.
constexpr u32 kGroupClosed = 10, kGroupBytes = 12;
// The member keeps its group in the first word behind its own Creature base, the same place (436)
// where the spawner keeps its group.
constexpr u32 kMemberGroup = sizeof(Creature);
constexpr u32 kMemberType = 33;

using namespace creature;

SpawnerCreature& S(u32 c) { return ref<SpawnerCreature>(c); }
u32 machine(u32 c) { return S(c).base.behaviour; }

// Tuning words (the mass has no word of its own in the tuning record's list: 446 is ours).
constexpr u32 kBodyHeight = 444, kBodyRadius = 445, kMass = 446, kSpawnInterval = 451, kLaunchSpeed = 452,
              kSpawnLimit = 453, kProbeFlag = 455, kProbeValue = 456, kPairA31 = 615, kPairA32 = 616,
              kPairB31 = 625, kPairB32 = 626, kSenseValue = 825, kReachDistance = 834;
// Both readers share one index space, so the caller must pick the one that fits the word: the
// interval, speeds and sizes are floats, the spawn limit and the probe words are raw.
float tf(u32 index, u32 sp) { return tuning_float(index, sp); }
u32 tw(u32 index, u32 sp) { return tuning_word(index, sp); }

// Library data of the class.
constexpr char16_t kModel[] = u"creature_flyer";
constexpr char16_t kTextureVariant[] = u"creature_flyer_armoured_skin", kTexture[] = u"creature_flyer_skin";
constexpr char16_t kAnimationSet[] = u"root_motion";
constexpr char16_t kSpawnNodeName[] = u"spawn_point";
constexpr char16_t kSpawnSound[] = u"flyer_spawn_start";
constexpr char16_t kUnlockUnprovoked[] = u"flyer_met_calm", kUnlockSpawning[] = u"flyer_met_spawning";
constexpr char16_t kClipN1[] = u"flyer_alert", kClipN2[] = u"flyer_alert_end", kClipN3[] = u"flyer_nest";
constexpr char16_t kFacingIntactA[] = u"flyer_turn_left", kFacingIntactB[] = u"flyer_turn_right";
constexpr char16_t kFacingDamagedA[] = u"flyer_limp_turn_left", kFacingDamagedB[] = u"flyer_limp_turn_right";
constexpr float kFacingThreshold = 0.9f;
constexpr char16_t kNameIntact[] = u"flyer_hover", kNameDamaged[] = u"flyer_hover_damaged";
constexpr char16_t kMoveIntact[] = u"flyer_move", kMoveDamaged[] = u"flyer_move_damaged";
constexpr char16_t kIdleName[] = u"flyer_idle";
constexpr char16_t kVoices[8][16] = {u"flyer_v01", u"flyer_v02", u"flyer_v04", u"flyer_v08",
                                     u"flyer_v10", u"flyer_v20", u"flyer_v40", u"flyer_v80"};
// Puts the motion offset halfway up the capsule: a body height of 1.8 gives 0.9.
constexpr float kMotionHeightFactor = 0.5f;
constexpr bool kHookAfterBehaviour = false;
// The mask is 4096 + 2048 + 255, so it also contains the creature's own group bit, 128.
constexpr s32 kGroup = 128, kMask = 6399;
// The timer starts nearly or fully run out, so the first creature need not wait a whole interval.
// With an interval of 3000 and a frame of 16, the first step sees 10016 and spawns; with 12000 it
// still has to gather a little over 2000.
constexpr u32 kInitialTimer = 10000;
constexpr u32 kNestType = 12;

u32 new_state(u32 sp) { return state_block(sp); }
void push(u32 self, u32 state, u32 sp) { push_state(self, state, sp); }
// Builds the root state without pushing it, and returns 0 when there is no block to build it in.
// The caller decides whether it is pushed directly or queued behind another state.
u32 root_state(u32 self, u32 sp) {
    const u32 s = new_state(sp);
    if (s) f_00156508(s, machine(self), 0, 0, sp);
    return s;
}

}  // namespace

// The class's operations; unnamed queries in the slots the behaviour states ask them by.
GUEST_TABLE(vt_SpawnerCreature, f_0016ef94, f_0016f058, f_00137b98, f_0016e9a8, f_0016ea00, f_0016e488,
            f_00137b98, f_00137b98, f_0016e9e4, f_00137b98, f_00137b98, f_0016e9ec, f_00137bd0, f_00137bd0,
            f_0016c6d0, f_0016c6d0, f_00137b98, f_0016c6d0, f_0016c6d0, f_0016c6d0, f_0016eaa0, f_00179154,
            f_00137b98, f_00137b98, f_0016f5e4, f_0017fcf8, f_00137b98, f_0017fc70, f_0016eabc, f_00137b98,
            f_0016c6d0, f_00137bcc, f_0017dfdc, f_0016eef0, f_00137bcc, f_00137bcc, f_0016ec14, f_0016ebe4,
            f_00137bcc, f_0016d158, f_0016d100, f_0016d0a8, f_0016cfb8, f_00137b98, f_00137b98, f_0016fdb4,
            f_0016cff0, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_0016ec44, f_001791a8, f_0016ec44, f_0016c9b8, f_0016c6d0,
            f_00137b98, f_00137b98, f_0016da18, f_0016da18, f_00137bcc, f_0016fab4, f_0016e488, f_00137b98,
            f_00137b98, f_0016c8e8, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bd0,
            f_0016d068, f_0016d028, f_0016c6d0, f_0016c6d0, f_00137bcc, f_00137b98, f_0016c6d0, f_00137b98,
            f_00137bcc, f_0017f9a8, f_0016c6d0, f_0016c6d0,
            // 90: hook, sense, reach, hit notify, root part, part count, severed, gates, die,
            // activation done, root state, reaction threshold and block time
            f_0016c6d0, f_0016c6d0, f_0016c6d0, f_0016eac4, f_0016ea90, f_0016ea98, f_00137b98, f_001702ec,
            f_00170368, f_0016c6d0, f_0016f0fc, f_0016ec54, f_0016ea88, f_0016ea90,
            // 104: pounce, reaction state, response state, turn state, three clip names, fast move,
            // four sound names
            f_00137b98, f_0016eca0, f_00137b98, f_0016f3cc, f_0016f174, f_0016f218, f_0016f2ec, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            // 116: voices, statistics kind
            f_0016ea08, f_0016ea18, f_0016ea28, f_0016ea38, f_0016ea48, f_0016ea58, f_0016ea68, f_0016ea78,
            f_0016ea98);
// This table belongs to the part of the object 4 bytes in, so its two destructor entries are the
// variants that first take 4 off the address.
GUEST_TABLE(vt_SpawnerCreatureMotionState, f_0016ef8c, f_0016f050, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_SpawnerCreaturePointEvents, f_00137bcc);
GUEST_TABLE(vt_SpawnerCreatureIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);
// Positions in the table are the slot numbers used by virtual calls. This catches a missing or
// extra entry, but not two entries that have changed places.
static_assert(sizeof(vt_SpawnerCreature) / 4 == CreatureSlot::Count);

namespace {
// Used by both the constructor and the destructor, so that virtual calls made while this class is
// being torn down still land on its own operations.
void install(u32 c) {
    ent::install_tables(c, vt_SpawnerCreature, vt_SpawnerCreatureMotionState, vt_SpawnerCreaturePointEvents,
                        vt_SpawnerCreatureIntervalEvents);
}
}  // namespace

// ---- construction and destruction ----

GUEST_FN(f_0016efe4) {
    // The base is constructed first and the tables are installed after it, so this class's tables
    // are the ones in place at the end.
    f_0016ccd4(r0, r1, r2, 0, sp);
    install(r0);
    SpawnerCreature& s = S(r0);
    s.group = 0;
    s.spawnPaused = s.spawning = 0;
    s.spawnedCount = 0;
    s.spawnLimit = tw(kSpawnLimit, sp);
    s.spawnTimer = kInitialTimer;
    s.spawnNode = 0;
    return ret(r0);
}
// Destructor: the group is handed over to its members.
GUEST_FN(f_0016ef94) {
    install(r0);
    // Letting go closes the group and frees the record at once if no member lives; otherwise the
    // last member to die frees it. The record may therefore be gone after this call, which is why
    // the field is cleared before the base destructor runs.
    if (const u32 group = S(r0).group) f_00172ff4(group, 0, 0, 0, sp);
    S(r0).group = 0;
    return f_0016cec8(r0, 0, 0, 0, sp);
}
GUEST_FN(f_0016f058) { return ent::destroy_and_free(f_0016ef94, r0, sp); }
// The address passed in is that of the part at offset 4, so it is moved back to the start of the
// object. The deleting variant below does the same.
GUEST_FN(f_0016ef8c) { return f_0016ef94(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_0016f050) { return f_0016f058(r0 - 4, 0, 0, 0, sp); }

// ---- constant answers ----

GUEST_FN(f_0016e9a8) {
    // Answers for the class itself and for both of its bases, so a cast to any of the three
    // succeeds.
    return ret(r1 == CREATURE31_CLASS_ID || r1 == CREATURE_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0);
}
GUEST_FN(f_0016e9e4) { return ret(1); }
// Tells the two types apart by the stored type id; the class query below answers 31 for both.
GUEST_FN(f_0016e9ec) { return ret(S(r0).base.base.typeId == 32 ? 1 : 0); }
GUEST_FN(f_0016ea00) { return ret(31); }
GUEST_FN(f_0016ea08) { return ret(gaddr(kVoices[0])); }
GUEST_FN(f_0016ea18) { return ret(gaddr(kVoices[1])); }
GUEST_FN(f_0016ea28) { return ret(gaddr(kVoices[2])); }
GUEST_FN(f_0016ea38) { return ret(gaddr(kVoices[3])); }
GUEST_FN(f_0016ea48) { return ret(gaddr(kVoices[4])); }
GUEST_FN(f_0016ea58) { return ret(gaddr(kVoices[5])); }
GUEST_FN(f_0016ea68) { return ret(gaddr(kVoices[6])); }
GUEST_FN(f_0016ea78) { return ret(gaddr(kVoices[7])); }
GUEST_FN(f_0016ea88) { return ret(u32(-1)); }
// Serves two slots, the root part and the block time, so changing the value here changes both. The
// 5 below is shared in the same way by the part count and the statistics kind.
GUEST_FN(f_0016ea90) { return ret(0); }
GUEST_FN(f_0016ea98) { return ret(5); }
GUEST_FN(f_0016eaa0) { return vcall(r0, EntitySlot::IsAlive, r1, r2, r3, sp); }
GUEST_FN(f_0016eabc) { return ret(5); }
GUEST_FN(f_0016ebe4) { return ret(tw(variant(r0, sp) ? kPairB32 : kPairB31, sp)); }
GUEST_FN(f_0016ec14) { return ret(tw(variant(r0, sp) ? kPairA32 : kPairA31, sp)); }
// Results travel in an integer register, so the float is returned as its bit pattern. Two slots of
// the table use this answer.
GUEST_FN(f_0016ec44) { return ret(fbits(tf(kBodyRadius, sp))); }
GUEST_FN(f_0016f174) { return name_out(r0, kIdleName, sp); }
// The result string is built at r0 and the creature comes in r1, so the condition must be asked of
// r1.
GUEST_FN(f_0016f218) { return name_out(r0, both_intact(r1, sp) ? kMoveIntact : kMoveDamaged, sp); }
GUEST_FN(f_0016f2ec) { return name_out(r0, both_intact(r1, sp) ? kNameIntact : kNameDamaged, sp); }

// ---- part queries and gates ----

GUEST_FN(f_0016eadc) { return ret(S(r0).spawnedCount >= S(r0).spawnLimit ? 1 : 0); }
GUEST_FN(f_0016eaf4) { return ret(S(r0).spawning); }
// One lost part out of 2 and 4 is enough here, while the query for parts 1 and 3 further down
// needs both to be lost.
GUEST_FN(f_0016eb04) { return ret(!intact(r0, 2, sp) || !intact(r0, 4, sp) ? 1 : 0); }
GUEST_FN(f_0016eb50) { return ret(intact(r0, 1, sp) ? 0 : 1); }
GUEST_FN(f_0016eb74) { return ret(intact(r0, 3, sp) ? 0 : 1); }
GUEST_FN(f_0016eb98) { return ret(!intact(r0, 1, sp) && !intact(r0, 3, sp) ? 1 : 0); }
GUEST_FN(f_0016f0b0) { return ret(both_intact(r0, sp) ? 1 : 0); }
// The sense value is set in any condition, but the reach only while both_intact holds; a damaged
// creature keeps the reach it had.
GUEST_FN(f_0016f0fc) {
    vcall(r0, CreatureSlot::SetSense, fbits(tf(kSenseValue, sp)), 0, 0, sp);
    if (both_intact(r0, sp)) vcall(r0, CreatureSlot::SetReach, fbits(tf(kReachDistance, sp)), 0, 0, sp);
    return ret(r0);
}
// Needs part 0 and at least one of parts 1 and 3: with part 1 lost and part 3 intact the test goes
// on to f_0016d9a0, with both lost it ends at 0.
GUEST_FN(f_001702ec) {
    if (!intact(r0, 0, sp)) return ret(0);
    if (!intact(r0, 1, sp) && !intact(r0, 3, sp)) return ret(0);
    return ret(yes(f_0016d9a0(r0, 0, 0, 0, sp)) ? 1 : 0);
}
// The gate for the damaged creature: it must be alive and no longer both_intact, and only then is
// the general attack gate asked through its slot.
GUEST_FN(f_00170368) {
    if (!yes(vcall(r0, EntitySlot::IsAlive, r1, 0, 0, sp))) return ret(0);
    if (both_intact(r0, sp)) return ret(0);
    return ret(ask(r0, CreatureSlot::AttackGateA, 0, sp) ? 1 : 0);
}

// Hit pre-filter (creature, hit record): explosions and player hits reach body 1.
GUEST_FN(f_0016eac4) {
    // The caller's record is changed in place, so whoever reads it next sees body 1. Other kinds
    // of hit keep the body they struck.
    HitRecord& h = ref<HitRecord>(r1);
    if (h.event_type == HIT_KIND_EXPLOSION || h.event_type == HIT_KIND_PLAYER) h.body_index = 1;
    return ret(r0);
}

// ---- state factories ----

GUEST_FN(f_0016ec54) { return ret(root_state(r0, sp)); }
// The first four arguments go in registers, which the state, the machine, r1 and r2 fill, so r3
// has to be passed on the guest stack.
GUEST_FN(f_0016eca0) {
    const u32 s = new_state(sp);
    if (s) f_00155eec(s, machine(r0), r1, r2, StackArgs(sp, {r3}).sp);
    return ret(s);
}
GUEST_FN(f_0016f3cc) {
    const u32 s = new_state(sp);
    if (!s) return ret(0);
    // The condition is sampled once, so both turn clips come from the same set even though they
    // are chosen separately.
    const bool whole = both_intact(r0, sp);
    cu::LocalText a(whole ? kFacingIntactA : kFacingDamagedA, sp),
        b(whole ? kFacingIntactB : kFacingDamagedB, sp);
    f_0014d808(s, machine(r0), a.addr(), b.addr(), StackArgs(sp, {r1, fbits(kFacingThreshold)}).sp);
    return ret(s);
}

// ---- spawning ----

// Spawning step (creature, dt).
GUEST_FN(f_0016ed04) {
    const u32 self = r0;
    SpawnerCreature& s = S(self);
    if (!s.spawning) return ret(self);
    // Time gathers only while spawning is on, which keeps the high starting value untouched until
    // then.
    s.spawnTimer += r1;
    // The comparison is strict and the timer later restarts at 0, dropping any overshoot. With an
    // interval of 3000 and frames of 16, a step comes after 188 frames, at 3008.
    if (!(float(s.spawnTimer) > tf(kSpawnInterval, sp))) return ret(self);
    // The limit is tested only once a step is due, so the group closes one interval after the last
    // creature. The timer is not reset here, so later frames just write the same 1 again. Until
    // the group is closed, the death of its last member unlocks nothing.
    if (s.spawnedCount >= s.spawnLimit) {
        if (s.group) ref<u8>(s.group + kGroupClosed) = 1;
        return ret(self);
    }
    // The node's matrix is stored by columns: the axes start at 0, 4 and 8, the position at 12.
    // Without a node it stays all zero.
    float m[16] = {};
    if (s.spawnNode) f_00230630(gaddr(m), s.spawnNode, 0, 0, sp);
    const float u1 = asf(lo32(f_00230b98(fbits(0.0f), fbits(1.0f), 0, 0, sp)));
    const float u2 = asf(lo32(f_00230b98(fbits(0.0f), fbits(1.0f), 0, 0, sp)));
    GuestVector random{}, direction{}, at{};
    f_00230a98(gaddr(&random), fbits(u1), fbits(u2), 0, sp);
    // Turns the random vector from the node's space into the world, so the launch directions
    // follow the way the creature faces. For row 0 this is m[0]*x + m[4]*y + m[8]*z.
    for (int row = 0; row < 3; row++)
        direction.v[row] = m[row] * random.v[0] + m[4 + row] * random.v[1] + m[8 + row] * random.v[2];
    direction.v[3] = 0.0f;
    // The random numbers have been drawn by now, so a paused step uses them up just like a real
    // one.
    if (S(self).spawnPaused) {
        S(self).spawnedCount++;
        S(self).spawnTimer = 0;
        return ret(self);
    }
    at.v[0] = m[12], at.v[1] = m[13], at.v[2] = m[14], at.v[3] = m[15];
    SharedSlot spawned{};
    f_00226218(gaddr(&spawned), S(self).base.base.world, kMemberType, gaddr(&at),
               StackArgs(sp, {gaddr(&direction)}).sp);
    // If no creature was created, only the launch and the group are skipped; the step still counts
    // below, so failures cannot make the spawner run past its limit.
    if (const u32 member = spawned.ptr.obj) {
        GuestVector v{};
        const float speed = tf(kLaunchSpeed, sp);
        for (int k = 0; k < 3; k++) v.v[k] = direction.v[k] * speed;
        vcall(member, EntitySlot::SetLinearVelocity, gaddr(&v), 0, 0, sp);
        // A newcomer takes over the spawner's remaining slow motion, otherwise it would move at
        // full speed beside a slowed parent.
        if (S(self).base.base.flags & EF_SLOW_MOTION)
            vcall(member, CreatureEntitySlot::ApplyAreaEffect, u32(S(self).base.base.slowMotionTime), 0, 0,
                  sp);
        if (const u32 group = S(self).group) {
            // The count goes up together with storing the pointer. A member holding an uncounted
            // record could find it freed when the spawner lets go.
            f_00172e04(group, 0, 0, 0, sp);
            ref<u32>(member + kMemberGroup) = group;
        }
    }
    // Gives back this function's reference to the new creature, also when the slot is empty.
    f_00065634(gaddr(&spawned), 0, 0, 0, sp);
    S(self).spawnedCount++;
    S(self).spawnTimer = 0;
    return ret(self);
}

// FrameUpdate (creature, dt).
GUEST_FN(f_0016eef0) {
    const u32 self = r0, dt = r1;
    f_0016e8b8(self, dt, 0, 0, sp);
    // The base update can remove the creature, and nothing below may then run on it.
    if (S(self).base.base.flags & EF_REMOVED) return ret(self);
    const u8 flag = u8(tw(kProbeFlag, sp));
    f_0017ff84(self, fbits(tf(kBodyHeight, sp)), tw(kProbeValue, sp), flag != 0 ? 1 : 0, sp);
    // Comes before the behaviour update, so a state that starts the spawning in this frame gets
    // its first step in the next one.
    f_0016ed04(self, dt, 0, 0, sp);
    f_0016c7d0(self, dt, 0, 0, sp);
    if (kHookAfterBehaviour) f_0016c9a8(self, 0, 0, 0, sp);
    if (const u32 rig = S(self).base.base.ragdoll) f_0011426c(rig, 1, 0, 0, sp);
    return ret(self);
}

// StartSpawning (creature): the group counter, the start sound and the unlock, once.
GUEST_FN(f_0016fbb0) {
    const u32 self = r0;
    // A second call must stop here, since it would overwrite the group pointer and lose the first
    // record along with its members' count.
    if (S(self).spawning) return ret(self);
    u32 group = cu::alloc_object(kGroupBytes, sp);
    // Initialising marks the record as held by the spawner, which keeps it alive even while no
    // member exists.
    if (group) f_001730b8(group, 0, 0, 0, sp);
    S(self).spawning = 1;
    S(self).group = group;
    cu::LocalText sound(kSpawnSound, sp);
    f_0017e1e8(self, sound.addr(), 0, 0, sp);
    unlock(kUnlockSpawning, sp);
    return ret(self);
}

// The activation: met before its spawning started, the creature unlocks an entry.
GUEST_FN(f_0016fab4) {
    // Must be tested before the base activation, which runs in either case.
    if (!S(r0).spawning) unlock(kUnlockUnprovoked, sp);
    return f_0016d46c(r0, r1, r2, r3, sp);
}

// ---- set-up and reactions ----

GUEST_FN(f_0016f5e4) {
    const u32 self = r0;
    f_0017f5f8(self, r1, r2, r3, sp);
    if (const u32 holder = S(self).base.base.model.ptr.obj) {
        cu::LocalText model(kModel, sp), texture(variant(self, sp) ? kTextureVariant : kTexture, sp);
        f_0005f200(holder, model.addr(), 2, 0, sp);
        f_0005be1c(holder, texture.addr(), 0, 0, sp);
        // The player takes the motion node's name as plain characters.
        if (const u32 player = ref<ModelHolder>(holder).player.ptr.obj)
            f_0005399c(player, gaddr(kAnimationSet), 0, 0, sp);
    }
    f_0017d0d4(self, 1, 0, 0, sp);
    // The holder is read again and the node looked up only now, after the model has been loaded
    // and f_0017d0d4 has run.
    if (const u32 holder = S(self).base.base.model.ptr.obj) {
        cu::LocalText node(kSpawnNodeName, sp);
        S(self).spawnNode = lo32(f_0005984c(holder, node.addr(), 1, 0, sp));
    }
    const float height = tf(kBodyHeight, sp);
    SharedPtr shape{};
    f_001a682c(gaddr(&shape), fbits(height), fbits(tf(kBodyRadius, sp)), 0, sp);
    f_00178598(self, gaddr(&shape), 0, 0, sp);
    if (const u32 body = S(self).base.base.body.ptr.obj) {
        GuestVector zero{};
        // Zero inertia and a zero angular factor keep contacts from turning the capsule, so it
        // stays upright while still being pushed about.
        body_set_mass_props(body, tf(kMass, sp), gaddr(&zero));
        body_set_damping(body, 0.0f, 0.0f);
        body_set_angular_factor(body, gaddr(&zero));
    }
    Entity& e = S(self).base.base;
    e.comOffset.m[12] = 0.0f;
    e.comOffset.m[13] = height * kMotionHeightFactor;
    e.comOffset.m[14] = 0.0f;
    e.comOffset.m[15] = 0.0f;
    // Drops the local reference to the shape; the body was built from it above.
    f_0011339c(gaddr(&shape), 0, 0, 0, sp);
    const u32 rig = cu::alloc_object(sizeof(RagdollRig), sp);
    // The rig is built from the creature and comes after its body. If the allocation fails the
    // field stays 0, which the frame update checks for.
    if (rig) f_0011ddb8(rig, self, 0, 0, sp);
    S(self).base.base.ragdoll = rig;
    S(self).base.base.collisionGroup = kGroup;
    S(self).base.base.collisionMask = kMask;
    f_0016c940(self, 0, 0, 0, sp);
    push(self, root_state(self, sp), sp);
    return ret(self);
}

// Voice-event reaction (creature, source, code).
GUEST_FN(f_0016fdb4) {
    const u32 self = r0, source = r1, code = r2;
    f_0016d398(self, source, code, 0, sp);
    if (code == 3) {
        if (const u32 target = lo32(f_00177ff8(self, 0, 0, 0, sp))) f_0017c358(self, target, 0, 0, sp);
        f_0016c940(self, 0, 0, 0, sp);
        // The root state is built before the clip sequence so that it can stand in for it: if no
        // sequence can be allocated, the creature goes straight back to its root behaviour.
        const u32 follow = root_state(self, sp);
        const u32 sequence = new_state(sp);
        if (!sequence) {
            push(self, follow, sp);
            return ret(self);
        }
        cu::LocalText n1(kClipN1, sp), n2(kClipN2, sp);
        f_0014eba8(sequence, machine(self), n1.addr(), 0, sp);
        f_0014eb48(sequence, n2.addr(), 0, 0, sp);
        // The root state is queued behind both clips, so the creature plays the alert, then its
        // end, and then resumes normal behaviour.
        if (follow) f_0014e978(sequence, follow, 0, 0, sp);
        push(self, sequence, sp);
        return ret(self);
    }
    if (code == 0) {
        const u32 where = lo32(vcall(self, EntitySlot::GetPosition, 0, 0, 0, sp));
        const u32 nest = lo32(f_0021e3ec(S(self).base.base.world, where, 0, 0, sp));
        // The lookup by position may return some other entity, and only one of type 12 counts as a
        // nest. In this branch the running states are not reset, so giving up leaves the behaviour
        // as it was.
        if (!nest || ref<Entity>(nest).typeId != kNestType) return ret(self);
        const u32 s = new_state(sp);
        if (!s) return ret(self);
        cu::LocalText n3(kClipN3, sp);
        // The nest itself is the fifth argument and so goes on the guest stack.
        f_0014f570(s, machine(self), n3.addr(), 0, StackArgs(sp, {nest}).sp);
        push(self, s, sp);
    }
    return ret(self);
}
