// The anchored creature (types 29 and 30): a sphere body of fixed mass that does not turn, three
// limbs whose bodies its states put into and take out of the physics world, an entrance sequence
// started by the entity events of codes 2 to 5, a part 0 whose hits are scaled while the limbs
// are out, and a glow that tints its lighting colour toward the target's.
#include <cstddef>
#include <cstring>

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
#include "game/world/physics/world_adapter.h"
#include "guest_data.h"
#include "protos.h"

namespace {

// The record is embedded in the creature and starts with its own table pointer, so f_00058070 must
// build it before use and f_000580a4 must end it. The lighting colour reads current; the update
// passes the record to f_000580a8 with the time step.
struct ApproachRecord {
    u32 vtable;
    float current, target, rate;
};
// The sizes must match the guest's memory layout: 436 bytes of creature, 16 of glow record, one
// flag byte and three of padding make 456. The checks below stop the build if a change to the base
// moves anything.
struct AnchoredCreature {
    Creature base;
    ApproachRecord glow;   // +436
    u8 limbBodiesInWorld;  // +452
    u8 pad[3];
};
static_assert(offsetof(AnchoredCreature, glow) == 436 &&
              offsetof(AnchoredCreature, limbBodiesInWorld) == 452);
static_assert(sizeof(AnchoredCreature) == 456);

using namespace creature;

AnchoredCreature& A(u32 c) { return ref<AnchoredCreature>(c); }

// Tuning words.
constexpr u32 kRadius = 336, kMass = 337, kProbeFlag = 338, kProbeValue = 339, kEntranceDepth = 350,
              kPart0Factor29 = 549, kPart0Factor30 = 554, kPairA29 = 613, kPairA30 = 614, kPairB29 = 623,
              kPairB30 = 624, kSenseValue = 825;
float tf(u32 index, u32 sp) { return tuning_float(index, sp); }
u32 tw(u32 index, u32 sp) { return tuning_word(index, sp); }

// Library data of the class.
constexpr char16_t kModel[] = u"creature_spitter";
constexpr char16_t kTexture29[] = u"creature_spitter_skin", kTexture30[] = u"creature_spitter_armoured_skin";
constexpr char16_t kMotionNode[] = u"root_motion";
constexpr char16_t kEntranceClipPlain[] = u"emerge", kEntranceClipMoved[] = u"emerge_front";
constexpr char16_t kTurnClipA[] = u"turn_left", kTurnClipB[] = u"turn_right";
constexpr float kTurnThreshold = 0.9f;
// The update skips its probe and aim step while one of these states runs.
constexpr char16_t kNoProbeStateA[] = u"AnchoredEntranceState", kNoProbeStateB[] = u"AnchoredSettleState";
// The query methods return the address of a row, so the text has to live as long as the program. A
// row holds 16 units including the terminating zero, which limits a name to 15 characters.
constexpr char16_t kVoices[8][16] = {u"spitter_v01", u"spitter_v02", u"spitter_v04", u"spitter_v08",
                                     u"spitter_v10", u"spitter_v20", u"spitter_v40", u"spitter_v80"};
constexpr char16_t kNames[7][24] = {u"spitter_idle",   u"spitter_move", u"spitter_move_fast",
                                    u"spitter_attack", u"spitter_hit",  u"spitter_retreat",
                                    u"spitter_death"};
constexpr float kGlowStart = 0.0f, kGlowRate = 0.001f;
constexpr float kFacingLimit = 0.5f;
constexpr float kEntranceOffset = 0.0f;
constexpr float kSurfaceProbeLength = 2.0f;
constexpr float kSettleAxisK = 0.0f, kSettleUpper = 0.7f, kSettleLower = -0.7f;
constexpr float kFloatSpeed = 2.0f, kFloatW = 0.0f;
constexpr float kLibraryConstant = 1.0f;
constexpr bool kHookAfterBehaviour = false;
// Physics filters.
constexpr s32 kGroup = 128, kMask = 6399, kProbeMaskWord = 7;
constexpr s32 kLimbGroup = 256, kLimbMask = 48183;
// Event codes of the entrance reaction.
constexpr u32 kEntranceFirst = 2, kEntranceLast = 5;

u32 machine(u32 c) { return A(c).base.behaviour; }
u32 physics(u32 c) {
    const u32 world = A(c).base.base.world;
    return world ? ref<GameWorld>(world).physicsWorld : 0;
}

// Adds or removes the bodies of the intact limbs.
void limb_bodies(u32 self, bool add, u32 sp) {
    // Parts 1 to 3 are the limbs; part 0 is never touched here. Without a rig or a physics world
    // nothing happens, yet both callers still change their flag afterwards.
    const u32 rig = A(self).base.base.ragdoll, world = physics(self);
    if (!rig || !world) return;
    const RagdollRig& r = ref<RagdollRig>(rig);
    for (u32 p = 1; p <= 3; p++) {
        // A limb that is no longer intact is passed over in both directions, so its bodies are
        // neither put back into the world nor taken out of it by this creature.
        if (!intact(self, p, sp) || !r.parts || p >= r.partCount) continue;
        const RagdollPart& part = ragdoll::part_at(r, p);
        // The loop stops at four bodies even if the count says more, which keeps the index within
        // four entries. A zero or negative count runs no step.
        for (s32 i = 0; i < part.bodyCount && i < 4; i++) {
            const u32 body = part.bodies[i];
            if (!body) continue;
            const u32 rigid = ref<RagdollBody>(body).rigidBody;
            if (!rigid) continue;
            if (add)
                world_add_body(world, rigid, kLimbGroup, kLimbMask);
            else
                world_remove_body(world, rigid);
        }
    }
}

u32 new_state(u32 sp) { return state_block(sp); }

u32 make_root_state(u32 self, u32 sp) {
    // The result is 0 when no block could be had. The state is bound to the creature's machine but
    // does not run yet; the caller still has to push it or attach it to another state.
    const u32 s = new_state(sp);
    if (s) f_0015295c(s, machine(self), 0, 0, sp);
    return s;
}

void push(u32 self, u32 state, u32 sp) { push_state(self, state, sp); }

bool in_named_state(u32 self, u32 sp) {
    // With no machine, or when f_001609f4 answers 0, there is no state to name and the answer is
    // no. The update then carries out its probe and aim step.
    if (!machine(self) || !lo32(f_001609f4(machine(self), 0, 0, 0, sp))) return false;
    WString name{};
    f_00160a00(gaddr(&name), machine(self), 0, 0, sp);
    // The comparison answers 1 when the texts differ, so a match shows up as no and has to be
    // negated. The name is a local string and is freed before returning, after both comparisons
    // are done.
    const bool named = !yes(f_0016b468(gaddr(&name), gaddr(kNoProbeStateA), 0, 0, sp)) ||
                       !yes(f_0016b468(gaddr(&name), gaddr(kNoProbeStateB), 0, 0, sp));
    cu::wstr_free(name, sp);
    return named;
}

void post(u32 self, s32 code, u32 sp) {
    // The event lives on this function's stack and is passed by address, with its two other fields
    // at 0.
    BehaviourEvent e{code, 0, 0};
    f_0016c7f4(self, gaddr(&e), 0, 0, sp);
}

}  // namespace

