// The creature class of types 34, 35 and 36: its fixed and tuning answers, the part-dependent
// queries, names and aim point the behaviour states ask, the attack and threat-signal gates,
// the ambush mode of type 35, and the set-up, per-frame update, voice reactions, movement
// orders and facing state of the class.
#include <vector>

#include "game/behaviour/behaviour_support.h"
#include "game/camera/animation/animation_types.h"
#include "game/camera/animation_layout.h"
#include "game/creatures/types_b/types_b_support.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/physics_records.h"
#include "guest_data.h"
#include "protos.h"

using ctb::C;
using ctb::E;

// Answers the behaviour states through the dispatch table below, with results that shift as the
// creature loses parts; the shared test is whether parts 2 and 4 are both intact. Set-up loads
// model and texture, builds the body and then the rig, and pushes a root state that depends on the
// type. The frame update refreshes the stored part-loss flag before it runs the later steps and
// ends with the rig's pose. Reactions and move orders empty the controller before pushing their
// own state, so they replace what was running. The signal gates look at the type-35 ambush state
// first and at the parts after it.
GUEST_TABLE(vt_CreatureType34, f_00170774, f_001707f8, f_00137b98, f_001703e8, f_00170440, f_0016e488,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0017042c, f_00137bd0, f_00137bd0,
            f_0016c6d0, f_0016c6d0, f_00137b98, f_0016c6d0, f_0016c6d0, f_0016c6d0, f_001704e0, f_00179154,
            f_00137b98, f_00137b98, f_00171aac, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_0016c6d0, f_00137bcc, f_0017dfdc, f_00171698, f_00137bcc, f_00137bcc, f_001705e8, f_001705b8,
            f_00137bcc, f_0016d158, f_0016d100, f_0016d0a8, f_0016cfb8, f_00137b98, f_0017b808, f_00172014,
            f_0016cff0, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00170654, f_001791a8, f_00170654, f_0016c9b8, f_0016c6d0,
            f_00137b98, f_00137b98, f_0016da18, f_0016da18, f_00137bcc, f_0016d46c, f_0016e488, f_00137b98,
            f_00137b98, f_0016c8e8, f_00137b98, f_00137b98, f_00170618, f_00137b98, f_00137b98, f_00137bd0,
            f_0016d068, f_0016d028, f_0016c6d0, f_0016c6d0, f_00137bcc, f_00137b98, f_00173d64, f_00173d64,
            f_00137bcc, f_0017f9a8, f_0016c6d0, f_0016c6d0, f_001705b4, f_0016c6d0, f_0016c6d0, f_0016c6d0,
            f_001704d0, f_001704d8, f_00137b98, f_00170424, f_00172a38, f_0016c6d0, f_0016c6d0, f_00170664,
            f_001704fc, f_001704c8, f_00170714, f_001706b0, f_00137b98, f_00170fd0, f_00170e28, f_00170efc,
            f_00170af4, f_00170904, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00170448, f_00170458,
            f_00170468, f_00170478, f_00170488, f_00170498, f_001704a8, f_001704b8, f_00170508, f_00171870,
            f_001717d8, f_00171974, f_0017083c, f_00170890, f_001709f8, f_001709ac);
