// The melee creatures' root: what each (popped name, kind) leads to. The scene's owner has no
// rig, so the guarded creature's part tests find parts 1, 2 and 4 missing: the chase is the
// leashed one and the attack choice fires from afar; the roam rows push the roam state.
#include <algorithm>

#include "behaviour_scene.h"
#include "game/behaviour/behaviour_names.h"
#include "game/behaviour/creature_states_layout.h"

using namespace btest;

namespace {

u32 root(Scene& s) {
    const u32 st = beh::alloc_state(sizeof(BehaviourState), sp());
    f_001435e0(st, s.machine, 0, 0, sp());
    return st;
}

std::u16string state_name(u32 st) {
    WString n{};
    beh::state_name(st, n, sp());
    const std::u16string out = units(n);
    cu::wstr_free(n, sp());
    return out;
}

void resume(u32 st, const char16_t* popped, s32 kind) {
    cu::LocalText name(popped, sp());
    vcall(st, StateSlot::Resume, gaddr(&name.s), u32(kind), 0, sp());
}

TEST(MeleeChoiceState, ResumeByPoppedNameAndKind) {
    struct Case {
        const char16_t* popped;
        s32 kind;
        const char* next_state;     // the name of the state pushed, or
        const char16_t* push_name;  // the name the push request carries
    };
    const s32 pop = TransitionKind::Pop, alt = TransitionKind::PopAlternate;
    const Case cases[] = {
        {bnames::kFaceTargetClipState, pop, nullptr, bnames::kMeleeChase},  // chase by the parts left
        {bnames::kBaseState, pop, nullptr, bnames::kMeleeFire},  // the chase arrived: attack choice
        {bnames::kTurnToPointState, pop, nullptr, bnames::kMeleeFire},
        {bnames::kTurnToPointState, alt, nullptr, bnames::kMeleeFire},
        {bnames::kAttackState, pop, "Turn", nullptr},
        {bnames::kLeashedChaseState, pop, "Turn", nullptr},
        {bnames::kRushState, pop, "Turn", nullptr},
        {bnames::kRoamState, pop, "Turn", nullptr},
        {bnames::kMeleeReactionState, pop, "Turn", nullptr},  // a hit reaction played out
        {bnames::kBaseState, alt, "RoamState", nullptr},
        {bnames::kLeashedChaseState, alt, "RoamState", nullptr},
        {bnames::kAttackState, alt, nullptr, bnames::kMeleeFacing},       // a pause clip
        {bnames::kFaceAndFireState, alt, nullptr, bnames::kMeleeFacing},  // a facing clip
        // Unanswered: the diagnostic state.
        {bnames::kFaceAndFireState, pop, "UnhandledResumeState", nullptr},
        {bnames::kRoamState, alt, "UnhandledResumeState", nullptr},
        {bnames::kMeleeReactionState, alt, "UnhandledResumeState", nullptr},
        {bnames::kAttackState, TransitionKind::Replace, "UnhandledResumeState", nullptr},
        {u"Other", pop, "UnhandledResumeState", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.popped) + " " + std::to_string(c.kind));
        Scene s;
        s.place(s.target, 1, 0, 6);
        float asked[4] = {};
        s.make_turn = [&](const float* p) {
            std::copy(p, p + 4, asked);
            return s.state("Turn");
        };
        const u32 st = root(s);
        resume(st, c.popped, c.kind);
        ASSERT_EQ(beh::S(st).pending.kind, TransitionKind::Push);
        const u32 next = beh::S(st).pending.state;
        ASSERT_NE(next, 0u);
        if (c.push_name) {
            EXPECT_EQ(units(beh::S(st).pending.name), std::u16string(c.push_name));
        } else {
            EXPECT_EQ(narrow(state_name(next)), c.next_state);
        }
        if (c.next_state && std::string(c.next_state) == "Turn") {
            EXPECT_FLOAT_EQ(asked[0], 1.0f);
            EXPECT_FLOAT_EQ(asked[2], 6.0f);
        }
        beh::destroy_state(next, sp());
        beh::destroy_state(st, sp());
    }
}

// Entering pushes the 1 ms pause clip (chosen by the parts left); the reaction is built on the
// hit-reaction base.
TEST(MeleeChoiceState, EnterAndTheReactionReachTheirBases) {
    {
        Scene s;
        const u32 st = root(s);
        vcall(st, StateSlot::Enter, 0, 0, 0, sp());
        EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::Push);
        EXPECT_NE(beh::S(st).pending.state, 0u);
        EXPECT_EQ(units(beh::S(st).pending.name), std::u16string(bnames::kMeleeFacing));
        beh::destroy_state(beh::S(st).pending.state, sp());
        beh::destroy_state(st, sp());
    }
    {
        // The hit-reaction base keeps the request's three values; the melee form names itself.
        Scene s;
        const u32 st = beh::alloc_state(sizeof(CueState), sp());
        f_001430ac(st, s.machine, 1, 2, StackArgs(sp(), {3}).sp);
        const CueState& cue = ref<CueState>(st);
        EXPECT_EQ(cue.typeIsOne, 1);
        EXPECT_EQ(cue.direction, 2);
        EXPECT_EQ(cue.third, 3u);
        EXPECT_EQ(cue.base.machine, s.machine);
        EXPECT_EQ(state_name(st), bnames::kMeleeReactionState);
        beh::destroy_state(st, sp());
    }
    Scene s;
    const u32 st = root(s);
    EXPECT_EQ(state_name(st), bnames::kMeleeChoiceState);
    beh::destroy_state(st, sp());
}

// Without a target the root pauses rather than turning toward nothing.
TEST(MeleeChoiceState, NoTargetPausesInsteadOfTurning) {
    Scene s;
    ref<GameWorld>(s.world).target.ptr.obj = 0;
    const u32 st = root(s);
    resume(st, bnames::kAttackState, TransitionKind::Pop);
    EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::Push);
    EXPECT_EQ(units(beh::S(st).pending.name), std::u16string(bnames::kMeleeFacing));
    beh::destroy_state(beh::S(st).pending.state, sp());
    beh::destroy_state(st, sp());
}

}  // namespace
