// The flyers' root (types 31 and 32) and their call clip: what each (popped name, kind) leads to,
// by the target's squared distance against the attack range (equal is out of range), a free
// close-combat slot, the parts left and the draws; the attack's clip and limbs by the parts; the
// tuning each action carries; and the call clip's wait before it ends the creature's course.
#include <cmath>

#include "choice_root_scene.h"
#include "game/behaviour/behaviour_names.h"
#include "game/behaviour/creature_state_names.h"
#include "game/camera/animation/animation_types.h"
#include "game/core/sync_types.h"
#include "game/creatures/types_b_layout.h"
#include "game/player/player_layout.h"
#include "protos.h"

using namespace choice;
using btest::Fixture;
using btest::narrow;

namespace {

constexpr s32 kPop = TransitionKind::Pop, kAlt = TransitionKind::PopAlternate;
// Fields of the flyer creature the root reads: its one-time-call flag, its call count and limit.
constexpr u32 kCalledFlag = 441, kCallCount = 444, kCallLimit = 448, kOwnerGroup = 436;

enum : u32 {
    kWaitWord = 266,
    kStrafeSpeedWord = 439,
    kSlowWord = 440,
    kFastWord = 441,
    kTurnWord = 442,
    kRunDistanceWord = 443,
    kReachWord = 457,
    kRangeWord = 458,
    kAngleWord = 459,
    kDamageWord = 460,
    kDamageSecondWord = 461,
    kCallChanceWord = 462,
    kCueMinWord = 463,
    kCueMaxWord = 464,
};

void animate(ChoiceScene& s) {
    std::vector<animdef::Clip> clips;
    for (const char* c : {"flyer_face", "flyer_face_damaged", "flyer_strafe_left", "flyer_strafe_right",
                          "flyer_attack", "flyer_attack_damaged", "flyer_attack_damaged_claw",
                          "flyer_attack_damaged_ram", "flyer_attack_claw", "flyer_call"})
        clips.push_back(Fixture::clip(c, 0, 20));
    s.animate(clips);
}

// Tuning of every test: distinct values, so that each action shows which words it carries.
void tune(Words& w) {
    w.set(kWaitWord, 500);
    w.setf(kStrafeSpeedWord, 1.25f);
    w.setf(kSlowWord, 0.75f);
    w.setf(kFastWord, 3.5f);
    w.setf(kTurnWord, 2.5f);
    w.setf(kRunDistanceWord, 8.0f);
    w.setf(kReachWord, 1.75f);
    w.setf(kRangeWord, 4.0f);
    w.setf(kAngleWord, 0.6f);
    w.setf(kDamageWord, 11.0f);
    w.setf(kDamageSecondWord, 22.0f);
    w.setf(kCallChanceWord, 0.0f);
    w.set(kCueMinWord, 1000);
    w.set(kCueMaxWord, 3500);
}

u32 root(ChoiceScene& s) {
    const u32 st = beh::alloc_state(sizeof(AttackChoiceState31), sp());
    f_00156508(st, s.machine, 0, 0, sp());
    return st;
}

void fill_slots(ChoiceScene& s) { s.registry().counts[0] = s.registry().capacities[0]; }

TEST(AttackChoiceState31, ResumeChoosesByPoppedNameKindAndDistance) {
    struct Case {
        const char16_t* popped;
        s32 kind;
        float target_z;  // the owner stands at the origin; the range is 4 (squared)
        std::set<u32> parts;
        bool slots_full, called;
        float call_chance;
        const char* next;  // the pushed state's name
    };
    const std::set<u32> all{1, 2, 3, 4, 5}, caller{2, 3, 4, 5}, no_4{1, 2, 3, 5};
    const Case cases[] = {
        {bnames::kAttackState, kPop, 1, all, false, false, 0, "TurnToPointState"},
        {cnames::kTurnToPointState, kPop, 1, all, false, false, 2, "BehaviourState"},  // a chase: part 1 left
        {cnames::kTurnToPointState, kPop, 1, caller, false, false, 2, "OnceEventClipState"},
        {cnames::kTurnToPointState, kPop, 1, caller, false, true, 2, "BehaviourState"},   // called already
        {cnames::kTurnToPointState, kPop, 1, caller, false, false, 0, "BehaviourState"},  // the draw fails
        {cnames::kTurnToPointState, kPop, 1, no_4, false, false, 2, "BehaviourState"},
        {bnames::kBaseState, kPop, 1, all, false, false, 0, "AttackState"},
        {bnames::kBaseState, kPop, 1, all, true, false, 0, "StrafeState"},      // in range, no slot
        {bnames::kBaseState, kPop, 2, all, false, false, 0, "BehaviourState"},  // exactly the range: chase
        {bnames::kBaseState, kPop, 3, all, false, false, 0, "BehaviourState"},
        {cnames::kStrafeState, kPop, 1, all, false, false, 0, "AttackState"},
        {cnames::kFaceTargetClipState, kPop, 1, all, false, false, 0, "AttackState"},
        {bnames::kUnhandledResumeState, kPop, 1, all, false, false, 0, "AttackState"},
        {cnames::kLeapAttackState, kPop, 3, all, false, false, 0, "BehaviourState"},
        {bnames::kRoamState, kPop, 1, all, false, false, 0, "BehaviourState"},
        {bnames::kBaseState, kAlt, 1, all, false, false, 0, "RoamState"},
        {bnames::kAttackState, kAlt, 1, all, false, false, 0, "TurnToPointState"},
        {cnames::kTurnToPointState, kAlt, 1, all, false, false, 0, "StrafeState"},
        {cnames::kTurnToPointState, kAlt, 1, no_4, false, false, 0, "FaceTargetClipState"},
        {bnames::kRoamState, kAlt, 1, all, false, false, 0, "FaceTargetClipState"},
        // Unanswered: the diagnostic state.
        {u"Other", kPop, 1, all, false, false, 0, "UnhandledResumeState"},
        {cnames::kStrafeState, kAlt, 1, all, false, false, 0, "UnhandledResumeState"},
        {bnames::kAttackState, TransitionKind::Replace, 1, all, false, false, 0, "UnhandledResumeState"},
        {bnames::kAttackState, TransitionKind::None, 1, all, false, false, 0, "UnhandledResumeState"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.popped) + " " + std::to_string(c.kind) + " z=" + std::to_string(c.target_z));
        auto setup = [&c](ChoiceScene& s, Words& w) {
            animate(s);
            tune(w);
            w.setf(kCallChanceWord, c.call_chance);
            s.parts = c.parts;
            s.place(s.target, 0, 0, c.target_z);
            if (c.slots_full) fill_slots(s);
            ref<u8>(s.owner + kCalledFlag) = c.called ? 1 : 0;
        };
        ChoiceScene s;
        Words w;
        setup(s, w);
        const u32 st = root(s);
        resume(st, c.popped, c.kind);
        EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::Push);
        EXPECT_EQ(narrow(pending_name(st)), c.next);
        if (std::string(c.next) == "TurnToPointState") EXPECT_FLOAT_EQ(s.turn_point[2], c.target_z);
        beh::destroy_state(pending_state(st), sp());
        beh::destroy_state(st, sp());
    }
}