// The class's operations; the unnamed constant queries sit in the slots the behaviour states ask
// them by (CreatureQuerySlot), the rest as in the creature base. Slot 13 answers the hostile
// question as every creature does; the second selector notification has a slot of its own after
// the creature's.
GUEST_TABLE(vt_AnchoredCreature, f_0016b4c4, f_0016b558, f_00137b98, f_0016ab80, f_0016abd8, f_0016e488,
            f_00137b98, f_00137b98, f_0016abbc, f_00137b98, f_00137b98, f_0016abc4, f_00137bd0, f_00137bd0,
            f_0016c6d0, f_0016c6d0, f_00137b98, f_0016c6d0, f_0016c6d0, f_0016c6d0, f_0016ac8c, f_00179154,
            f_00137b98, f_00137b98, f_0016bc04, f_0017fcf8, f_00137b98, f_0017fc70, f_0016adc0, f_0016aca8,
            f_0016c6d0, f_00137bcc, f_0017dfdc, f_0016c508, f_00137bcc, f_00137bcc, f_0016add0, f_0016ae00,
            f_00137bcc, f_0016d158, f_0016d100, f_0016d0a8, f_0016cfb8, f_00137b98, f_00137b98, f_0016c020,
            f_0016cff0, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_0016b6f0, f_0016b794, f_0016b838,
            f_0016b8dc, f_0017ee9c, f_0017bf90, f_0016ae30, f_001791a8, f_0016adc8, f_0016c9b8, f_0016c6d0,
            f_0016aef4, f_0016ad88, f_0016da18, f_0016da18, f_00137bcc, f_0016d46c, f_0016e488, f_00137b98,
            f_00137b98, f_0016c8e8, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bd0,
            f_0016d068, f_0016d028, f_0016c6d0, f_0016c6d0, f_00137bcc, f_0016abe0, f_0016c6d0, f_00137b98,
            f_00137bcc, f_0017f9a8, f_0016c6d0, f_0016c6d0, f_0016c6d0, f_0016c6d0, f_0016c6d0, f_0016ae40,
            f_0016ac7c, f_0016ac84, f_00137b98, f_0016afe0, f_0016b030, f_0016c6d0, f_0016aed0, f_0016b370,
            f_0016ac74, f_0016ac7c, f_0016acb0, f_0016b3bc, f_00137b98, f_0016ba24, f_0016b5a8, f_0016b64c,
            f_0016b980, f_0016abec, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0016abf4, f_0016ac04,
            f_0016ac14, f_0016ac24, f_0016ac34, f_0016ac44, f_0016ac54, f_0016ac64, f_0016ac84, f_0016af1c);
