// The creature base: construction, the voice requests, the reaction guard's clocks in the base
// update, the notifications that become behaviour events, the part and state queries, the
// one-time activation and the display name of a type.
#include <cmath>

#include "creature_fixture.h"
#include "game/behaviour/behaviour_support.h"
#include "game/behaviour/creature_states_layout.h"
#include "game/creatures/creature_names.h"
#include "game/creatures/severed/severed_part_layout.h"
#include "game/world/collision_shapes.h"
#include "game/world/physics/physics_records.h"
#include "test_support.h"

namespace {

using namespace crtest;

bool yes(u64 r) { return (lo32(r) & 0xFF) != 0; }
std::u16string text(const WString& s) { return camtest::units(s); }

TEST(CreatureConstruction, ABossHasItsMachineAndFollowerButNoPresetStateAndTheConstantClipSpeed) {
    CreatureWorld w;
    const u32 c = w.make(24);
    const Creature& k = w.creature(c);
    EXPECT_EQ(k.base.flags & CREATURE_ENTITY_FLAGS, CREATURE_ENTITY_FLAGS);
    EXPECT_EQ(k.clipSpeed, 1.0f);
    EXPECT_EQ(k.presetState, 0u);
    ASSERT_NE(k.behaviour, 0u);
    ASSERT_NE(k.base.pathFollower, 0u);
    EXPECT_EQ(ref<u32>(k.base.pathFollower), c) << "the follower's owner";
    EXPECT_EQ(k.lastHitId, -1);
    EXPECT_EQ(k.voice.ptr.obj, 0u);
    ASSERT_NE(k.voice.ptr.ctrl, 0u) << "the voice's control block exists from the start";
    EXPECT_EQ(ref<SharedControlBlock>(k.voice.ptr.ctrl).use_count, 1u);
    EXPECT_EQ(ref<SharedControlBlock>(k.voice.ptr.ctrl).size, 16);
    for (u8 b : k.weaponKindCounted) EXPECT_EQ(b, 0);
    EXPECT_FALSE(k.activated || k.inactive || k.reactionBlocked);
}

TEST(CreatureConstruction, EveryOtherTypeBuildsThePresetStateOnItsMachine) {
    // The preset state is the creature's root state, built on the creature's own machine and
    // not yet activated.
    CreatureWorld w;
    const u32 c = w.make(25);
    const Creature& k = w.creature(c);
    ASSERT_NE(k.behaviour, 0u);
    ASSERT_NE(k.presetState, 0u);
    const CreatureRootState& root = ref<CreatureRootState>(k.presetState);
    EXPECT_EQ(root.base.machine, k.behaviour);
    EXPECT_EQ(root.lifetime, 0);
    EXPECT_EQ(root.activated, 0);
    WString name{};
    call_ind(ref<u32>(root.base.vtable + 4 * StateSlot::GetName), gaddr(&name), k.presetState, 0, 0, sp());
    EXPECT_EQ(text(name), std::u16string(u"CreatureRootState"));
    cu::wstr_free(name, sp());
}

// The root state's class answers a recorded literal, so the base update and NotInGuardedState
// compare its name in place: the literal must be the text the name operation answers, and the
// comparisons must come out as with the built name (the root state is neither the reaction
// state nor the guarded one). A state class without a recorded literal has none.
TEST(CreatureStates, TheRootStateNameIsComparedInPlaceLikeTheNameItAnswers) {
    CreatureWorld w;
    const u32 c = w.make(25);
    Creature& k = w.creature(c);
    const u32 root = lo32(f_0016c818(c, 0, 0, 0, sp()));
    ASSERT_NE(root, 0u);
    f_00161224(k.behaviour, root, 0, 0, sp());
    ASSERT_EQ(lo32(f_001609f4(k.behaviour, 0, 0, 0, sp())), root);
    const u32 op = ref<u32>(ref<BehaviourState>(root).vtable + 4 * StateSlot::GetName);
    const char16_t* literal = beh::name_literal(op);
    ASSERT_NE(literal, nullptr);
    WString name{};
    f_00160a00(gaddr(&name), k.behaviour, 0, 0, sp());
    EXPECT_EQ(text(name), std::u16string(literal));
    cu::wstr_free(name, sp());

    EXPECT_EQ(lo32(f_0016d9a0(c, 0, 0, 0, sp())), 1u);
    k.reactionStateTimeMs = 100;
    k.reactionBlocked = 1;
    k.reactionBlockMs = 50;
    f_0016e8b8(c, 30, 0, 0, sp());
    EXPECT_EQ(k.reactionStateTimeMs, 70) << "outside the reaction state the time runs down";
    EXPECT_EQ(k.reactionBlockMs, 20);

    StateAnswers other;
    w.push_state(c, other);
    const u32 top = lo32(f_001609f4(k.behaviour, 0, 0, 0, sp()));
    EXPECT_EQ(beh::name_literal(ref<u32>(ref<BehaviourState>(top).vtable + 4 * StateSlot::GetName)), nullptr);
    EXPECT_EQ(beh::name_literal(0), nullptr);
}

TEST(CreatureConstruction, IsAAnswersTheCreatureAndEntityIdsOnly) {
    CreatureWorld w;
    const u32 c = w.make();
    for (auto [id, expected] : std::vector<std::pair<u32, bool>>{{CREATURE_CLASS_ID, true},
                                                                 {ENTITY_CLASS_ID, true},
                                                                 {BOSS_CLASS_ID, false},
                                                                 {SEVERED_PART_CLASS_ID, false}})
        EXPECT_EQ(yes(vcall(c, EntitySlot::IsA, id, 0, 0, sp())), expected) << id;
}

TEST(CreatureVoice, OnlyTheHighestRequestOfAFramePlaysAndAllRequestsAreDropped) {
    CreatureWorld w;
    const u32 c = w.make();
    f_0016c82c(c, VOICE_01 | VOICE_40 | VOICE_80, 0, 0, sp());
    EXPECT_EQ(w.creature(c).voiceRequests, VOICE_01 | VOICE_40 | VOICE_80);
    f_0016e490(c, 0, 0, 0, sp());
    EXPECT_EQ(w.creature(c).voiceRequests, 0u);
    ASSERT_EQ(answers().voice_slots_asked.size(), 1u);
    EXPECT_EQ(answers().voice_slots_asked[0], u32(CreatureSlot::VoiceName40));
    const u32 record = w.creature(c).voice.ptr.obj;
    ASSERT_NE(record, 0u);
    EXPECT_EQ(camtest::units_at(record + 4), u"v40");

    // Priority order beyond the first two: 0x20 before 0x01, 0x10 before 0x80.
    answers().voice_slots_asked.clear();
    f_0016c82c(c, VOICE_01 | VOICE_20, 0, 0, sp());
    f_0016e490(c, 0, 0, 0, sp());
    f_0016c82c(c, VOICE_80 | VOICE_10, 0, 0, sp());
    f_0016e490(c, 0, 0, 0, sp());
    EXPECT_EQ(answers().voice_slots_asked,
              (std::vector<u32>{CreatureSlot::VoiceName20, CreatureSlot::VoiceName10}));
}

TEST(CreatureVoice, TheSilentNamePlaysNothingAndKeepsTheCurrentVoice) {
    CreatureWorld w;
    const u32 c = w.make();
    f_0016c82c(c, VOICE_02, 0, 0, sp());
    f_0016e490(c, 0, 0, 0, sp());
    const u32 record = w.creature(c).voice.ptr.obj;
    ASSERT_NE(record, 0u);
    answers().voices[3] = creature_names::kSilentVoice;
    f_0016c82c(c, VOICE_08, 0, 0, sp());
    f_0016e490(c, 0, 0, 0, sp());
    EXPECT_EQ(w.creature(c).voice.ptr.obj, record);
    EXPECT_EQ(camtest::units_at(record + 4), u"v02");
}

// The base update's clocks: time in the reaction state builds up; outside it, the time and a
// running block count down, never below 0.
TEST(CreatureUpdate, TheReactionClocksGrowInTheReactionStateAndRunDownOutsideIt) {
    struct Step {
        bool in_reaction;
        s32 dt;
        s32 time_after, block_after;
        bool blocked_after;
    };
    CreatureWorld w;
    const u32 c = w.make();
    StateAnswers other, reaction;
    reaction.name = creature_names::kReactionState;
    w.push_state(c, other);
    Creature& k = w.creature(c);
    k.reactionBlocked = 1;
    k.reactionBlockMs = 100;
    const Step steps[] = {
        {false, 30, 0, 70, true},  // no time to lose; the block runs down
        {true, 50, 50, 70, true},  // the block waits while the creature reacts
        {true, 40, 90, 70, true}, {false, 60, 30, 10, true},
        {false, 10, 20, 0, true},  // exactly used up: still running at 0
        {false, 25, 0, 0, false},  // past its end: over, and the time stops at 0
    };
    u32 pushed = 0;
    for (const Step& s : steps) {
        if (s.in_reaction && !pushed) pushed = w.push_state(c, reaction);
        if (!s.in_reaction && pushed) {
            TransitionRecord pop{};
            f_00161344(gaddr(&pop), TransitionKind::Pop, 0, gaddr(&w.creature(c).base.name), sp());
            f_00160b68(k.behaviour, gaddr(&pop), 0, 0, sp());
            cu::wstr_free(pop.name, sp());
            pushed = 0;
        }
        f_0016e8b8(c, u32(s.dt), 0, 0, sp());
        EXPECT_EQ(k.reactionStateTimeMs, s.time_after) << s.dt;
        EXPECT_EQ(k.reactionBlockMs, s.block_after) << s.dt;
        EXPECT_EQ(k.reactionBlocked != 0, s.blocked_after) << s.dt;
    }
    EXPECT_EQ(answers().hooks, 6) << "the class's hook runs every frame";
    EXPECT_EQ(k.base.timeA, 215) << "the entity's own time step";
}

TEST(CreatureEvents, NotificationsBecomeEventsForTheCurrentState) {
    CreatureWorld w;
    const u32 c = w.make();
    StateAnswers s;
    w.push_state(c, s);
    BodyOwnerRecord direct{0, w.player(), 0}, unknown{2, w.player(), 0};
    f_0016cfb8(c, 0, 0, 0, sp());
    f_0016cff0(c, 0, 0, 0, sp());
    f_0016d158(c, gaddr(&direct), 0, 0, sp());
    f_0016d158(c, gaddr(&unknown), 0, 0, sp());  // resolves to nothing: no event
    f_0016d0a8(c, gaddr(&direct), 0, 0, sp());
    f_0016d158(c, 0, 0, 0, sp());
    ASSERT_EQ(s.events.size(), 4u);
    EXPECT_EQ(s.events[0].type, CreatureEvent::Response);
    EXPECT_EQ(s.events[1].type, CreatureEvent::Order);
    EXPECT_EQ(s.events[2].type, CreatureEvent::ContactA);
    EXPECT_EQ(s.events[2].packed, w.player());
    EXPECT_EQ(s.events[3].type, CreatureEvent::ContactB);

    // Without a machine nothing is posted and nothing breaks.
    const u32 bare = w.make();
    const u32 m = w.creature(bare).behaviour;
    vcall(m, StateMachineSlot::Destructor, 0, 0, 0, sp());
    gallocator_free(cu::default_allocator(sp()), m, 0, sp());
    w.creature(bare).behaviour = 0;
    f_0016cfb8(bare, 0, 0, 0, sp());
    f_0016c7d0(bare, 16, 0, 0, sp());
    EXPECT_TRUE(yes(f_0016d9a0(bare, 0, 0, 0, sp()))) << "no machine: not in the guarded state";
    f_0016c940(bare, 0, 0, 0, sp());
    EXPECT_NE(w.creature(bare).behaviour, 0u) << "ResetBehaviour makes the missing machine";
}

TEST(CreatureEvents, ThePushAwayReachesTheCurrentState) {
    CreatureWorld w;
    const u32 c = w.make();
    StateAnswers s;
    w.push_state(c, s);
    GuestVector point{{1.0f, 2.0f, 3.0f, 1.0f}};
    f_0016c9b8(c, gaddr(&point), 0, 0, sp());
    ASSERT_EQ(s.pushed_away.size(), 1u);
    EXPECT_EQ(s.pushed_away[0], gaddr(&point));
}

TEST(CreatureStates, ResetBehaviourDestroysEveryStateAndTheGuardedStateIsRecognised) {
    CreatureWorld w;
    const u32 c = w.make();
    StateAnswers a, guarded;
    guarded.name = creature_names::kGuardedState;
    w.push_state(c, a);
    EXPECT_TRUE(yes(f_0016d9a0(c, 0, 0, 0, sp())));
    w.push_state(c, guarded);
    EXPECT_FALSE(yes(f_0016d9a0(c, 0, 0, 0, sp())));
    f_0016c940(c, 0, 0, 0, sp());
    EXPECT_EQ(a.destroyed, 1);
    EXPECT_EQ(guarded.destroyed, 1);
    EXPECT_EQ(lo32(f_001609f4(w.creature(c).behaviour, 0, 0, 0, sp())), 0u);
}

TEST(CreatureStates, ThePresetStateIsHandedOutOnceAndAHeldOneDiesWithTheCreature) {
    CreatureWorld w;
    const u32 c = w.make();
    StateAnswers taken, kept;
    // Two states on the machine's stack stand in for the preset; one is moved to the preset slot.
    const u32 s1 = w.push_state(c, taken);
    w.creature(c).presetState = s1;
    EXPECT_EQ(lo32(f_0016c818(c, 0, 0, 0, sp())), s1);
    EXPECT_EQ(lo32(f_0016c818(c, 0, 0, 0, sp())), 0u);
    const u32 c2 = w.make();
    const u32 s2 = w.push_state(c2, kept);
    // Take it off the stack so that only the preset slot holds it.
    StateMachine& m = ref<StateMachine>(w.creature(c2).behaviour);
    const u32 node = m.next;
    m.next = m.prev = w.creature(c2).behaviour + offsetof(StateMachine, next);
    cu::global_delete(node, sp());
    w.creature(c2).presetState = s2;
    vcall(c2, EntitySlot::Destructor, 0, 0, 0, sp());
    EXPECT_EQ(kept.destroyed, 1);
    // The fixture's deleting destructor is not run again on the torn-down object.
    const u32 fresh = f_0016ccd4(c2, w.world_addr(), 24, 0, sp());
    EXPECT_EQ(fresh, c2);
    w.creature(c2).base.vtable = w.table();
}

TEST(CreatureParts, TheIntactQueriesAskEveryPartInOrder) {
    struct Case {
        std::vector<float> health;
        s32 root;
        bool any_other, all;
    };
    const Case cases[] = {
        {{10, 10, 10}, 0, true, true},    {{10, 0, 0}, 0, false, false},  // only the root part is intact
        {{0, 0, 5}, 0, true, false},    // a dead root does not matter for the first
        {{0, 5, 0}, 1, false, false},   // the root may be any part
        {{NAN, 1, 1}, 0, true, false},  // not a number is not intact
        {{-0.0f, 0, 0}, 2, false, false},
    };
    CreatureWorld w;
    for (const Case& k : cases) {
        const u32 c = w.make();
        std::vector<std::array<float, 3>> parts;
        for (float h : k.health) parts.push_back({h, 0.0f, 0.0f});
        w.give_rig(c, parts);
        answers().root = k.root;
        answers().part_count = s32(k.health.size());
        EXPECT_EQ(yes(f_0016c6f4(c, 0, 0, 0, sp())), k.any_other) << k.health[0] << " root " << k.root;
        EXPECT_EQ(yes(f_0016c768(c, 0, 0, 0, sp())), k.all) << k.health[0] << " root " << k.root;
    }
}

TEST(CreatureQueries, OnlyAnActiveCreatureOutsideAnAreaEffectCanBeEngaged) {
    CreatureWorld w;
    const u32 c = w.make();
    Creature& k = w.creature(c);
    EXPECT_TRUE(yes(f_0016c6d4(c, 0, 0, 0, sp())));
    k.base.flags |= EF_SLOW_MOTION;
    EXPECT_FALSE(yes(f_0016c6d4(c, 0, 0, 0, sp())));
    k.base.flags &= ~EF_SLOW_MOTION;
    k.inactive = 1;
    EXPECT_FALSE(yes(f_0016c6d4(c, 0, 0, 0, sp())));
}

TEST(CreatureQueries, TheTypeNameIsTheLevelDataNameOrAFormattedNumber) {
    CreatureWorld w;
    const u32 c = w.make();
    for (auto [type, name] : std::vector<std::pair<u32, std::u16string>>{{24, u"creature_heavy"},
                                                                         {33, u"creature_sentinel"},
                                                                         {36, u"creature_swarm_small"},
                                                                         {37, u"creature type 37"},
                                                                         {u32(-1), u"creature type -1"}}) {
        w.creature(c).base.typeId = type;
        WString out{};
        f_0016d608(gaddr(&out), c, 0, 0, sp());
        EXPECT_EQ(text(out), name);
        cu::wstr_free(out, sp());
    }
}

TEST(CreatureActivation, RunsOnceAndEndsWithTheClassesOwnStep) {
    CreatureWorld w;
    const u32 c = w.make();
    f_0016d46c(c, 0, 0, 0, sp());
    f_0016d46c(c, 0, 0, 0, sp());
    EXPECT_EQ(w.creature(c).activated, 1);
    EXPECT_EQ(answers().activations, 1);
}

}  // namespace

