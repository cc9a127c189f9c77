// The behaviour state machine: every transition kind on stacks of zero, one and two states (the
// order of covering, entering, exiting, resuming and destroying), the fresh root when the last
// state pops, requests made inside Enter and Update, events inside a running update, clearing
// without exits, refused requests, the nesting limit, and the kind names.
#include "behaviour_fixture.h"

using namespace btest;

namespace {

using Lines = std::vector<std::string>;

struct KindCase {
    s32 kind;
    int depth;  // states on the stack before the request
    Lines calls;
    Lines stack;
};

TEST(StateMachine, AppliesEachKindOnStacksOfZeroOneAndTwo) {
    const KindCase cases[] = {
        {0, 0, {}, {}},
        {0, 2, {}, {"A", "B"}},
        {5, 1, {}, {"A"}},
        {-1, 2, {}, {"A", "B"}},
        {1, 0, {"X.enter"}, {"X"}},
        {1, 1, {"A.covered", "X.enter"}, {"A", "X"}},
        {1, 2, {"B.covered", "X.enter"}, {"A", "B", "X"}},
        {2, 0, {}, {}},
        {2, 1, {"A.exit", "A.destroy", "X.enter"}, {"X"}},
        {2, 2, {"B.exit", "B.destroy", "X.enter"}, {"A", "X"}},
        {3, 0, {}, {}},
        {3, 1, {"A.exit", "owner.root", "R.enter", "A.destroy"}, {"R"}},
        {3, 2, {"B.exit", "A.resume(B,3)", "B.destroy"}, {"A"}},
        {4, 1, {"A.exit", "owner.root", "R.enter", "A.destroy"}, {"R"}},
        {4, 2, {"B.exit", "A.resume(B,4)", "B.destroy"}, {"A"}},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " depth " + std::to_string(c.depth));
        Fixture fx;
        fx.make_root = [&] { return fx.state("R"); };
        if (c.depth >= 1) fx.push(fx.state("A"));
        if (c.depth >= 2) fx.push(fx.state("B"));
        const bool with_state = c.kind == 1 || c.kind == 2;
        const u32 x = with_state ? fx.state("X") : 0;
        journal().clear();
        fx.apply(c.kind, x);
        EXPECT_EQ(journal(), c.calls);
        EXPECT_EQ(fx.stack(), c.stack);
        // A refused replace leaves the new state with its creator.
        if (with_state && c.depth == 0 && c.kind == 2) beh::destroy_state(x, sp());
    }
}

TEST(StateMachine, FreshRootIsEnteredAndItsConstructorRequestApplied) {
    Fixture fx;
    // The root asks at once (as a constructor would) for a push of N.
    fx.make_root = [&] {
        const u32 r = fx.state("R");
        Fixture::request(r, TransitionKind::Push, fx.state("N"));
        return r;
    };
    fx.push(fx.state("A"));
    Fixture::request(fx.top(), TransitionKind::Pop);
    journal().clear();
    fx.update(16);
    EXPECT_EQ(journal(), (Lines{"A.update(16,1)", "A.exit", "owner.root", "R.enter", "R.covered", "N.enter",
                                "A.destroy"}));
    EXPECT_EQ(fx.stack(), (Lines{"R", "N"}));
}

TEST(StateMachine, ReplaceRequestedInEnterIsFollowedWithinOneApplication) {
    Fixture fx;
    Script x;
    x.name = "X";
    x.enter = [&](u32 st) { Fixture::request(st, TransitionKind::Replace, fx.state("Y")); };
    fx.push(fx.state("A"));
    journal().clear();
    fx.apply(TransitionKind::Push, fx.state(x));
    EXPECT_EQ(journal(), (Lines{"A.covered", "X.enter", "X.exit", "X.destroy", "Y.enter"}));
    EXPECT_EQ(fx.stack(), (Lines{"A", "Y"}));
}