GUEST_TABLE(vt_AnchoredCreatureMotionState, f_0016b4bc, f_0016b550, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_AnchoredCreaturePointEvents, f_00137bcc);
GUEST_TABLE(vt_AnchoredCreatureIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);
// The behaviour states ask their questions by slot number, so a missing or extra entry would send
// them to the wrong answer. The second selector notification has to remain the last entry.
static_assert(sizeof(vt_AnchoredCreature) / 4 == CreatureQuerySlot::SelectorNotifyB + 1);

namespace {
void install(u32 c) {
    ent::install_tables(c, vt_AnchoredCreature, vt_AnchoredCreatureMotionState,
                        vt_AnchoredCreaturePointEvents, vt_AnchoredCreatureIntervalEvents);
}
}  // namespace

// ---- construction and destruction ----

GUEST_FN(f_0016b50c) {
    f_0016ccd4(r0, r1, r2, 0, sp);
    // The base constructor runs first and the tables are then replaced by this class's own. The
    // glow record is built after that, and the flag starts at 0 because no limb body has been
    // added yet.
    install(r0);
    f_00058070(r0 + offsetof(AnchoredCreature, glow), 0, 0, 0, sp);
    A(r0).limbBodiesInWorld = 0;
    return ret(r0);
}
GUEST_FN(f_0016b4c4) {
    install(r0);
    // Teardown goes in the reverse order of construction: the glow record ends while the base part
    // is still whole, and f_0016cec8 then takes the base apart.
    f_000580a4(r0 + offsetof(AnchoredCreature, glow), 0, 0, 0, sp);
    return f_0016cec8(r0, 0, 0, 0, sp);
}
GUEST_FN(f_0016b558) { return ent::destroy_and_free(f_0016b4c4, r0, sp); }
// Calls through the motion state's table arrive 4 bytes into the creature. Both of these step back
// to its start before they destroy it.
GUEST_FN(f_0016b4bc) { return f_0016b4c4(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_0016b550) { return f_0016b558(r0 - 4, 0, 0, 0, sp); }

// ---- constant answers ----

GUEST_FN(f_0016ab80) {
    return ret(r1 == ANCHORED_CLASS_ID || r1 == CREATURE_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0);
}
GUEST_FN(f_0016abbc) { return ret(1); }
GUEST_FN(f_0016abc4) { return ret(A(r0).base.base.typeId == 30 ? 1 : 0); }
GUEST_FN(f_0016abd8) { return ret(29); }
GUEST_FN(f_0016abe0) { return ret(fbits(kLibraryConstant)); }
GUEST_FN(f_0016abec) { return ret(1); }
// The eight queries each hand out one row of the voice table. The address points at static text,
// so the caller must not free it.
GUEST_FN(f_0016abf4) { return ret(gaddr(kVoices[0])); }
GUEST_FN(f_0016ac04) { return ret(gaddr(kVoices[1])); }
GUEST_FN(f_0016ac14) { return ret(gaddr(kVoices[2])); }
GUEST_FN(f_0016ac24) { return ret(gaddr(kVoices[3])); }
GUEST_FN(f_0016ac34) { return ret(gaddr(kVoices[4])); }
GUEST_FN(f_0016ac44) { return ret(gaddr(kVoices[5])); }
GUEST_FN(f_0016ac54) { return ret(gaddr(kVoices[6])); }
GUEST_FN(f_0016ac64) { return ret(gaddr(kVoices[7])); }
GUEST_FN(f_0016ac74) { return ret(u32(-1)); }
GUEST_FN(f_0016ac7c) { return ret(0); }
GUEST_FN(f_0016ac84) { return ret(4); }
// The question is passed on through the table instead of being answered here, so the result stays
// in step with whatever IsAlive says for this creature.
GUEST_FN(f_0016ac8c) { return vcall(r0, EntitySlot::IsAlive, r1, r2, r3, sp); }
GUEST_FN(f_0016aca8) { return ret(fbits(0.5f)); }
GUEST_FN(f_0016acb0) { return ret(1); }
GUEST_FN(f_0016adc0) { return ret(22); }
GUEST_FN(f_0016adc8) { return ret(fbits(1.0f)); }
// The variant picks the tuning word: 614 when variant() says yes, 613 when it says no. The next
// query does the same with 624 and 623.
GUEST_FN(f_0016add0) { return ret(tw(variant(r0, sp) ? kPairA30 : kPairA29, sp)); }
GUEST_FN(f_0016ae00) { return ret(tw(variant(r0, sp) ? kPairB30 : kPairB29, sp)); }
GUEST_FN(f_0016ae30) { return ret(fbits(tf(kRadius, sp))); }
GUEST_FN(f_0016b5a8) { return name_out(r0, kNames[0], sp); }
GUEST_FN(f_0016b64c) { return name_out(r0, kNames[1], sp); }
GUEST_FN(f_0016b6f0) { return name_out(r0, kNames[2], sp); }
GUEST_FN(f_0016b794) { return name_out(r0, kNames[3], sp); }
GUEST_FN(f_0016b838) { return name_out(r0, kNames[4], sp); }
GUEST_FN(f_0016b8dc) { return name_out(r0, kNames[5], sp); }
GUEST_FN(f_0016b980) { return name_out(r0, kNames[6], sp); }

// Text differs (string, UTF-16 literal): length first, then the units.
GUEST_FN(f_0016b468) {
    const WString& s = ref<WString>(r0);
    // The string is measured by its two pointers in bytes, so halving the distance gives UTF-16
    // units and no terminator is needed. "abc" against "abcd" is 3 against 4 units and returns 1
    // at once; two empty texts return 0.
    const u32 n = (s.end - s.begin) / 2;
    u32 m = 0;
    while (ref<u16>(r1 + 2 * m)) m++;
    if (n != m) return ret(1);
    for (u32 i = 0; i < n; i++)
        if (ref<u16>(s.begin + 2 * i) != ref<u16>(r1 + 2 * i)) return ret(1);
    return ret(0);
}

// ---- limbs and checks ----

GUEST_FN(f_0016acb8) {
    // Answers yes when none of the three limbs is left.
    for (u32 p = 1; p <= 3; p++)
        if (intact(r0, p, sp)) return ret(0);
    return ret(1);
}
GUEST_FN(f_0016ad20) {
    // Answers yes when all three limbs are left, so it is not the opposite of f_0016acb8: a
    // creature that has lost one limb gets no from both.
    for (u32 p = 1; p <= 3; p++)
        if (!intact(r0, p, sp)) return ret(0);
    return ret(1);
}
GUEST_FN(f_0016b030) {
    return ret(yes(f_0016c6d4(r0, 0, 0, 0, sp)) && yes(f_0016ad20(r0, 0, 0, 0, sp)) ? 1 : 0);
}
GUEST_FN(f_0016afe0) {
    if (!yes(f_0016d9a0(r0, 0, 0, 0, sp))) return ret(0);
    // After f_0016d9a0 agrees, part 0 has to be intact and at least one limb must remain. One lost
    // limb does not block this, while f_0016b030 above demands all three.
    return ret(intact(r0, 0, sp) && !yes(f_0016acb8(r0, 0, 0, 0, sp)) ? 1 : 0);
}
// Facing check (creature): alive, some limb left, and its up axis close to the target's.
GUEST_FN(f_0016af44) {
    const u32 self = r0;
    if (!ask(self, EntitySlot::IsAlive, 0, sp) || yes(f_0016acb8(self, 0, 0, 0, sp))) return ret(0);
    const u32 target = lo32(f_00177ff8(self, 0, 0, 0, sp));
    if (!target) return ret(0);
    GuestVector a{}, b{};
    f_0017ea40(gaddr(&a), target, 0, 0, sp);
    f_0017ea40(gaddr(&b), self, 0, 0, sp);
    // For axes of unit length the dot product is the cosine of the angle between them, so a limit
    // of 0.5 accepts less than 60 degrees. A difference of 45 degrees gives about 0.71 and passes;
    // exactly 60 gives 0.5 and fails.
    const float dot = a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2];
    return ret(dot > kFacingLimit ? 1 : 0);
}
GUEST_FN(f_0016aed0) {
    vcall(r0, CreatureSlot::SetSense, fbits(tf(kSenseValue, sp)), 0, 0, sp);
    return ret(r0);
}
// Two entity notifications (creature, code, ...) and (creature, x, code, ...): code 4 is an
// event 11 for the state machine.
GUEST_FN(f_0016aef4) {
    if (r1 == 4) post(r0, CreatureEvent::SelectorFour, sp);
    return ret(r0);
}
GUEST_FN(f_0016af1c) {
    if (r2 == 4) post(r0, CreatureEvent::SelectorFour, sp);
    return ret(r0);
}

