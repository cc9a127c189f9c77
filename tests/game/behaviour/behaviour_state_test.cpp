// The behaviour state base: event handling by type (hits become reactions, the type-2 event a
// response, consumed events nothing), the base reaction and response requests, the base resume
// that pushes the unhandled-resume state only when nothing is pending, the owner's default
// step, clip playing on a real player, target distance and direction, and the unhandled-resume
// state's five-second cycle.
#include <cmath>

#include "behaviour_fixture.h"
#include "game/behaviour/behaviour_names.h"

using namespace btest;

namespace {

using Lines = std::vector<std::string>;

// A state whose hit and event questions and whose React and RespondToEvent are recorded.
struct Probe {
    // The answers the hooks below give. The hooks are plain functions without a context, so the
    // answers live in statics; they keep their value from one case to the next and must be set
    // before an event is sent.
    static inline bool consumes_hit = false, consumes_event = false, pushes = false;
    // The second argument is the event's third word. It is noted as signed, so a negative value
    // would read as such in the journal.
    static u64 consumes_hit_op(u32, u32 v, u32, u32, u32) {
        note("consumes_hit(" + std::to_string(s32(v)) + ")");
        return consumes_hit;
    }
    static u64 consumes_event_op(u32, u32, u32, u32, u32) {
        note("consumes_event");
        return consumes_event;
    }
    static u64 pushes_op(u32, u32, u32, u32, u32) {
        note("pushes_reaction");
        return pushes;
    }
    // State, type and the two halves arrive in the register arguments; the fifth value, the push
    // flag, no longer fits there and is read from the caller's stack.
    static u64 react_op(u32, u32 type, u32 low, u32 high, u32 sp_) {
        note("react(" + std::to_string(type) + "," + std::to_string(low) + "," + std::to_string(high) + "," +
             std::to_string(stack_arg(sp_, 0)) + ")");
        return 0;
    }
    static u64 respond_op(u32, u32, u32, u32, u32) {
        note("respond");
        return 0;
    }
    // The string is returned through memory: the first argument is the address of the result and
    // the state moves to the second. The same address is handed back as the return value.
    static u64 name_op(u32 result, u32, u32, u32, u32 sp_) {
        cu::wstr_literal(ref<WString>(result), u"Probe", sp_);
        return ret(result);
    }
};

// Builds a plain base state, then swaps six of its table entries for the recording hooks; the
// remaining operations stay the base's own. The hooks go in after the constructor has run, on a
// finished state. The tables are static so they outlive the states made here. The caller owns the
// result and ends it with destroy_state unless a machine takes it.
u32 probe_state(Fixture& fx) {
    static beh::ClassTables tables;
    const u32 st = beh::alloc_state(sizeof(BehaviourState), sp());
    f_00160340(st, fx.machine, 0, 0, sp());
    beh::install(st, tables,
                 {{StateSlot::ConsumesHit, {Probe::consumes_hit_op, "probe_consumes_hit"}},
                  {StateSlot::ConsumesEvent, {Probe::consumes_event_op, "probe_consumes_event"}},
                  {StateSlot::PushesReaction, {Probe::pushes_op, "probe_pushes"}},
                  {StateSlot::React, {Probe::react_op, "probe_react"}},
                  {StateSlot::RespondToEvent, {Probe::respond_op, "probe_respond"}},
                  {StateSlot::GetName, {Probe::name_op, "probe_name"}}});
    return st;
}

// Checks both which questions the base asks and their order: a consumed event must stop before the
// next call, so a surplus entry in the journal fails as surely as a missing one.
TEST(BehaviourState, BaseEventHandlingByType) {
    struct Case {
        s32 type;
        bool consumes, pushes;
        Lines calls;
    };
    const u32 packed = 0x00070003;  // low half 3, high half 7
    // For example, type 1 with consumes false and pushes true: the hit question gets 42 and says
    // no, the push question says yes, and React receives 1, the halves 3 and 7, and a push flag of
    // 1. Types -1, 3 and 9 ask nothing.
    const Case cases[] = {
        {-1, false, false, {}},
        {3, false, false, {}},
        {9, false, false, {}},
        {0, false, false, {"consumes_hit(42)", "pushes_reaction", "react(0,3,7,0)"}},
        {1, false, true, {"consumes_hit(42)", "pushes_reaction", "react(1,3,7,1)"}},
        {1, true, true, {"consumes_hit(42)"}},
        {2, false, false, {"consumes_event", "respond"}},
        {2, true, false, {"consumes_event"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Fixture fx;
        const u32 st = probe_state(fx);
        // One column answers both questions; the journal shows which of the two was really asked.
        Probe::consumes_hit = Probe::consumes_event = c.consumes;
        Probe::pushes = c.pushes;
        // Cleared after the state is built, so that only the calls made by the event are compared.
        journal().clear();
        BehaviourEvent e{c.type, packed, 42};
        f_0015fc74(st, gaddr(&e), 0, 0, sp());
        EXPECT_EQ(journal(), c.calls);
        beh::destroy_state(st, sp());
    }
}

TEST(BehaviourState, BaseReactAsksTheOwnerAndOverwritesTheRequest) {
    for (bool push : {false, true}) {
        Fixture fx;
        u32 made = 0;
        // Keeps the address of the state handed out, to compare with the pending request and to
        // free it later.
        fx.make_reaction = [&](u32, u32, u32) { return made = fx.state("Reaction"); };
        const u32 st = fx.state("A");
        // A request is already waiting, so the check below proves that the reaction replaces it
        // instead of giving way to it.
        Fixture::request(st, TransitionKind::Pop);
        // The push flag travels as the one stack argument: 1 must give a Push request, 0 a
        // Replace.
        f_00160450(st, 1, 3, 7, StackArgs(sp(), {push ? 1u : 0u}).sp);
        EXPECT_EQ(journal().back(), "owner.reaction(1,3,7)");
        EXPECT_EQ(beh::S(st).pending.kind, push ? TransitionKind::Push : TransitionKind::Replace);
        EXPECT_EQ(beh::S(st).pending.state, made);
        // Type 0 asks with false (the first reaction is freed as it is overwritten).
        beh::destroy_state(made, sp());
        f_00160450(st, 0, 1, 2, StackArgs(sp(), {0}).sp);
        EXPECT_EQ(journal().back(), "owner.reaction(0,1,2)");
        fx.push(st);  // the machine takes both over
    }
}

TEST(BehaviourState, HitEventThroughTheMachineReplacesWithTheReaction) {
    Fixture fx;
    fx.make_reaction = [&](u32, u32, u32) {
        Script r;
        r.name = "Reaction";
        // The reaction needs the base event handling too, because it is the top state when the
        // type-2 event arrives and has to ask for the response.
        r.base_event = true;
        return fx.state(r);
    };
    fx.make_response = [&] { return fx.state("Response"); };
    Script a;
    a.name = "A";
    a.base_event = true;
    fx.push(fx.state(a));
    fx.event(1, 0x00020001, 0);
    // A single entry shows that A was replaced; a push would have left it underneath.
    EXPECT_EQ(fx.stack(), (Lines{"Reaction"}));
    fx.event(2);
    EXPECT_EQ(fx.stack(), (Lines{"Response"}));
}

TEST(BehaviourState, BaseResumePushesTheUnhandledStateOnlyWhenNothingIsPending) {
    Fixture fx;
    Script a;
    a.name = "A";
    a.base_resume = true;
    const u32 st = fx.state(a);
    fx.push(st);
    cu::LocalText popped(u"Gone", sp());
    // Something pending: left as it is.
    Fixture::request(st, TransitionKind::Pop);
    f_00160204(st, gaddr(&popped.s), TransitionKind::PopAlternate, 0, sp());
    EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::Pop);
    // The state is still zero, so no unhandled state was attached to the waiting Pop.
    EXPECT_EQ(beh::S(st).pending.state, 0u);
    // Nothing pending: the unhandled state with the popped name and kind.
    Fixture::request(st, TransitionKind::None);
    f_00160204(st, gaddr(&popped.s), TransitionKind::PopAlternate, 0, sp());
    ASSERT_EQ(beh::S(st).pending.kind, TransitionKind::Push);
    const u32 u = beh::S(st).pending.state;
    ASSERT_NE(u, 0u);
    EXPECT_EQ(units(ref<UnhandledResumeState>(u).poppedName), u"Gone");
    EXPECT_EQ(ref<UnhandledResumeState>(u).poppedKind, TransitionKind::PopAlternate);
    EXPECT_EQ(ref<UnhandledResumeState>(u).elapsed, 0u);
    // The state is still on the machine's stack, so its request is emptied before the pending
    // state is freed; otherwise it would keep pointing at freed memory.
    Fixture::request(st, TransitionKind::None);
    beh::destroy_state(u, sp());
}

TEST(BehaviourState, UnhandledStateIdlesFiveSecondsThenHandsTheResumeBack) {
    Fixture fx;
    Script a;
    a.name = "A";
    a.base_resume = true;
    fx.push(fx.state(a));
    fx.push(fx.state("B"));
    // B's pop is what makes A resume. A's base resume decides nothing, so the unhandled state
    // lands on top of A within the same update.
    Fixture::request(fx.top(), TransitionKind::Pop);
    fx.update(1);
    ASSERT_EQ(fx.stack(), (Lines{"A", "UnhandledResumeState"}));
    journal().clear();
    // Frames of 1000 ms: 5000 itself does not pop; the sixth update does.
    for (int i = 0; i < 5; i++) fx.update(1000);
    EXPECT_EQ(fx.stack(), (Lines{"A", "UnhandledResumeState"}));
    EXPECT_TRUE(journal().empty());  // no default step of the owner
    // This brings the total to 6000 ms, past the limit. The pop resumes A, whose base resume
    // pushes again, hence a resume followed by a cover in the journal.
    fx.update(1000);
    // A decides nothing again, so a new unhandled state follows, told the unhandled state's name.
    EXPECT_EQ(journal(), (Lines{"A.resume(UnhandledResumeState,3)", "A.covered"}));
    EXPECT_EQ(fx.stack(), (Lines{"A", "UnhandledResumeState"}));
    EXPECT_EQ(units(ref<UnhandledResumeState>(fx.top()).poppedName), u"UnhandledResumeState");
    // The new state has registered itself with the player, so a clip end is reported to it and not
    // to the one just popped.
    EXPECT_EQ(fx.player.p.endListener, fx.top());
}

TEST(BehaviourState, BaseUpdateIsTheOwnersDefaultStep) {
    Fixture fx;
    const u32 st = probe_state(fx);
    journal().clear();
    f_0015fc54(st, 33, 1, 0, sp());
    // Zero time and a zero flag are forwarded as well; the base does not skip an empty step.
    f_0015fc54(st, 0, 0, 0, sp());
    EXPECT_EQ(journal(), (Lines{"owner.step(33,1)", "owner.step(0,0)"}));
    beh::destroy_state(st, sp());
}

TEST(BehaviourState, AccessorsOfOwnerWorldPlayerAndTarget) {
    Fixture fx;
    const u32 st = probe_state(fx);
    EXPECT_EQ(lo32(f_0015fd44(st, 0, 0, 0, sp())), fx.owner);
    EXPECT_EQ(lo32(f_00137c98(st, 0, 0, 0, sp())), fx.owner);
    EXPECT_EQ(lo32(f_0015fd50(st, 0, 0, 0, sp())), fx.world);
    EXPECT_EQ(lo32(f_0015fd2c(st, 0, 0, 0, sp())), fx.player.addr());
    EXPECT_EQ(lo32(f_0015fdb4(st, 0, 0, 0, sp())), fx.target);
    // Without a model there is no way to the player, and the accessor must answer zero instead of
    // following the null pointer.
    ref<Entity>(fx.owner).model.ptr.obj = 0;
    EXPECT_EQ(lo32(f_0015fd2c(st, 0, 0, 0, sp())), 0u);
    f_0015fef0(st, 0, 0, 0, sp());  // no player: nothing to register with
    // The model is put back before the state is destroyed, so the teardown runs with the player
    // reachable again.
    ref<Entity>(fx.owner).model.ptr.obj = fx.holder;
    beh::destroy_state(st, sp());
}

TEST(BehaviourState, DistanceAndDirectionToTheTarget) {
    Fixture fx;
    const u32 st = probe_state(fx);
    fx.owner_pos[0] = 1, fx.owner_pos[1] = 2, fx.owner_pos[2] = 3;
    fx.target_pos[0] = 4, fx.target_pos[1] = 6, fx.target_pos[2] = 3;
    // The result is the squared distance: the offset is (3, 4, 0), so 9 + 16 = 25, not 5. Ranges
    // compared with it must be squared too.
    EXPECT_FLOAT_EQ(asf(lo32(f_0015fe6c(st, 0, 0, 0, sp()))), 25.0f);
    // Filled with nines so that a component left unwritten would show, the fourth included.
    float d[4] = {9, 9, 9, 9};
    f_0015fdc0(gaddr(d), st, 0, 0, sp());
    // The offset (3, 4, 0) divided by its length 5 gives (0.6, 0.8, 0).
    EXPECT_FLOAT_EQ(d[0], 0.6f);
    EXPECT_FLOAT_EQ(d[1], 0.8f);
    EXPECT_FLOAT_EQ(d[2], 0.0f);
    EXPECT_FLOAT_EQ(d[3], 0.0f);
    // Same position: a zero vector, never a NaN.
    std::memcpy(fx.target_pos, fx.owner_pos, sizeof fx.owner_pos);
    f_0015fdc0(gaddr(d), st, 0, 0, sp());
    EXPECT_EQ(d[0], 0.0f);
    EXPECT_EQ(d[1], 0.0f);
    EXPECT_EQ(d[2], 0.0f);
    // No target: out of every range.
    ref<GameWorld>(fx.world).target.ptr.obj = 0;
    // Infinity is greater than any finite range, so a plain "closer than" comparison fails without
    // a separate test for a missing target.
    EXPECT_TRUE(std::isinf(asf(lo32(f_0015fe6c(st, 0, 0, 0, sp())))));
    f_0015fdc0(gaddr(d), st, 0, 0, sp());
    EXPECT_EQ(d[0], 0.0f);
    beh::destroy_state(st, sp());
}

TEST(BehaviourState, PlayClipStartsTheClipAndSetsTheRate) {
    Fixture fx;
    fx.animate({Fixture::clip("walk", 0, 60, true), Fixture::clip("run", 0, 30)});
    const u32 st = probe_state(fx);
    cu::LocalText clip(u"walk", sp());
    // The last flag, 1 here, makes the clip run at the owner's rate.
    f_0015fd60(st, gaddr(&clip.s), 0, 1, sp());
    EXPECT_EQ(units(fx.player.p.currentClip), u"walk");
    EXPECT_FLOAT_EQ(fx.player.p.speed, 1.5f);  // the owner's rate
    cu::LocalText other(u"run", sp());
    f_0015fd60(st, gaddr(&other.s), 16, 0, sp());
    EXPECT_EQ(units(fx.player.p.currentClip), u"run");
    // With the flag at 0 the speed is set back to 1, so the 1.5 of the previous clip does not
    // carry over.
    EXPECT_FLOAT_EQ(fx.player.p.speed, 1.0f);
    beh::destroy_state(st, sp());
}

TEST(BehaviourState, ClearTransitionAndReactivate) {
    Fixture fx;
    const u32 a = probe_state(fx);
    const u32 b = probe_state(fx);
    Fixture::request(a, TransitionKind::Pop);
    // b registers first, so that a has to take the player's listener over from it.
    f_0015fef0(b, 0, 0, 0, sp());
    // One call does both jobs: it empties the pending request, its name included, and makes this
    // state the player's listener again.
    f_00160700(a, 0, 0, 0, sp());
    EXPECT_EQ(beh::S(a).pending.kind, TransitionKind::None);
    EXPECT_EQ(units(beh::S(a).pending.name), std::u16string(bnames::kNoRequest));
    EXPECT_EQ(fx.player.p.endListener, a);
    // b no longer holds the registration: destroying it leaves a's.
    beh::destroy_state(b, sp());
    EXPECT_EQ(fx.player.p.endListener, a);
    // Ranges are reported to an interface 8 bytes into the state, so the player holds that address
    // and not the start of the object.
    EXPECT_EQ(fx.player.p.rangeListener, a + 8);
    beh::destroy_state(a, sp());
    // Destroying the state that does hold the registration clears it, so the player is not left
    // with a pointer to freed memory.
    EXPECT_EQ(fx.player.p.endListener, 0u);
}

}  // namespace