TEST(StateMachine, CoveredStateThatKeepsItsRequestHasItAppliedAgain) {
    Fixture fx;
    Script a;
    a.name = "A";
    // Covered leaves a pop pending: the machine applies it right after the call, so A pops
    // before X goes on top.
    a.covered = [](u32 st) { Fixture::request(st, TransitionKind::Pop); };
    fx.make_root = [&] { return fx.state("R"); };
    fx.push(fx.state(a));
    journal().clear();
    fx.apply(TransitionKind::Push, fx.state("X"));
    EXPECT_EQ(journal(), (Lines{"A.covered", "A.exit", "owner.root", "R.enter", "A.destroy", "X.enter"}));
    EXPECT_EQ(fx.stack(), (Lines{"R", "X"}));
}

TEST(StateMachine, EventDuringUpdateIsAppliedByTheUpdate) {
    Fixture fx;
    Script a;
    a.name = "A";
    a.update = [&](u32) {
        fx.event(7);
        note("after_nested_event");
        EXPECT_EQ(fx.stack(), (Lines{"A"}));
    };
    a.event = [&](u32 st) { Fixture::request(st, TransitionKind::Push, fx.state("Y")); };
    fx.push(fx.state(a));
    journal().clear();
    fx.update(20);
    EXPECT_EQ(journal(),
              (Lines{"A.update(20,1)", "A.event(7)", "after_nested_event", "A.covered", "Y.enter"}));
    EXPECT_EQ(fx.stack(), (Lines{"A", "Y"}));
    EXPECT_EQ(ref<StateMachine>(fx.machine).busy, 0);
}

TEST(StateMachine, EventOutsideUpdateIsAppliedAtOnce) {
    Fixture fx;
    Script a;
    a.name = "A";
    a.event = [&](u32 st) { Fixture::request(st, TransitionKind::Replace, fx.state("Y")); };
    fx.push(fx.state(a));
    journal().clear();
    fx.event(3);
    EXPECT_EQ(journal(), (Lines{"A.event(3)", "A.exit", "A.destroy", "Y.enter"}));
    EXPECT_EQ(ref<StateMachine>(fx.machine).busy, 0);
}

TEST(StateMachine, EventOnAnEmptyMachineLeavesBusyAsItWas) {
    for (u8 busy : {0, 1}) {
        Fixture fx;
        ref<StateMachine>(fx.machine).busy = busy;
        fx.event(0);
        EXPECT_EQ(ref<StateMachine>(fx.machine).busy, busy);
        EXPECT_TRUE(journal().empty());
    }
}

TEST(StateMachine, ClearDestroysWithoutExitAndPushStateInstallsANewRoot) {
    Fixture fx;
    fx.push(fx.state("A"));
    fx.push(fx.state("B"));
    journal().clear();
    f_00160a2c(fx.machine, 0, 0, 0, sp());
    EXPECT_EQ(journal(), (Lines{"A.destroy", "B.destroy"}));
    EXPECT_TRUE(fx.stack().empty());
    EXPECT_EQ(fx.top(), 0u);
    // An update of the empty machine does nothing.
    fx.update(16);
    EXPECT_EQ(journal().size(), 2u);
    fx.push(fx.state("C"));
    EXPECT_EQ(fx.stack(), (Lines{"C"}));
    EXPECT_EQ(journal().back(), "C.enter");
}

TEST(StateMachine, DestructionDestroysEveryState) {
    Fixture fx;
    fx.push(fx.state("A"));
    fx.push(fx.state("B"));
    journal().clear();
    f_00160b10(fx.machine, 0, 0, 0, sp());
    fx.machine = 0;
    EXPECT_EQ(journal(), (Lines{"A.destroy", "B.destroy"}));
    EXPECT_TRUE(fx.state_of.empty());
}