// AcceptBodyHit (creature, body, hit record).
GUEST_FN(f_0016ad88) {
    const HitRecord& h = ref<HitRecord>(r2);
    // Explosions and hits with flag bit 0 set are accepted whatever the limbs do. For other hits
    // the answer is the limb flag itself, so they count while the limb bodies are in the physics
    // world.
    if ((h.flags & 0x1) || h.event_type == HIT_KIND_EXPLOSION) return ret(1);
    return ret(A(r0).limbBodiesInWorld);
}

// Hit pre-filter (creature, hit record): part 0 hits are scaled while the limbs are out.
GUEST_FN(f_0016ae40) {
    HitRecord& h = ref<HitRecord>(r1);
    if (h.event_type == HIT_KIND_EXPLOSION || h.event_type == HIT_KIND_PLAYER_ATTACK) return ret(r0);
    // The scaling applies when limbBodiesInWorld is 0, that is, while the limb bodies are out of
    // the physics world. Explosions and player attacks have already left with their full amount.
    // With a factor of 0.5, a hit of 40 on part 0 would become 20.
    if (h.part != 0 || A(r0).limbBodiesInWorld) return ret(r0);
    h.amount = h.amount * tf(variant(r0, sp) ? kPart0Factor30 : kPart0Factor29, sp);
    return ret(r0);
}