namespace {

using namespace crtest;

// The target (the fixture's player, without a body) stands at the origin; the creature 3 units
// away. Without a body the target's view direction is the zero vector, so its view test passes
// exactly when the tuning threshold is not above 0: it is set to 0 here. The bit raised is the
// mask's 0x10, the per-frame signal the HUD reads.
TEST(CreatureSignals, ALivingCreatureInRangeAndInViewRaisesTheViewBit) {
    camtest::ensure_environment();
    float& threshold = ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 4 * 835);
    const float kept = threshold;
    threshold = 0.0f;
    struct Case {
        float range;
        u32 alive, inactive;
        bool raised;
    };
    for (const Case& k :
         {Case{5, 1, 0, true}, Case{2, 1, 0, false}, Case{5, 0, 0, false}, Case{5, 1, 1, false}}) {
        CreatureWorld w;
        const u32 c = w.make();
        w.creature(c).base.targetPosition = {0.0f, 0.0f, 3.0f, 1.0f};
        answers().alive = k.alive;
        w.creature(c).inactive = u8(k.inactive);
        w.world().stateMask = 0;
        f_0016c9fc(c, fbits(k.range), 0, 0, sp());
        EXPECT_EQ(w.world().stateMask, k.raised ? 0x10u : 0u)
            << k.range << " " << k.alive << " " << k.inactive;
    }
    threshold = kept;
}

