// The melee creatures' root: what each (popped name, kind) leads to. Rows that need a body-part
// test, a facing clip or a roam reach creature and state operations written elsewhere and run
// in a child that must stop at the first of them; the turn rows and the unanswered rows are
// decided here in full.
#include <algorithm>

#include "../shell/child_stop.h"
#include "behaviour_scene.h"
#include "game/behaviour/behaviour_names.h"
#include "game/behaviour/creature_states_layout.h"

using namespace btest;

namespace {

constexpr const char* kPartTest = "f_00166a98";  // part 2 or 4 missing
constexpr const char* kRoam = "f_0014f98c";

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
        const char* stop;        // the operation reached first, or null when decided here
        const char* next_state;  // pushed when decided here
    };
    const s32 pop = TransitionKind::Pop, alt = TransitionKind::PopAlternate;
    const Case cases[] = {
        {bnames::kFaceTargetClipState, pop, kPartTest, nullptr},  // chase, by the parts left
        {bnames::kBaseState, pop, kPartTest, nullptr},            // the chase arrived: attack choice
        {bnames::kTurnToPointState, pop, kPartTest, nullptr},
        {bnames::kTurnToPointState, alt, kPartTest, nullptr},
        {bnames::kAttackState, pop, nullptr, "Turn"},
        {bnames::kLeashedChaseState, pop, nullptr, "Turn"},
        {bnames::kRushState, pop, nullptr, "Turn"},
        {bnames::kRoamState, pop, nullptr, "Turn"},
        {bnames::kBaseState, alt, kRoam, nullptr},
        {bnames::kLeashedChaseState, alt, kRoam, nullptr},
        {bnames::kAttackState, alt, kPartTest, nullptr},       // a pause clip, by the parts left
        {bnames::kFaceAndFireState, alt, kPartTest, nullptr},  // a facing clip, by the parts left
        // Unanswered: the diagnostic state.
        {bnames::kFaceAndFireState, pop, nullptr, "UnhandledResumeState"},
        {bnames::kRoamState, alt, nullptr, "UnhandledResumeState"},
        {bnames::kAttackState, TransitionKind::Replace, nullptr, "UnhandledResumeState"},
        {u"Other", pop, nullptr, "UnhandledResumeState"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.popped) + " " + std::to_string(c.kind));
        if (c.stop) {
            const auto r = childstop::run([&c] {
                static Scene s;
                resume(root(s), c.popped, c.kind);
            });
            EXPECT_TRUE(childstop::stopped_at(r, c.stop)) << r.err;
            continue;
        }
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
        EXPECT_EQ(narrow(state_name(next)), c.next_state);
        if (std::string(c.next_state) == "Turn") {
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
    const auto entered = childstop::run([] {
        static Scene s;
        vcall(root(s), StateSlot::Enter, 0, 0, 0, sp());
    });
    EXPECT_TRUE(childstop::stopped_at(entered, kPartTest)) << entered.err;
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
    const auto r = childstop::run([] {
        static Scene s;
        ref<GameWorld>(s.world).target.ptr.obj = 0;
        resume(root(s), bnames::kAttackState, TransitionKind::Pop);
    });
    EXPECT_TRUE(childstop::stopped_at(r, kPartTest)) << r.err;
}

}  // namespace