// A range test with a range that is not a number chases; without a target the root pauses with
// its facing clip, whatever popped.
TEST(AttackChoiceState31, NanRangeChasesAndNoTargetPauses) {
    ChoiceScene s;
    Words w;
    animate(s);
    tune(w);
    s.place(s.target, 0, 0, 1);
    w.setf(kRangeWord, NAN);
    const u32 st = root(s);
    resume(st, bnames::kBaseState, kPop);
    EXPECT_EQ(narrow(pending_name(st)), "BehaviourState");
    beh::destroy_state(pending_state(st), sp());
    ref<GameWorld>(s.world).target.ptr.obj = 0;
    for (const char16_t* popped : {bnames::kAttackState, bnames::kBaseState, cnames::kTurnToPointState}) {
        resume(st, popped, kPop);
        EXPECT_EQ(narrow(pending_name(st)), "FaceTargetClipState");
        beh::destroy_state(pending_state(st), sp());
    }
    vcall(st, StateSlot::Enter, 0, 0, 0, sp());
    EXPECT_EQ(narrow(pending_name(st)), "FaceTargetClipState");
    beh::destroy_state(pending_state(st), sp());
    beh::destroy_state(st, sp());
}

TEST(AttackChoiceState31, AttackClipAndLimbsByThePartsLeft) {
    struct Case {
        std::set<u32> parts;
        int draw;  // -1: no draw decides; 0: below the chance; 1: at or above it
        const char16_t* clip;
        s32 bone0, bone1;
    };
    const Case cases[] = {
        {{1, 2, 3, 4}, 0, u"flyer_attack_claw", 3, -1},    // whole: a draw
        {{1, 2, 3, 4}, 1, u"flyer_attack", 3, 1},          //
        {{1, 2, 4}, -1, u"flyer_attack", 3, 1},            // part 3 lost: no draw
        {{4, 5}, -1, u"flyer_attack_damaged", 3, -1},      // part 2 lost, parts 1 and 3 too
        {{2}, -1, u"flyer_attack_damaged", 3, -1},         // part 4 lost, parts 1 and 3 too
        {{1, 2}, 0, u"flyer_attack_damaged_claw", 3, -1},  // part 4 lost, part 1 left: a draw
        {{1, 2}, 1, u"flyer_attack_damaged_ram", -1, -1},  //
        {{3}, 0, u"flyer_attack_damaged_claw", 3, -1},     // part 3 left
    };
    for (const Case& c : cases) {
        for (bool second : {false, true}) {
            std::string parts;
            for (u32 p : c.parts) parts += std::to_string(p);
            SCOPED_TRACE(parts + " draw " + std::to_string(c.draw) + (second ? " second" : ""));
            ChoiceScene s;
            Words w;
            animate(s);
            tune(w);
            s.parts = c.parts;
            s.second = second;
            if (c.draw == 0) ASSERT_TRUE(steer_draws({below(0.5f)}));
            if (c.draw == 1) ASSERT_TRUE(steer_draws({at_least(0.5f)}));
            const u32 st = root(s);
            f_00157208(st, 0, 0, 0, sp());
            const u32 a = pending_state(st);
            ASSERT_NE(a, 0u);
            EXPECT_EQ(name_of(a), bnames::kAttackState);
            EXPECT_EQ(s.player.current(), c.clip);
            const AttackState& at = ref<AttackState>(a);
            EXPECT_EQ(at.limbProbes[0].bone, c.bone0);
            EXPECT_EQ(at.limbProbes[1].bone, c.bone1);
            EXPECT_FLOAT_EQ(at.damage, second ? 22.0f : 11.0f);
            EXPECT_FLOAT_EQ(at.reach, 1.75f);
            EXPECT_FLOAT_EQ(at.strikeAngle, 0.6f);
            EXPECT_EQ(at.slotKind, 0);
            beh::destroy_state(a, sp());
            beh::destroy_state(st, sp());
        }
    }
}

