// The leapers' root (types 34 to 36): what each (popped name, kind) leads to, by the target's
// squared distance against the attack range (equal is out of range), free slots, the parts left,
// the turn flag and the creature's attackability; the chase it builds by the parts; the leap's
// steps; and the slot tests (which take no slot).
#include <cmath>

#include "choice_root_scene.h"
#include "game/behaviour/behaviour_names.h"
#include "game/behaviour/creature_state_names.h"
#include "game/camera/debug/debug_settings.h"
#include "game/player/player_layout.h"
#include "protos.h"
#include "scene_physics.h"

using namespace choice;
using btest::Fixture;
using btest::narrow;

namespace {

constexpr s32 kPop = TransitionKind::Pop, kAlt = TransitionKind::PopAlternate;
// A random move: a strafe, or a retreat with or without a pause, by the draws.
constexpr const char* kRandomMove = "random move";

enum : u32 {
    kWholeSpeedWord = 275,
    kDamagedSpeedWord = 276,
    kWholeRunWord = 277,
    kTurnWord = 278,
    kRunDistanceWord = 288,
    kCueMinWord = 290,
    kCueMaxWord = 291,
    kStopWord = 292,
    kRangeWord = 293,
    kDamagedStopWord = 295,
    kLeapChanceWord = 307,
    kLeapChanceSecondWord = 308,
    kAttackChanceWord = 316,
};

void tune(Words& w) {
    w.setf(kWholeSpeedWord, 1.5f);
    w.setf(kDamagedSpeedWord, 0.5f);
    w.setf(kWholeRunWord, 4.0f);
    w.setf(kTurnWord, 2.5f);
    w.setf(kRunDistanceWord, 6.0f);
    w.set(kCueMinWord, 1200);
    w.set(kCueMaxWord, 3000);
    w.setf(kStopWord, 1.25f);
    w.setf(kRangeWord, 4.0f);
    w.setf(kDamagedStopWord, 0.75f);
    w.setf(kLeapChanceWord, 0.0f);
    w.setf(kLeapChanceSecondWord, 0.0f);
    w.setf(kAttackChanceWord, 0.0f);
}

u32 root(ChoiceScene& s) {
    const u32 st = beh::alloc_state(sizeof(AttackChoiceState34), sp());
    f_00158238(st, s.machine, 0, 0, sp());
    return st;
}

void fill_slots(ChoiceScene& s) { s.registry().counts[0] = s.registry().capacities[0]; }

struct Given {
    float target_z = 1;  // the owner stands at the origin; the range is 4 (squared)
    std::set<u32> parts{1, 2, 3, 4, 5};
    bool slots_full = false;
    bool engageable = false;  // anyone may engage, and the attack chance always passes
    bool turn_flag = false;
    bool attackable = true;
    bool target = true;
};

void prepare(ChoiceScene& s, Words& w, const Given& u) {
    s.animate({Fixture::clip("walk", 0, 20, true), Fixture::clip("run", 0, 20, true)});
    tune(w);
    s.parts = u.parts;
    s.owner_attackable = u.attackable;
    s.place(s.target, 0, 0, u.target_z);
    if (u.slots_full) fill_slots(s);
    if (u.engageable) {
        s.target_engageable();
        w.setf(kAttackChanceWord, 2.0f);
    }
    if (!u.target) ref<GameWorld>(s.world).target.ptr.obj = 0;
}

TEST(AttackChoiceState34, ResumeByPoppedNameAndKind) {
    struct Case {
        const char16_t* popped;
        s32 kind;
        Given given;
        const char* next;    // the pushed state's name
        s32 turn_flag = -1;  // the flag a pushed turn leaves, when it matters
    };
    Given whole, no_5, far, exact, full, far_full, engage, flagged, inert, no_target;
    no_5.parts = {1, 2, 3, 4};
    far.target_z = 3;
    exact.target_z = 2;
    full.slots_full = true;
    far_full.target_z = 3, far_full.slots_full = true;
    engage.engageable = true;
    flagged.turn_flag = true;
    inert.attackable = false;
    no_target.target = false;
    const Case cases[] = {
        {cnames::kFaceTargetClipState, kPop, whole, kRandomMove},  // no chance
        {cnames::kFaceTargetClipState, kPop, engage, "TurnToPointState", 0},
        {bnames::kAttackState, kPop, whole, "TurnToPointState", 0},
        {bnames::kAttackState, kPop, no_5, "ChargeState"},
        {cnames::kRetreatState, kPop, whole, "TurnToPointState", 1},
        {cnames::kBackOffState, kPop, whole, "TurnToPointState", 0},
        {bnames::kRoamState, kPop, whole, "TurnToPointState", 0},
        // Engagement: in range with a clear way, no leap: an attack, or a random move.
        {cnames::kTurnToPointState, kPop, whole, "AttackState"},
        {bnames::kBaseState, kPop, full, kRandomMove},
        {cnames::kStrafeState, kPop, far, "BehaviourState"},
        {cnames::kLeapAttackState, kPop, exact, "BehaviourState"},
        {cnames::kTurnToPointState, kPop, far_full, "StrafeState"},  // in sight
        {u"Other", kPop, whole, "RoamState"},
        {u"Other", kPop, no_5, "ChargeState"},
        {bnames::kAttackState, kAlt, whole, "FaceTargetClipState"},
        {bnames::kBaseState, kAlt, whole, "RoamState"},
        {cnames::kLeapAttackState, kAlt, whole, kRandomMove},
        {cnames::kLeapAttackState, kAlt, engage, "TurnToPointState", 0},
        {bnames::kRoamState, kAlt, whole, "TurnToPointState", 0},
        {cnames::kTurnToPointState, kAlt, flagged, "FaceTargetClipState"},
        {cnames::kTurnToPointState, kAlt, whole, "BehaviourState"},
        {cnames::kTurnToPointState, kAlt, full, "StrafeState"},
        // Unanswered: the diagnostic state.
        {cnames::kStrafeState, kAlt, whole, "UnhandledResumeState"},
        {bnames::kAttackState, TransitionKind::Replace, whole, "UnhandledResumeState"},
        // A creature that cannot be attacked responds instead, whatever popped.
        {u"Other", kPop, inert, "Response"},
        {cnames::kStrafeState, kAlt, inert, "Response"},
        {bnames::kAttackState, TransitionKind::Replace, inert, "Response"},
        // Without a target: a facing pause.
        {bnames::kAttackState, kPop, no_target, "FaceTargetClipState"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.popped) + " " + std::to_string(c.kind) + " -> " + c.next);
        ChoiceScene s;
        Words w;
        prepare(s, w, c.given);
        s.make_response = [&s] { return s.state("Response"); };
        const u32 st = root(s);
        ref<AttackChoiceState34>(st).lastTurnFlag = c.given.turn_flag;
        resume(st, c.popped, c.kind);
        const std::string pushed = narrow(pending_name(st));
        if (c.next == std::string(kRandomMove))
            EXPECT_TRUE(pushed == "StrafeState" || pushed == "BackOffState" || pushed == "RetreatState")
                << pushed;
        else
            EXPECT_EQ(narrow(pending_name(st)), c.next);
        EXPECT_EQ(beh::S(st).pending.kind,
                  std::string(c.next) == "Response" ? TransitionKind::Replace : TransitionKind::Push);
        if (c.turn_flag >= 0) {
            EXPECT_EQ(ref<AttackChoiceState34>(st).lastTurnFlag, c.turn_flag);
            EXPECT_FLOAT_EQ(s.turn_point[2], c.given.target_z);
        }
        beh::destroy_state(pending_state(st), sp());
        beh::destroy_state(st, sp());
    }
}