// The point ahead of the target is the player's offset point (half a unit in front of it and one
// up; the target's frame here is the identity): a living creature close to the target's line
// through it raises the mask's 0x4, a dead one 0x8 (the HUD's per-frame signals), one far off
// nothing.
TEST(CreatureSignals, ThePathSignalLooksAheadOfTheTarget) {
    struct Case {
        const char* what;
        float z;
        u32 alive;
        u32 mask;
    };
    const Case cases[] = {{"alive, ahead", 0.5f, 1, 0x4u},
                          {"dead, ahead", 0.5f, 0, 0x8u},
                          {"far off the line", 400.0f, 1, 0}};
    static u64 (*yes_fn)(u32, u32, u32, u32, u32) = [](u32, u32, u32, u32, u32) -> u64 { return ret(1); };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CreatureWorld w;
        const u32 c = w.make();
        ptr<u32>(w.table())[BehaviourEntitySlot::IsAttackable] = ktest::stub_of("creature_yes", yes_fn);
        float* m = ref<Entity>(w.player()).graphicsTransform.m;
        for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
        w.creature(c).base.targetPosition = {0.0f, 1.0f, k.z, 1.0f};
        answers().alive = k.alive;
        w.world().stateMask = 0;
        f_0016caa8(c, 0, 0, 0, sp());
        EXPECT_EQ(w.world().stateMask, k.mask);
    }
    CreatureWorld w;
    const u32 c = w.make();
    f_0016caa8(c, 0, 0, 0, sp());  // the creature's own query answers no: nothing is asked further
    EXPECT_EQ(w.world().stateMask, 0u);
}

TEST(CreatureVoice, AVoiceEventPlaysTheFirstVoiceOnceWithoutTouchingTheVoice) {
    CreatureWorld w;
    const u32 c = w.make();
    vcall(c, CreatureEntitySlot::PlayVoiceEvent, w.player(), 3, 0, sp());
    EXPECT_EQ(answers().voice_slots_asked, std::vector<u32>{CreatureSlot::VoiceName01});
    EXPECT_EQ(w.creature(c).voice.ptr.obj, 0u);
}

}  // namespace