// Each action carries its clip, times and tuning words; a damaged creature chases at one speed
// and faces the target where a whole one would strafe.
TEST(AttackChoiceState31, ActionsCarryTheirClipsAndTuning) {
    for (bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "part 4 lost" : "whole");
        ChoiceScene s;
        Words w;
        animate(s);
        tune(w);
        if (damaged) s.parts = {1, 2, 3, 5};
        const u32 st = root(s);

        f_00156f14(st, 0, 0, 0, sp());
        const ChaseState& c = ref<ChaseState>(pending_state(st));
        EXPECT_EQ(c.twoSpeed, damaged ? 0 : 1);
        EXPECT_FLOAT_EQ(c.walkSpeed, damaged ? 0.75f : 1.25f);
        if (!damaged) EXPECT_FLOAT_EQ(c.runSpeed, 3.5f);
        if (!damaged) EXPECT_FLOAT_EQ(c.runDistanceSq, 64.0f);
        EXPECT_FLOAT_EQ(c.turnRate, 2.5f);
        EXPECT_FLOAT_EQ(c.stopDistanceSq, 1.75f * 1.75f);
        EXPECT_EQ(c.timeLimit, -1);
        EXPECT_EQ(c.idleCueMin, 1000);
        EXPECT_EQ(c.idleCueMax, 3500);
        beh::destroy_state(pending_state(st), sp());

        f_0015686c(st, 0, 0, 0, sp());
        const FaceTargetClipState& f = ref<FaceTargetClipState>(pending_state(st));
        EXPECT_EQ(name_of(pending_state(st)), cnames::kFaceTargetClipState);
        EXPECT_EQ(s.player.current(), damaged ? u"flyer_face_damaged" : u"flyer_face");
        EXPECT_EQ(f.duration, 1000u);
        EXPECT_FLOAT_EQ(f.turnRate, 2.5f);
        beh::destroy_state(pending_state(st), sp());

        for (bool first : {true, false}) {
            f_00156a68(st, first ? 1 : 0, 1200, 0, sp());
            const u32 next = pending_state(st);
            if (damaged) {
                EXPECT_EQ(name_of(next), cnames::kFaceTargetClipState);
                EXPECT_EQ(ref<FaceTargetClipState>(next).duration, 1000u);
            } else {
                const StrafeState& sf = ref<StrafeState>(next);
                EXPECT_EQ(name_of(next), cnames::kStrafeState);
                EXPECT_EQ(s.player.current(), first ? u"flyer_strafe_left" : u"flyer_strafe_right");
                EXPECT_EQ(sf.toFirstSide, first ? 1 : 0);
                EXPECT_EQ(sf.duration, 1200u);
                EXPECT_EQ(sf.timed, 1);
                EXPECT_FLOAT_EQ(sf.speedFactor, 1.25f);
                EXPECT_FLOAT_EQ(sf.turnRate, 2.5f);
            }
            beh::destroy_state(next, sp());
        }
        beh::destroy_state(st, sp());
    }
}