TEST(StateMachine, RequestsWithoutStateAndMissingRootAreNotApplied) {
    testing::internal::CaptureStderr();
    Fixture fx;
    fx.push(0);  // a failed allocation
    EXPECT_TRUE(fx.stack().empty());
    fx.push(fx.state("A"));
    Fixture::request(fx.top(), TransitionKind::Replace, 0);
    fx.update(1);
    EXPECT_EQ(fx.stack(), (Lines{"A"}));
    // The owner has no root to give: the stack is left empty, and nothing runs on it.
    Fixture::request(fx.top(), TransitionKind::Pop);
    fx.update(1);
    EXPECT_TRUE(fx.stack().empty());
    fx.update(1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[BEHAVIOUR] push_without_state"), std::string::npos);
    EXPECT_NE(err.find("[BEHAVIOUR] replace_without_state"), std::string::npos);
    EXPECT_NE(err.find("[BEHAVIOUR] no_root_state"), std::string::npos);
}

TEST(StateMachine, StatesThatAnswerEachOtherAtOnceStopAtTheNestingLimit) {
    testing::internal::CaptureStderr();
    Fixture fx;
    // Every state replaces itself with a new one as soon as it is entered.
    std::function<Script()> bouncing = [&] {
        Script s;
        s.name = "B";
        s.enter = [&](u32 st) { Fixture::request(st, TransitionKind::Replace, fx.state(bouncing())); };
        return s;
    };
    fx.push(fx.state(bouncing()));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[BEHAVIOUR] transition_depth_limit"), std::string::npos);
    EXPECT_EQ(fx.stack(), (Lines{"B"}));
    // The last state made keeps its refused request, and its successor stays with it (freed
    // here as its creator would).
    const u32 waiting = beh::S(fx.top()).pending.state;
    ASSERT_NE(waiting, 0u);
    beh::S(fx.top()).pending.kind = TransitionKind::None;
    beh::destroy_state(waiting, sp());
}

TEST(StateMachine, PoppedStateIsDestroyedAfterTheResumedOneRegistered) {
    Fixture fx;
    fx.push(fx.state("A"));
    const u32 a = fx.top();
    fx.push(fx.state("B"));
    const u32 b = fx.top();
    EXPECT_EQ(fx.player.p.endListener, b);
    Fixture::request(b, TransitionKind::Pop);
    fx.update(5);
    EXPECT_EQ(fx.player.p.endListener, a);
    EXPECT_EQ(fx.player.p.eventListener, a + 4);
    EXPECT_EQ(fx.player.p.rangeListener, a + 8);
    // A state destroyed while still registered clears all three.
    f_00160a2c(fx.machine, 0, 0, 0, sp());
    EXPECT_EQ(fx.player.p.endListener, 0u);
    EXPECT_EQ(fx.player.p.eventListener, 0u);
    EXPECT_EQ(fx.player.p.rangeListener, 0u);
}

TEST(StateMachine, CurrentStateAndItsName) {
    Fixture fx;
    WString w{};
    f_00160a00(gaddr(&w), fx.machine, 0, 0, sp());
    EXPECT_EQ(units(w), u"");
    cu::wstr_free(w, sp());
    fx.push(fx.state("Alpha"));
    f_00160a00(gaddr(&w), fx.machine, 0, 0, sp());
    EXPECT_EQ(units(w), u"Alpha");
    cu::wstr_free(w, sp());
    EXPECT_EQ(fx.top(), fx.state_of.begin()->second);
}

TEST(StateMachine, KindNames) {
    Fixture fx;
    const std::pair<u32, std::u16string> cases[] = {
        {0, u"None"},         {1, u"Push"},   {2, u"Replace"},          {3, u"Pop"},
        {4, u"PopAlternate"}, {5, u"kind 5"}, {~0u, u"kind 4294967295"}};
    for (const auto& [kind, text] : cases) {
        WString w{};
        f_001613a0(gaddr(&w), kind, 0, 0, sp());
        EXPECT_EQ(units(w), text);
        cu::wstr_free(w, sp());
    }
}

TEST(StateMachine, RecordSetOverwritesAndKeepsItsOwnName) {
    Fixture fx;
    TransitionRecord r{};
    cu::LocalText first(u"first", sp());
    f_00161344(gaddr(&r), TransitionKind::Push, 0x1234, gaddr(&first.s), sp());
    EXPECT_EQ(units(r.name), u"first");
    EXPECT_NE(r.name.begin, first.s.begin);
    f_00161384(gaddr(&r), TransitionKind::Pop, 0, gaddr(&r.name), sp());
    EXPECT_EQ(r.kind, TransitionKind::Pop);
    EXPECT_EQ(r.state, 0u);
    EXPECT_EQ(units(r.name), u"first");
    cu::LocalText second(u"second one", sp());
    f_00161384(gaddr(&r), TransitionKind::Replace, 8, gaddr(&second.s), sp());
    EXPECT_EQ(units(r.name), u"second one");
    cu::wstr_free(r.name, sp());
}

}  // namespace