GUEST_FN(f_0016b21c) {
    // The flag makes repeated calls harmless: a second call returns before adding bodies that the
    // world already holds. The two functions have to be the ones that change the limbs, or the
    // flag and the world would disagree.
    if (A(r0).limbBodiesInWorld) return ret(r0);
    limb_bodies(r0, true, sp);
    A(r0).limbBodiesInWorld = 1;
    return ret(r0);
}
GUEST_FN(f_0016b2cc) {
    if (!A(r0).limbBodiesInWorld) return ret(r0);
    // A limb lost since the bodies were added is skipped by limb_bodies, so this takes out the
    // bodies of the remaining limbs.
    limb_bodies(r0, false, sp);
    A(r0).limbBodiesInWorld = 0;
    return ret(r0);
}

// Lighting colour (creature): tinted toward the target's while the glow is above 0.
GUEST_FN(f_0016b420) {
    const u32 own = lo32(f_00178ed0(r0, r1, r2, r3, sp));
    const float g = A(r0).glow.current;
    // Written as a negated test, so a glow that is not a number also falls back to the creature's
    // own colour. Without a target the own colour is returned as well, however strong the glow is.
    if (!(g > 0.0f)) return ret(own);
    const u32 target = lo32(f_00177ff8(r0, 0, 0, 0, sp));
    if (!target) return ret(own);
    const u32 v = lo32(f_00178ed0(target, 0, 0, 0, sp));
    return f_002307f4(v, own, fbits(g), 0, sp);
}