// A whole creature chases walking and running; one that lost part 2 or 4 at one slow speed with
// its own stop distance; neither has a time limit.
TEST(AttackChoiceState34, ChaseByThePartsLeft) {
    for (bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "part 2 lost" : "whole");
        ChoiceScene s;
        Words w;
        Given u;
        if (damaged) u.parts = {1, 3, 4};
        prepare(s, w, u);
        const u32 st = root(s);
        f_00159d24(st, 0, 0, 0, sp());
        const ChaseState& c = ref<ChaseState>(pending_state(st));
        EXPECT_EQ(c.twoSpeed, damaged ? 0 : 1);
        EXPECT_FLOAT_EQ(c.walkSpeed, damaged ? 0.5f : 1.5f);
        if (!damaged) EXPECT_FLOAT_EQ(c.runSpeed, 4.0f);
        if (!damaged) EXPECT_FLOAT_EQ(c.runDistanceSq, 36.0f);
        EXPECT_FLOAT_EQ(c.turnRate, 2.5f);
        EXPECT_FLOAT_EQ(c.stopDistanceSq, damaged ? 0.75f * 0.75f : 1.25f * 1.25f);
        EXPECT_EQ(c.timeLimit, -1);
        EXPECT_EQ(c.idleCueMin, 1200);
        EXPECT_EQ(c.idleCueMax, 3000);
        beh::destroy_state(pending_state(st), sp());
        beh::destroy_state(st, sp());
    }
}