// A refused slot in range strafes for 1.2 s to the side the draw picks.
TEST(AttackChoiceState31, RefusedSlotStrafesToTheDrawnSide) {
    for (bool first : {true, false}) {
        ChoiceScene s;
        Words w;
        animate(s);
        tune(w);
        s.place(s.target, 0, 0, 1);
        fill_slots(s);
        ASSERT_TRUE(steer_draws({first ? below(0.5f) : at_least(0.5f)}));
        const u32 st = root(s);
        resume(st, bnames::kBaseState, kPop);
        const StrafeState& sf = ref<StrafeState>(pending_state(st));
        EXPECT_EQ(sf.toFirstSide, first ? 1 : 0);
        EXPECT_EQ(sf.duration, 1200u);
        beh::destroy_state(pending_state(st), sp());
        beh::destroy_state(st, sp());
    }
}

// A target held in a way that excludes attacks takes no slot either.
TEST(AttackChoiceState31, HeldTargetIsNotAttacked) {
    ChoiceScene s;
    Words w;
    animate(s);
    tune(w);
    s.place(s.target, 0, 0, 1);
    ref<Player>(s.target).state = 9;  // held by a creature
    const u32 st = root(s);
    EXPECT_EQ(lo32(f_001564b8(st, 0, 0, 0, sp())), 0u);
    ref<Player>(s.target).state = 0;
    EXPECT_EQ(lo32(f_001564b8(st, 0, 0, 0, sp())), 1u);
    EXPECT_EQ(s.registry().counts[0], 0u);  // asking takes none
    beh::destroy_state(st, sp());
}

// On the machine: the creature's root factory builds the root, entering turns toward the target,
// and a popped turn state leads to a chase; covering clears the request and leaving resets the
// owner's node parameters.
TEST(AttackChoiceState31, RootOfTheCreatureOnItsMachine) {
    ChoiceScene s;
    Words w;
    animate(s);
    tune(w);
    s.place(s.target, 0, 0, 6);
    ref<Creature>(s.owner).behaviour = s.machine;
    const u32 st = lo32(f_0016ec54(s.owner, 0, 0, 0, sp()));
    ASSERT_NE(st, 0u);
    EXPECT_EQ(name_of(st), cnames::kAttackChoiceState31);
    EXPECT_EQ(beh::S(st).machine, s.machine);
    s.push(st);
    EXPECT_EQ(s.stack(), (std::vector<std::string>{"AttackChoiceState31", "TurnToPointState"}));
    EXPECT_FLOAT_EQ(s.turn_point[2], 6.0f);
    EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::None);  // covered by the turn
    btest::Fixture::request(s.top(), kPop);
    s.update(16);
    EXPECT_EQ(s.stack(), (std::vector<std::string>{"AttackChoiceState31", "BehaviourState"}));
    ref<Creature>(s.owner).behaviour = 0;
}