// ---- state factories ----

GUEST_FN(f_0016b370) { return ret(make_root_state(r0, sp)); }
GUEST_FN(f_0016b3bc) {
    // When no state block can be had the result is 0, and the caller has to cope with that.
    const u32 s = new_state(sp);
    if (s) f_001517c8(s, machine(r0), 0, 0, sp);
    return ret(s);
}
GUEST_FN(f_0016ba24) {
    const u32 s = new_state(sp);
    if (!s) return ret(0);
    cu::LocalText a(kTurnClipA, sp), b(kTurnClipB, sp);
    // The caller's r1 and the bits of the 0.9 threshold go on the guest stack, since the state,
    // the machine and the two clip names already fill the four registers.
    f_0014d808(s, machine(r0), a.addr(), b.addr(), StackArgs(sp, {r1, fbits(kTurnThreshold)}).sp);
    return ret(s);
}

// ---- set-up and update ----

GUEST_FN(f_0016bc04) {
    const u32 self = r0;
    // The base set-up comes first; the model, body, filter and rig settings that follow then
    // replace or extend what it prepared.
    f_0017f5f8(self, r1, r2, r3, sp);
    Entity& e = A(self).base.base;
    if (const u32 holder = e.model.ptr.obj) {
        cu::LocalText model(kModel, sp), texture(variant(self, sp) ? kTexture30 : kTexture29, sp);
        f_0005f200(holder, model.addr(), 2, 0, sp);
        f_0005be1c(holder, texture.addr(), 0, 0, sp);
        // The player takes the motion node's name as plain characters.
        if (const u32 player = ref<ModelHolder>(holder).player.ptr.obj)
            f_0005399c(player, gaddr(kMotionNode), 0, 0, sp);
    }
    f_0017d0d4(self, 1, 0, 0, sp);
    const float radius = tf(kRadius, sp);
    SharedPtr shape{};
    f_001a6a10(gaddr(&shape), fbits(radius), 0, 0, sp);
    f_00178598(self, gaddr(&shape), 0, 0, sp);
    f_0011339c(gaddr(&shape), 0, 0, 0, sp);
    if (const u32 body = A(self).base.base.body.ptr.obj) {
        // Zero inertia and a zero angular factor both keep Bullet from turning the sphere, so
        // contacts can push the creature but not roll it. Damping is 0, so its speed does not fade
        // by itself.
        GuestVector zero{};
        body_set_mass_props(body, tf(kMass, sp), gaddr(&zero));
        body_set_damping(body, 0.0f, 0.0f);
        body_set_angular_factor(body, gaddr(&zero));
    }
    Entity& en = A(self).base.base;
    // Elements 12 to 15 are the matrix's translation. The shift of minus one radius along Y is the
    // distance from the sphere's centre to its lowest point; a radius of 0.5 gives -0.5.
    en.comOffset.m[12] = 0.0f;
    en.comOffset.m[13] = -radius;
    en.comOffset.m[14] = 0.0f;
    en.comOffset.m[15] = 0.0f;
    const u32 rig = cu::alloc_object(sizeof(RagdollRig), sp);
    if (rig) f_0011ddb8(rig, self, 0, 0, sp);
    A(self).base.base.ragdoll = rig;
    // The flag is set to 1 just so that the next call gets past its guard. The constructor left it
    // at 0, and f_0016b2cc would then return at once without taking the limb bodies out. The rig
    // must already be stored, because the removal looks it up there.
    A(self).limbBodiesInWorld = 1;
    f_0016b2cc(self, 0, 0, 0, sp);
    A(self).base.base.collisionGroup = kGroup;
    A(self).base.base.collisionMask = kMask;
    A(self).base.base.probeMask = kProbeMaskWord;
    // Target and current start at the same value of 0, so the creature begins untinted and the
    // glow has nowhere to go until something changes its target.
    A(self).glow.target = kGlowStart;
    A(self).glow.rate = kGlowRate;
    A(self).glow.current = kGlowStart;
    f_0016c940(self, 0, 0, 0, sp);
    push(self, make_root_state(self, sp), sp);
    return ret(self);
}