GUEST_TABLE(vt_CreatureType34MotionState, f_0017076c, f_001707f0, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_CreatureType34PointEvents, f_00137bcc);
GUEST_TABLE(vt_CreatureType34IntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

namespace {

CreatureType34& T(u32 self) { return ref<CreatureType34>(self); }

// Tuning words (chosen for this class: the tuning record's creature rows).
constexpr u32 kWordHeight = 283, kWordRadius = 284, kWordMass = 285, kWordProbeFlag = 338;
// Both words are handed to the move state as raw 32-bit values in stack slots, so no float
// conversion takes place on the way.
constexpr u32 kWordMoveSpeed = 276, kWordTurnRate = 277;
// The words ending in 2 replace their partners when the creature is the variant.
constexpr u32 kWordQueryA = 617, kWordQueryA2 = 618, kWordQueryB = 627, kWordQueryB2 = 628;
constexpr u32 kWordSense = 825, kWordReach = 834;

// Game data of the class.
constexpr char16_t kModel[] = u"t34_model";
constexpr char16_t kMotionNode[] = u"t34_root";
constexpr char16_t kTextureVariant[] = u"t34_skin_c", kTextureAlt[] = u"t34_skin_b",
                   kTexture[] = u"t34_skin_a";
constexpr char16_t kVoice01[] = u"t34_voice01", kVoice02[] = u"t34_voice02", kVoice04[] = u"t34_voice04",
                   kVoice08[] = u"t34_voice08", kVoice10[] = u"t34_voice10", kVoice20[] = u"t34_voice20",
                   kVoice40[] = u"t34_voice40", kVoice80[] = u"t34_voice80";
// The names the behaviour states ask by both parts 2 and 4 intact (first) or not.
constexpr char16_t kIntactName[] = u"t34_lunge", kDamagedName[] = u"t34_crawl";
constexpr char16_t kIdleWhole[] = u"t34_idle", kIdleHurt[] = u"t34_idle_hurt";
constexpr char16_t kWalkWhole[] = u"t34_walk", kWalkHurt[] = u"t34_walk_hurt";
constexpr char16_t kRun[] = u"t34_run", kClimb[] = u"t34_climb", kDrop[] = u"t34_drop", kRoar[] = u"t34_roar",
                   kSniff[] = u"t34_sniff";
constexpr char16_t kTurnA[] = u"t34_turn_l", kTurnB[] = u"t34_turn_r", kTurnHurtA[] = u"t34_turn_l_hurt",
                   kTurnHurtB[] = u"t34_turn_r_hurt";
// The attack clip choice: N1..N8.
constexpr const char16_t* kAttackNames[8] = {u"t34_attack_a",      u"t34_attack_a_hurt", u"t34_attack_b",
                                             u"t34_attack_b_hurt", u"t34_attack_c",      u"t34_attack_c_hurt",
                                             u"t34_attack_d",      u"t34_attack_d_hurt"};
// Voice reactions N1..N8 and the moves M1..M4.
constexpr char16_t kReactNames[8][16] = {u"t34_react_1",  u"t34_react_2",  u"t34_react_3a", u"t34_react_3b",
                                         u"t34_react_4l", u"t34_react_4r", u"t34_react_4f", u"t34_react_5"};
constexpr char16_t kMoveA[] = u"t34_move_walk", kMoveB[] = u"t34_move_turn", kPlaceA[] = u"t34_place_walk",
                   kPlaceB[] = u"t34_place_turn";
// Names the gates compare with.
constexpr char16_t kBlockedWorld[] = u"level_calm";
constexpr char16_t kNoAttackClip[] = u"t34_recover", kNoAttackState[] = u"t34_leaping";
constexpr char16_t kNoSignalState[] = u"t34_hiding", kNoSignalClip[] = u"t34_burrow";
constexpr u32 kReactionThreshold = 400;
// The comparison is strict: a roll of 0.29 picks the alternate skin, a roll equal to the constant
// picks the plain one.
constexpr float kAltSkinChance = 0.3f;       // K1 of the texture roll
// Scales the capsule height into the vertical motion word: a height of 2.0 gives 1.0, half way up.
constexpr float kMotionFactor = 0.5f;        // K2 of the motion words
constexpr float kMoveArrival = 1.0f;         // K3
constexpr float kPlaceArrival = 0.5f;        // K4
constexpr float kAttackChance = 0.5f;        // T of the attack choice
constexpr float kAimDrop = 0.5f;             // K1 of the aim point
constexpr float kAimW = 1.0f;                // K2 of the aim point
// Both limits are exclusive, so a value of exactly 0.5 or -0.5 counts as neither side and gets the
// straight reaction.
constexpr float kTurnLeftLimit = 0.5f;       // H1
constexpr float kTurnRightLimit = -0.5f;     // H2
constexpr float kTurnLeftAngle = 1.5708f;    // A1
constexpr float kTurnRightAngle = -1.5708f;  // A2
constexpr float kFacingThreshold = 0.95f;
constexpr float kWholeSpeed = 1.0f, kHurtSpeed = 0.5f;
constexpr bool kBehaviourHook = true;
// The ambush mode in which type 35 handles signals like the other types; in a different mode the
// two signal functions return early.
constexpr u32 kAmbushHeld = 2;

// Goes through the creature's own table, so the answer is the one its class gives for that part
// number.
bool intact(u32 self, u32 part, u32 sp) { return ctb::part_intact(self, part, sp); }
// Parts 2 and 4 both intact (part 4 is not asked when part 2 is lost).
bool whole(u32 self, u32 sp) { return intact(self, 2, sp) && intact(self, 4, sp); }
// Yields the guest address of the constant text itself. Nothing is allocated, so a caller has
// nothing to free, unlike with the name queries that build a string.
u32 voice(const char16_t* name) { return gaddr(name); }

// Sets the primary table and the three sub-object tables together. Construction and destruction
// both use it, so a table added to the class belongs here.
void install(u32 self) {
    Entity& e = E(self);
    e.vtable = gaddr(vt_CreatureType34);
    e.motionStateVtable = gaddr(vt_CreatureType34MotionState);
    e.pointEventVtable = gaddr(vt_CreatureType34PointEvents);
    e.intervalEventVtable = gaddr(vt_CreatureType34IntervalEvents);
}

// The controller's current state, or 0.
u32 current_state(u32 self) {
    // The state list is circular with its head at the controller's `next` field. A `prev` that
    // points back at that head means the list is empty; otherwise `prev` is the last node, and its
    // state counts as the current one.
    const u32 machine = C(self).behaviour;
    if (!machine) return 0;
    const StateMachine& m = ref<StateMachine>(machine);
    if (m.prev == machine + offsetof(StateMachine, next)) return 0;
    return m.prev ? ref<StateNode>(m.prev).state : 0;
}
// A null state matches no name, so a gate that refuses on a match stays open when the controller
// is empty.
bool state_named(u32 state, const char16_t* name, u32 sp) {
    if (!state) return false;
    WString n{};
    beh::state_name(state, n, sp);
    cu::LocalText other(name, sp);
    const bool same = cu::wstr_equal(gaddr(&n), other.addr(), sp);
    // The state's name is an owned string, so the result is kept in a local and the string is
    // freed before returning.
    cu::wstr_free(n, sp);
    return same;
}
// Without a model holder or a player the answer is false, which the gates read as "that clip is
// not playing".
bool clip_named(u32 self, const char16_t* name, u32 sp) {
    const u32 holder = E(self).model.ptr.obj;
    const u32 player = holder ? ref<ModelHolder>(holder).player.ptr.obj : 0;
    if (!player) return false;
    cu::LocalText other(name, sp);
    return cu::wstr_equal(player + offsetof(AnimationPlayer, currentClip), other.addr(), sp);
}
// Type 35 whose current state answers the mode query with true for `x`: that state, else 0.
u32 ambush_state(u32 self, u32 x, u32 sp) {
    if (E(self).typeId != 35) return 0;
    const u32 state = current_state(self);
    if (!state) return 0;
    // Only the low byte of the result carries the boolean; the upper bits are masked off before
    // the test.
    return (lo32(vcall(state, StateSlot::IsModeState, x, 0, 0, sp)) & 0xFF) ? state : 0;
}
// Reads the field with no check of its own, so it may be given only a nonzero result of
// ambush_state.
u32 ambush_mode(u32 state) { return ref<u32>(state + AMBUSH_STATE_MODE); }

u32 animation_player(u32 self) {
    const u32 holder = E(self).model.ptr.obj;
    return holder ? ref<ModelHolder>(holder).player.ptr.obj : 0;
}

// Empties the controller and pushes a clip sequence of the names that goes on with a fresh
// plain root state.
void push_sequence(u32 self, const std::vector<const char16_t*>& names, u32 sp) {
    // Emptying comes first because both states below are built on the same controller and must not
    // be cleared with the old ones. `names` must hold at least one entry, since the first is read
    // unconditionally.
    f_0016c940(self, 0, 0, 0, sp);
    // Built before the sequence, so a failed sequence allocation has to destroy it by hand. The
    // controller is then left empty.
    const u32 follow = ctb::make_state(self, f_00158238, 0, 0, 0, sp);
    const u32 seq = ctb::alloc_state(sp);
    if (!seq) {
        if (follow) beh::destroy_state(follow, sp);
        return;
    }
    {
        cu::LocalText first(names[0], sp);
        f_0014eba8(seq, C(self).behaviour, first.addr(), 0, sp);
    }
    // The first name went in through the constructor; the rest are appended in order, so the
    // vector's order is the playing order.
    for (size_t i = 1; i < names.size(); i++) {
        cu::LocalText next(names[i], sp);
        f_0014eb48(seq, next.addr(), 0, 0, sp);
    }
    f_0014e978(seq, follow, 0, 0, sp);
    ctb::push_state(self, seq, sp);
}

// Empties the controller and pushes a move-to state toward the point.
void push_move(u32 self, const char16_t* a, const char16_t* b, float arrival, const float point[4],
               bool end_flag, u32 sp) {
    // The controller is emptied even if the allocation below fails; push_state then ignores the
    // null state and nothing takes its place.
    f_0016c940(self, 0, 0, 0, sp);
    cu::LocalText first(a, sp), second(b, sp);
    // The constructor takes four arguments in registers; speed, turn rate, arrival distance, the
    // four point floats and the end flag follow on the guest stack in exactly this order.
    const u32 state = ctb::alloc_state(sp);
    if (state)
        f_0014e124(state, C(self).behaviour, first.addr(), second.addr(),
                   StackArgs(sp, {ctb::tuning_word(kWordMoveSpeed, sp), ctb::tuning_word(kWordTurnRate, sp),
                                  fbits(arrival), fbits(point[0]), fbits(point[1]), fbits(point[2]),
                                  fbits(point[3]), end_flag ? 1u : 0u})
                       .sp);
    ctb::push_state(self, state, sp);
}

}  // namespace

// ---- construction and destruction ----

GUEST_FN(f_001707b0) {
    // The base part is constructed first and the tables are installed last, so that this class's
    // tables are the ones left in the finished object.
    f_0016ccd4(r0, r1, r2, r3, sp);
    T(r0).altSkin = 0;
    install(r0);
    return ret(r0);
}
// Puts this class's tables back before the base teardown, the way a C++ destructor does, so
// teardown starts from this class's answers.
GUEST_FN(f_00170774) {
    install(r0);
    return f_0016cec8(r0, 0, 0, 0, sp);
}
// The destructor still writes to the object, so the block may be passed to f_0027e660 only
// afterwards. The returned address is just the old value.
GUEST_FN(f_001707f8) {
    f_00170774(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
// Reached through the motion-state sub-object, which sits 4 bytes into the creature. A pointer of
// 0x1004 is moved back to 0x1000 before the primary destructor runs; the next function does the
// same for the deleting one.
GUEST_FN(f_0017076c) { return f_00170774(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001707f0) { return f_001707f8(r0 - 4, 0, 0, 0, sp); }

// ---- fixed and tuning answers ----

GUEST_FN(f_001703e8) {
    return ret(r1 == CREATURE34_CLASS_ID || r1 == CREATURE_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0);
}
// Sets type 36 apart from 34 and 35, which get 0.
GUEST_FN(f_0017042c) { return ret(E(r0).typeId == 36 ? 1 : 0); }
GUEST_FN(f_00170424) { return ret(1); }
// Gives 34 for types 35 and 36 as well. Code that must tell them apart reads the entity's typeId
// instead.
GUEST_FN(f_00170440) { return ret(34); }
GUEST_FN(f_001704c8) { return ret(5); }
GUEST_FN(f_001704d0) { return ret(0); }
GUEST_FN(f_001704d8) { return ret(6); }
GUEST_FN(f_00170508) { return ret(3); }
GUEST_FN(f_001704fc) { return ret(kReactionThreshold); }
GUEST_FN(f_001704e0) { return ret(lo32(vcall(r0, EntitySlot::IsAlive, r1, r2, 0, sp)) & 0xFF); }
GUEST_FN(f_001705b4) { return ret(r0, r1); }
GUEST_FN(f_00170448) { return ret(voice(kVoice01)); }
GUEST_FN(f_00170458) { return ret(voice(kVoice02)); }
GUEST_FN(f_00170468) { return ret(voice(kVoice04)); }
GUEST_FN(f_00170478) { return ret(voice(kVoice08)); }
GUEST_FN(f_00170488) { return ret(voice(kVoice10)); }
GUEST_FN(f_00170498) { return ret(voice(kVoice20)); }
GUEST_FN(f_001704a8) { return ret(voice(kVoice40)); }
GUEST_FN(f_001704b8) { return ret(voice(kVoice80)); }
// A plain creature reads word 617, the variant word 618; the next function does the same with 627
// and 628.
GUEST_FN(f_001705e8) { return ret(ctb::pair_word(r0, kWordQueryA, kWordQueryA2, sp)); }
GUEST_FN(f_001705b8) { return ret(ctb::pair_word(r0, kWordQueryB, kWordQueryB2, sp)); }
GUEST_FN(f_00170654) { return retf(ctb::tuning_float(kWordRadius, sp)); }
// Both values are passed to the class's own setters as raw tuning words, without conversion.
GUEST_FN(f_00170618) {
    vcall(r0, CreatureSlot::SetSense, ctb::tuning_word(kWordSense, sp), 0, 0, sp);
    vcall(r0, CreatureSlot::SetReach, ctb::tuning_word(kWordReach, sp), 0, 0, sp);
    return ret(r0);
}

// ---- root states (not pushed here) ----

GUEST_FN(f_00170664) { return ret(ctb::make_state(r0, f_00158238, 0, 0, 0, sp)); }
// Unlike the query above, it forwards three caller arguments to the constructor, the last through
// the guest stack. The caller gets the state, or 0, and has to push it itself.
GUEST_FN(f_001706b0) { return ret(ctb::make_state(r0, f_00157dac, r1, r2, r3, sp)); }

// ---- part-dependent queries and names ----

GUEST_FN(f_00170904) { return ret(whole(r0, sp) ? 1 : 0); }
// The exact opposite of the query above, worked out from the parts at the time of the call.
GUEST_FN(f_00170510) { return ret(whole(r0, sp) ? 0 : 1); }
GUEST_FN(f_0017055c) { return ret(intact(r0, 1, sp) ? 0 : 1); }
GUEST_FN(f_00170580) { return ret(intact(r0, 5, sp) ? 0 : 1); }
// Returns the flag stored by the frame update, so after a part is lost it can lag behind
// f_00170510 until the next update.
GUEST_FN(f_001705a4) { return ret(T(r0).partLost); }
GUEST_FN(f_001709ac) { return retf(whole(r0, sp) ? kWholeSpeed : kHurtSpeed); }
// Hands out the address of a constant, whereas the queries below write a new string into the
// caller's slot.
GUEST_FN(f_00170950) { return ret(gaddr(whole(r0, sp) ? kIntactName : kDamagedName)); }
// By-value result: r0 is the slot for the string and r1 the creature. The string written there
// belongs to the caller.
GUEST_FN(f_00170e28) {
    ctb::new_name(r0, whole(r1, sp) ? kIdleWhole : kIdleHurt, sp);
    return ret(r0);
}
GUEST_FN(f_00170efc) {
    ctb::new_name(r0, whole(r1, sp) ? kWalkWhole : kWalkHurt, sp);
    return ret(r0);
}
// This name and the three after it do not depend on the parts, so the creature argument is not
// looked at.
GUEST_FN(f_00170af4) {
    ctb::new_name(r0, kRun, sp);
    return ret(r0);
}
GUEST_FN(f_00170b98) {
    ctb::new_name(r0, kClimb, sp);
    return ret(r0);
}
GUEST_FN(f_00170c3c) {
    ctb::new_name(r0, kDrop, sp);
    return ret(r0);
}
GUEST_FN(f_00170ce0) {
    ctb::new_name(r0, kRoar, sp);
    return ret(r0);
}
GUEST_FN(f_00170d84) {
    ctb::new_name(r0, kSniff, sp);
    return ret(r0);
}
// Aim point (out, creature): the position, lowered along the node's second axis when a part of
// the pair is lost.
GUEST_FN(f_001709f8) {
    const u32 out = r0;
    const u32 self = r1;
    GuestVector& o = ref<GuestVector>(out);
    // Taken as a copy, so the calls that follow and the writes to the output cannot change it.
    const GuestVector p = ref<GuestVector>(lo32(vcall(self, EntitySlot::GetPosition, 0, 0, 0, sp)));
    if (whole(self, sp)) {
        o = p;
        return ret(out);
    }
    GuestVector u{};
    f_0017ea40(gaddr(&u), self, 0, 0, sp);
    // With a height of 2.0 the drop is 1.0: position (3, 5, 1) and axis (0, 1, 0) give the aim
    // point (3, 4, 1).
    const float drop = ctb::tuning_float(kWordHeight, sp) * kAimDrop;
    for (int i = 0; i < 3; i++) o.v[i] = p.v[i] - u.v[i] * drop;
    // The lowered point gets a fixed fourth component, while the whole creature's point keeps the
    // one from its position.
    o.v[3] = kAimW;
    return ret(out);
}
// Even indices are the whole clips and the following odd ones their hurt versions. With parts 1
// and 3 intact a roll picks 0 or 2; with part 1 alone the base is 4; without part 1 it is 6
// whatever part 3 says. Example: parts 1 and 3 intact, roll 0.7, part 4 lost gives 2 + 1 = 3,
// t34_attack_b_hurt.
GUEST_FN(f_00172b08) {
    const u32 self = r0;
    const bool w = whole(self, sp);
    int pick;
    if (intact(self, 1, sp) && intact(self, 3, sp))
        pick = asf(lo32(f_00230c80(0, 0, 0, 0, sp))) < kAttackChance ? 0 : 2;
    else if (intact(self, 1, sp))
        pick = 4;
    else
        pick = 6;
    return ret(gaddr(kAttackNames[pick + (w ? 0 : 1)]));
}

// ---- gates ----

GUEST_FN(f_00170714) {
    const u32 self = r0;
    if (!(lo32(f_0016c6d4(self, 0, 0, 0, sp)) & 0xFF)) return ret(0);
    if (!(lo32(vcall(self, CreatureSlot::AttackGateB, 0, 0, 0, sp)) & 0xFF)) return ret(0);
    cu::LocalText blocked(kBlockedWorld, sp);
    const u32 world = E(self).world;
    if (world && cu::wstr_equal(world + offsetof(GameWorld, levelName), blocked.addr(), sp)) return ret(0);
    return ret(1);
}
// Opens only for a living creature that has lost part 2 or 4. A missing player or an empty
// controller does not close it, because the name tests then report no match.
GUEST_FN(f_00171870) {
    const u32 self = r0;
    if (!(lo32(vcall(self, EntitySlot::IsAlive, r1, r2, 0, sp)) & 0xFF)) return ret(0);
    if (whole(self, sp)) return ret(0);
    if (!(lo32(vcall(self, CreatureSlot::AttackGateA, 0, 0, 0, sp)) & 0xFF)) return ret(0);
    if (clip_named(self, kNoAttackClip, sp)) return ret(0);
    if (state_named(current_state(self), kNoAttackState, sp)) return ret(0);
    return ret(1);
}
// Needs a rig that passes its own check, then two part conditions: either the pair 2 and 4 or part
// 5, and either part 1 or part 3. With part 2 lost, parts 5 and 3 are enough; with 2 and 5 lost
// the answer is 0.
GUEST_FN(f_00172a38) {
    const u32 self = r0;
    if (!(lo32(f_0016d9a0(self, 0, 0, 0, sp)) & 0xFF)) return ret(0);
    const u32 rig = E(self).ragdoll;
    if (!rig || !(lo32(f_00112bf0(rig, 0, 0, 0, sp)) & 0xFF)) return ret(0);
    if (!whole(self, sp) && !intact(self, 5, sp)) return ret(0);
    return ret(intact(self, 1, sp) || intact(self, 3, sp) ? 1 : 0);
}
// Forwards the signal only while the creature is whole, and f_00171974 acts only when it is not,
// so for a given condition at most one of the two gets through. A type 35 in ambush drops the
// signal unless its mode is 2.
GUEST_FN(f_001717d8) {
    const u32 self = r0, range = r1;
    if (const u32 st = ambush_state(self, range, sp))
        if (ambush_mode(st) != kAmbushHeld) return ret(self);
    if (whole(self, sp)) f_0016c9fc(self, range, 0, 0, sp);
    return ret(self);
}
GUEST_FN(f_00171974) {
    const u32 self = r0, x = r1;
    if (const u32 st = ambush_state(self, x, sp))
        if (ambush_mode(st) != kAmbushHeld) return ret(self);
    if (whole(self, sp)) return ret(self);
    // Needed as a separate test: with no controller the state-name check below would report no
    // match and let the signal through.
    if (!C(self).behaviour) return ret(self);
    if (state_named(current_state(self), kNoSignalState, sp)) return ret(self);
    if (clip_named(self, kNoSignalClip, sp)) return ret(self);
    f_0016caa8(self, 0, 0, 0, sp);
    return ret(self);
}
// Outside an ambush the answer is yes; during one it is yes only in mode 2.
GUEST_FN(f_0017083c) {
    if (const u32 st = ambush_state(r0, r1, sp)) return ret(ambush_mode(st) == kAmbushHeld ? 1 : 0);
    return ret(1);
}
// Touches the state only while a type 35 is in an ambush mode other than 2; for the other types it
// does nothing.
GUEST_FN(f_00170890) {
    if (const u32 st = ambush_state(r0, r1, sp))
        if (ambush_mode(st) != kAmbushHeld) f_0015c43c(st, 0, 0, 0, sp);
    return ret(r0);
}

// ---- set-up, frame, reactions, orders ----

GUEST_FN(f_00171aac) {
    // The base set-up has to come first, since the steps below use the model holder, body and
    // controller slots of the entity.
    const u32 self = r0;
    f_0017f5f8(self, r1, r2, r3, sp);
    const u32 holder = E(self).model.ptr.obj;
    if (holder) {
        cu::LocalText name(kModel, sp);
        f_0005f200(holder, name.addr(), 2, 0, sp);
    }
    // The variant is tested before the roll, so it draws no number and leaves altSkin at the 0 set
    // by the constructor.
    if (ctb::is_variant(self, sp)) {
        ctb::set_texture(self, kTextureVariant, sp);
    } else if (asf(lo32(f_00230c80(0, 0, 0, 0, sp))) < kAltSkinChance) {
        T(self).altSkin = 1;
        ctb::set_texture(self, kTextureAlt, sp);
    } else {
        ctb::set_texture(self, kTexture, sp);
    }
    if (const u32 player = animation_player(self)) f_0005399c(player, gaddr(kMotionNode), 0, 0, sp);
    f_0017d0d4(self, 1, 0, 0, sp);
    // The body gets its shape and mass before the rig is built for the same creature.
    ctb::upright_capsule_body(self, ctb::tuning_float(kWordHeight, sp), ctb::tuning_float(kWordRadius, sp),
                              ctb::tuning_float(kWordMass, sp), kMotionFactor, sp);
    ctb::build_rig(self, sp);
    // Clears the controller before the root state is made, so that root becomes the only state
    // after set-up.
    f_0016c940(self, 0, 0, 0, sp);
    u32 root;
    if (E(self).typeId == 35) {
        root = ctb::make_state(self, f_0015c484, 0, 0, 0, sp);
        // Applied while the state is not yet on the controller, so it is already adjusted when
        // pushed. The null test covers a failed allocation.
        if (root && (lo32(f_00178328(self, 0, 0, 0, sp)) & 0xFF)) f_0015c428(root, 0, 0, 0, sp);
    } else {
        root = ctb::make_state(self, f_00158238, 0, 0, 0, sp);
    }
    ctb::push_state(self, root, sp);
    return ret(self);
}

GUEST_FN(f_00171698) {
    const u32 self = r0, dt = r1;
    f_0016e8b8(self, dt, 0, 0, sp);
    // The base update can leave the entity marked as removed; nothing below may then run on it.
    if (E(self).flags & EF_REMOVED) return ret(self);
    // Height and radius stay raw words because both probe calls take them in registers as bits;
    // the flag is only the first byte of its word.
    const u32 height = ctb::tuning_word(kWordHeight, sp), radius = ctb::tuning_word(kWordRadius, sp);
    const u32 flag = ctb::tuning_byte(kWordProbeFlag, sp);
    if (lo32(f_00178d68(self, 0, 0, 0, sp)) & 0xFF) {
        f_00180430(self, height, radius, flag, sp);
        f_0017f08c(self, dt, 0, 0, sp);
    } else {
        f_0017ff84(self, height, radius, flag, sp);
    }
    // Refreshed after the base update and before the calls below, so that they see this frame's
    // parts when they read the flag.
    T(self).partLost = whole(self, sp) ? 0 : 1;
    f_0016c7d0(self, dt, 0, 0, sp);
    if (kBehaviourHook) f_0016c9a8(self, 0, 0, 0, sp);
    // Done last, so the rig follows the creature as this frame's steps have left it.
    ctb::follow_pose(self, sp);
    return ret(self);
}

// The reaction code is in r2. The base handler and the target lookup run for every code, but an
// unknown code returns before the controller is emptied, so the running state survives.
GUEST_FN(f_00172014) {
    const u32 self = r0, code = r2;
    f_0016d398(self, r1, r2, 0, sp);
    const u32 target = lo32(f_00177ff8(self, 0, 0, 0, sp));
    std::vector<const char16_t*> names;
    u32 skip = 0;
    switch (s32(code)) {
        case 1: {
            names = {kReactNames[0]};
            f_0017c358(self, target, 0, 0, sp);
            if (const u32 player = animation_player(self)) {
                cu::LocalText clip(kReactNames[0], sp);
                // The start offset is drawn with half the clip's length as its bound: a length of
                // 900 gives 450. A length of 1 or less gives a half of 0 or below, and no skip is
                // made.
                const s32 d = s32(lo32(f_000519cc(player, clip.addr(), 0, 0, sp)));
                const s32 half = d >> 1;
                skip = half > 0 ? lo32(f_00230b70(0, u32(half), 0, 0, sp)) : 0;
            }
            break;
        }
        case 2:
            names = {kReactNames[1]};
            break;
        case 3:
            // Two clips: the second is queued behind the first in the same sequence.
            names = {kReactNames[2], kReactNames[3]};
            f_0017c358(self, target, 0, 0, sp);
            break;
        case 4: {
            // A value of 0.7 picks the left clip and a quarter turn of 1.5708 radians, -0.7 the
            // right clip and the opposite turn, and 0.2 the front clip with no turn.
            const float h = asf(lo32(f_0017af50(self, target, 4, 0, sp)));
            if (h > kTurnLeftLimit) {
                names = {kReactNames[4]};
                f_0017c12c(self, fbits(kTurnLeftAngle), 0, 0, sp);
            } else if (h < kTurnRightLimit) {
                names = {kReactNames[5]};
                f_0017c12c(self, fbits(kTurnRightAngle), 0, 0, sp);
            } else {
                names = {kReactNames[6]};
            }
            break;
        }
        case 5:
            names = {kReactNames[7]};
            break;
        default:
            return ret(self);
    }
    push_sequence(self, names, sp);
    // Must follow the push, because the sequence replaces what the controller was running and the
    // offset is meant for its clip.
    if (skip)
        if (const u32 player = animation_player(self)) f_00053d3c(player, skip, 0, 0, sp);
    return ret(self);
}

// The state is returned, not pushed, and is 0 when the allocation fails. The clip pair is chosen
// once, when it is built, so a part lost later does not change it.
GUEST_FN(f_00170fd0) {
    const u32 self = r0, target = r1;
    const bool w = whole(self, sp);
    cu::LocalText a(w ? kTurnA : kTurnHurtA, sp), b(w ? kTurnB : kTurnHurtB, sp);
    const u32 state = ctb::alloc_state(sp);
    if (state)
        f_0014d808(state, C(self).behaviour, a.addr(), b.addr(),
                   StackArgs(sp, {target, fbits(kFacingThreshold)}).sp);
    return ret(state);
}

GUEST_FN(f_001711dc) {
    const u32 self = r0;
    u32 t[16] = {};
    f_00136d58(gaddr(t), r1, 8, 0, sp);
    // The goal is the last four words of the sixteen-word transform, the same place where the body
    // set-up writes the motion words.
    const float point[4] = {asf(t[12]), asf(t[13]), asf(t[14]), asf(t[15])};
    push_move(self, kMoveA, kMoveB, kMoveArrival, point, false, sp);
    return ret(self);
}

GUEST_FN(f_00171424) {
    const u32 self = r0;
    // The point arrives split, two floats in registers and two on the guest stack. It is separate
    // from the transform in r1, which is applied to the creature before the move begins.
    const float point[4] = {asf(r2), asf(r3), asf(stack_arg(sp, 0)), asf(stack_arg(sp, 1))};
    u32 t[16] = {};
    f_00136d58(gaddr(t), r1, 8, 0, sp);
    f_0017edf8(self, gaddr(t), 0, 0, sp);
    f_0017802c(self, 0, 0, 0, sp);
    // Differs from the plain move order in its clips, in the tighter arrival distance of 0.5
    // against 1.0, and in the end flag being set.
    push_move(self, kPlaceA, kPlaceB, kPlaceArrival, point, true, sp);
    return ret(self);
}