// The slot tests take no slot: the target must be attackable and not held, a close-combat slot
// free; the chance test also needs anyone to be engageable and a draw strictly below the chance.
TEST(AttackChoiceState34, SlotAndChanceTests) {
    ChoiceScene s;
    Words w;
    prepare(s, w, Given{});
    const u32 st = root(s);
    auto may = [&] { return lo32(f_001581cc(st, 0, 0, 0, sp())) != 0; };
    auto chance = [&] { return lo32(f_0015834c(st, 0, 0, 0, sp())) != 0; };
    EXPECT_TRUE(may());
    s.target_attackable = false;
    EXPECT_FALSE(may());
    s.target_attackable = true;
    ref<Player>(s.target).state = 9;  // held by a creature
    EXPECT_FALSE(may());
    ref<Player>(s.target).state = 0;
    fill_slots(s);
    EXPECT_FALSE(may());
    s.registry().counts[0] = 0;
    EXPECT_FALSE(chance());  // nobody may be engaged
    s.target_engageable();
    w.setf(kAttackChanceWord, 0.5f);
    ASSERT_TRUE(steer_draws({below(0.5f)}));
    EXPECT_TRUE(chance());
    ASSERT_TRUE(steer_draws({at_least(0.5f)}));
    EXPECT_FALSE(chance());
    w.setf(kAttackChanceWord, NAN);
    EXPECT_FALSE(chance());
    EXPECT_EQ(s.registry().counts[0], 0u);
    beh::destroy_state(st, sp());
}

// The leap: a draw below the chance (by the creature's variant), a target that accepts a pounce,
// a creature that may pounce, up axes that agree; each failing step leaves no request.
TEST(AttackChoiceState34, LeapStepByStep) {
    struct Case {
        bool second;
        float chance, chance_second;
        bool accepts, pounce, tilted;
        bool leaps;
    };
    const Case cases[] = {
        {false, 2, 0, true, true, false, true},   {true, 0, 2, true, true, false, true},
        {true, 2, 0, true, true, false, false},   {false, 0, 2, true, true, false, false},
        {false, 2, 0, false, true, false, false}, {false, 2, 0, true, false, false, false},
        {false, 2, 0, true, true, true, false},
    };
    const u32 options = lo32(f_00047260(0, 0, 0, 0, sp()));
    const u8 saved = ref<u8>(options + DEBUG_PLAYER_SWITCH);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases));
        ChoiceScene s;
        Words w;
        prepare(s, w, Given{});
        s.owner_table[EntitySlot::IsAlive] =
            ktest::stub_of("leap_alive", [](u32, u32, u32, u32, u32) -> u64 { return ret(1); });
        s.second = c.second;
        s.pounce = c.pounce;
        w.setf(kLeapChanceWord, c.chance);
        w.setf(kLeapChanceSecondWord, c.chance_second);
        ref<u8>(options + DEBUG_PLAYER_SWITCH) = c.accepts ? 1 : 0;
        if (c.tilted) scenephys::rotate(s.target_body, 1, 0, 0, 1.5707964f);
        const u32 st = root(s);
        EXPECT_EQ(lo32(f_00159610(st, 0, 0, 0, sp())), c.leaps ? 1u : 0u);
        EXPECT_EQ(narrow(pending_name(st)), c.leaps ? "LeapAttackState" : "");
        if (c.leaps) EXPECT_EQ(ref<LeapAttackState>(pending_state(st)).fromAmbush, 0);
        beh::destroy_state(pending_state(st), sp());
        beh::destroy_state(st, sp());
    }
    ref<u8>(options + DEBUG_PLAYER_SWITCH) = saved;
}

// A creature in range that leaps leaps rather than attacking; entering asks for the creature's
// facing clip; the root names itself and starts with its turn flag clear.
TEST(AttackChoiceState34, LeapFirstEnterAndName) {
    {
        ChoiceScene s;
        Words w;
        prepare(s, w, Given{});
        s.owner_table[EntitySlot::IsAlive] =
            ktest::stub_of("leap_alive", [](u32, u32, u32, u32, u32) -> u64 { return ret(1); });
        const u32 options = lo32(f_00047260(0, 0, 0, 0, sp()));
        const u8 saved = ref<u8>(options + DEBUG_PLAYER_SWITCH);
        ref<u8>(options + DEBUG_PLAYER_SWITCH) = 1;
        w.setf(kLeapChanceWord, 2.0f);
        const u32 st = root(s);
        EXPECT_EQ(name_of(st), cnames::kAttackChoiceState34);
        EXPECT_EQ(ref<AttackChoiceState34>(st).lastTurnFlag, 0);
        resume(st, cnames::kTurnToPointState, kPop);
        EXPECT_EQ(narrow(pending_name(st)), "LeapAttackState");
        ref<u8>(options + DEBUG_PLAYER_SWITCH) = saved;
        beh::destroy_state(pending_state(st), sp());
        beh::destroy_state(st, sp());
    }
    {
        // Entering, the root faces the target with the creature's facing clip.
        ChoiceScene s;
        Words w;
        prepare(s, w, Given{});
        const u32 st = root(s);
        vcall(st, StateSlot::Enter, 0, 0, 0, sp());
        EXPECT_EQ(narrow(pending_name(st)), "FaceTargetClipState");
        EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::Push);
        beh::destroy_state(pending_state(st), sp());
        beh::destroy_state(st, sp());
    }
}

}  // namespace