GUEST_FN(f_0016c508) {
    const u32 self = r0, dt = r1;
    f_0016e8b8(self, dt, 0, 0, sp);
    // The base update may mark the creature removed. Stopping here keeps the probe, the behaviour
    // and the rig from working on it afterwards.
    if (A(self).base.base.flags & EF_REMOVED) return ret(self);
    // During the entrance and settle states the probe and aim step is left out, so that it does
    // not interfere with a position or pose those states control.
    if (!in_named_state(self, sp)) {
        const u8 flag = u8(tw(kProbeFlag, sp));
        f_00180430(self, fbits(tf(kRadius, sp)), tw(kProbeValue, sp), flag != 0 ? 1 : 0, sp);
        f_0017f08c(self, dt, 0, 0, sp);
    }
    f_0016c7d0(self, dt, 0, 0, sp);
    if (kHookAfterBehaviour) f_0016c9a8(self, 0, 0, 0, sp);
    // The glow moves after the behaviour has run, so a target that a state sets in this update
    // already counts. The rig comes last and works from the results of all the steps before it.
    f_000580a8(self + offsetof(AnchoredCreature, glow), dt, 0, 0, sp);
    if (const u32 rig = A(self).base.base.ragdoll) f_0011426c(rig, 1, 0, 0, sp);
    return ret(self);
}