// The call clip: played at construction with the creature stopped; the owner's step while it
// plays; after its end the wait, past which a creature that has called all it may ends its course
// on every update.
TEST(OnceEventClipState, ClipThenWaitThenEndOfCourse) {
    for (bool all_called : {true, false}) {
        SCOPED_TRACE(all_called ? "all called" : "calls left");
        ChoiceScene s;
        Words w;
        animate(s);
        tune(w);
        ref<u32>(s.owner + kCallCount) = 3;
        ref<u32>(s.owner + kCallLimit) = all_called ? 3 : 4;
        btest::journal().clear();
        const u32 st = beh::alloc_state(sizeof(OnceEventClipState), sp());
        f_00157bf0(st, s.machine, 0, 0, sp());
        EXPECT_EQ(name_of(st), cnames::kOnceEventClipState);
        EXPECT_EQ(s.player.current(), u"flyer_call");
        EXPECT_FLOAT_EQ(s.player.p.speed, 1.5f);
        EXPECT_EQ(btest::journal(), (std::vector<std::string>{"owner.stop_motion"}));
        s.push(st);
        btest::journal().clear();
        s.update(400);
        s.update(400);
        EXPECT_EQ(btest::journal(), (std::vector<std::string>{"owner.step(400,1)", "owner.step(400,1)"}));
        EXPECT_EQ(ref<OnceEventClipState>(st).waitedMs, 0);
        vcall(s.player.p.endListener, StateSlot::OnClipFinished, s.player.addr(), 0, 0, sp());
        btest::journal().clear();
        s.update(250);
        s.update(250);  // 500: not past the wait
        EXPECT_TRUE(btest::journal().empty());
        s.update(1);
        s.update(16);
        EXPECT_EQ(ref<OnceEventClipState>(st).waitedMs, 517);
        const std::vector<std::string> ended{"owner.end_course", "owner.end_course"};
        EXPECT_EQ(btest::journal(), all_called ? ended : std::vector<std::string>{});
        EXPECT_EQ(s.stack(), (std::vector<std::string>{"OnceEventClipState"}));  // it never pops itself
    }
}

// The call event makes a creature that has not called yet call (which starts its group counter);
// other events do nothing; the two questions answer whether the event has been seen.
TEST(OnceEventClipState, CallEventMakesTheCreatureCall) {
    auto event = [](u32 st, const char16_t* name) {
        ClipEvent e{};
        cu::wstr_literal(e.name, name, sp());
        const u32 iface = st + STATE_CLIP_EVENT_INTERFACE;
        vcall(iface, ClipEventSlot::OnClipEvent, gaddr(&e), 0, 0, sp());
        cu::wstr_free(e.name, sp());
    };
    auto answers = [](u32 st) {
        return std::make_pair(lo32(vcall(st, ONCE_EVENT_QUERY_SLOT, 0, 0, 0, sp())),
                              lo32(vcall(st, ONCE_EVENT_BLOCK_SLOT, 0, 0, 0, sp())));
    };
    {
        ChoiceScene s;
        Words w;
        animate(s);
        ref<u8>(s.owner + kCalledFlag) = 1;  // the creature calls only once
        const u32 st = beh::alloc_state(sizeof(OnceEventClipState), sp());
        f_00157bf0(st, s.machine, 0, 0, sp());
        EXPECT_EQ(answers(st), std::make_pair(0u, 0u));
        event(st, u"calls");
        EXPECT_EQ(answers(st), std::make_pair(0u, 0u));
        event(st, u"call");
        EXPECT_EQ(answers(st), std::make_pair(1u, 1u));
        event(st, u"call");
        EXPECT_EQ(ref<OnceEventClipState>(st).eventFired, 1);
        beh::destroy_state(st, sp());
    }
    {
        // The group counter reads the application clock: the application comes first, as in play.
        animtest::ensure_environment();
        f_00207ee8(0, 0, 0, 0, sp());
        ChoiceScene s;
        animate(s);
        const u32 st = beh::alloc_state(sizeof(OnceEventClipState), sp());
        f_00157bf0(st, s.machine, 0, 0, sp());
        event(st, u"call");
        EXPECT_EQ(ref<OnceEventClipState>(st).eventFired, 1);
        EXPECT_EQ(ref<u8>(s.owner + kCalledFlag), 1);
        const u32 group = ref<u32>(s.owner + kOwnerGroup);
        ASSERT_NE(group, 0u);
        EXPECT_EQ(ref<GroupCounter>(group).ownerHolds, 1);
        event(st, u"call");  // a second call starts nothing new
        EXPECT_EQ(ref<u32>(s.owner + kOwnerGroup), group);
        gallocator_free(cu::default_allocator(sp()), group, 0, sp());
        beh::destroy_state(st, sp());
    }
}

}  // namespace