// Entrance reaction (creature, source entity, code).
GUEST_FN(f_0016c020) {
    const u32 self = r0, source = r1, code = r2;
    f_0016d398(self, source, code, 0, sp);
    // The base reaction above has seen the code in any case. Codes outside 2 to 5 end here, before
    // the current behaviour is disturbed.
    if (code < kEntranceFirst || code > kEntranceLast) return ret(self);
    const char16_t* clip = kEntranceClipPlain;
    // Code 2 plays the plain clip where the creature stands. Codes 3 to 5 take the second clip and
    // try to move the creature to a surface near the source. If there is no source, no body or no
    // surface within 2.0, the clip still plays, but without the move.
    if (code != kEntranceFirst) {
        clip = kEntranceClipMoved;
        const u32 body = source ? ref<Entity>(source).body.ptr.obj : 0;
        GuestVector from{}, hit{}, normal{};
        if (body) body_origin(body, gaddr(&from));
        if (body && yes(f_0021d090(A(self).base.base.world, gaddr(&from), gaddr(&hit), gaddr(&normal),
                                   StackArgs(sp, {fbits(kSurfaceProbeLength)}).sp))) {
            f_0017edc0(self, gaddr(&hit), 0, 0, sp);
            const float radius = tf(kRadius, sp);
            f_00180430(self, fbits(radius), fbits(radius), 1, sp);
            if (const u32 own = A(self).base.base.body.ptr.obj) {
                GuestVector rows[3]{}, at{};
                for (int i = 0; i < 3; i++) body_basis_row(own, i, gaddr(&rows[i]));
                // The position is read after the move to the surface and the probe, so the depth
                // is measured from the new place and not from the old one.
                const GuestVector here = ent::position(self, sp);
                const float depth = tf(kEntranceDepth, sp);
                // The third component of each basis row forms the body's local Z axis, and the
                // other two axes drop out because their factor is 0. With no rotation and a depth
                // of 1.5, the body ends up 1.5 further along Z.
                for (int k = 0; k < 3; k++)
                    at.v[k] =
                        here.v[k] + kEntranceOffset * (rows[k].v[0] + rows[k].v[1]) + depth * rows[k].v[2];
                at.v[3] = kEntranceOffset;
                body_set_origin(own, gaddr(&at));
            }
        }
    }
    f_0016c940(self, 0, 0, 0, sp);
    const u32 root = make_root_state(self, sp);
    const u32 sequence = new_state(sp);
    // Without a sequence block the root state is pushed alone, so the creature skips its entrance
    // but still gets a behaviour.
    if (!sequence) {
        push(self, root, sp);
        return ret(self);
    }
    cu::LocalText first(clip, sp);
    f_0014eba8(sequence, machine(self), first.addr(), 0, sp);
    // The root state is handed to the sequence and not pushed itself, so the push below sets a
    // single state going and the entrance has its follow-up with it.
    if (root) f_0014e978(sequence, root, 0, 0, sp);
    push(self, sequence, sp);
    return ret(self);
}

// Settle check (creature).
GUEST_FN(f_0016b070) {
    const u32 self = r0;
    GuestVector up{};
    f_0017ea40(gaddr(&up), self, 0, 0, sp);
    if (yes(f_00178d68(self, 0, 0, 0, sp))) {
        post(self, CreatureEvent::Response, sp);
        GuestVector fwd{}, v{};
        f_0017e868(gaddr(&fwd), self, 0, 0, sp);
        float d[3], n2 = 0.0f;
        // The drift direction is up minus forward, scaled to a speed of 2. For up (0, 1, 0) and
        // forward (0, 0, 1) the difference is (0, 1, -1) with length 1.41, which gives about (0,
        // 1.41, -1.41). Equal vectors have length 0 and give no velocity instead of a division by
        // zero.
        for (int k = 0; k < 3; k++) d[k] = up.v[k] - fwd.v[k], n2 += d[k] * d[k];
        const float n = cu::c_sqrtf(n2, sp);
        for (int k = 0; k < 3; k++) v.v[k] = n > 0.0f ? kFloatSpeed * d[k] / n : 0.0f;
        v.v[3] = kFloatW;
        vcall(self, EntitySlot::SetLinearVelocity, gaddr(&v), 0, 0, sp);
        return ret(self);
    }
    // The factor of 0 removes the X and Z parts, so u is simply the height of the up axis: 1 when
    // upright, 0 on the side and -1 upside down.
    const float u = kSettleAxisK * up.v[0] + up.v[1] + kSettleAxisK * up.v[2];
    // Above 0.7, which is a tilt of less than about 45 degrees, the creature counts as upright. It
    // gets its response event and keeps its current state.
    if (u > kSettleUpper) {
        post(self, CreatureEvent::Response, sp);
        return ret(self);
    }
    f_0016c940(self, 0, 0, 0, sp);
    const u32 s = new_state(sp);
    if (s) {
        // Below -0.7 the creature lies on its back and gets the first state. Anything between the
        // limits, such as 0.2, is treated as lying on its side and gets the second.
        if (u < kSettleLower)
            f_00151f58(s, machine(self), 0, 0, sp);
        else
            f_00152834(s, machine(self), 0, 0, sp);
    }
    push(self, s, sp);
    return ret(self);
}
