// The blackout triggers walked through their eight states by their own fade completions: the
// tint they leave, the linked doors switched on and back off, the player's controls locked on the
// way in and released at the end, the state-mask bit per mode, the finish (marked gone,
// removed), a build that resets a started sequence, and the action form's use callback on an
// interactable.
#include <cstdio>

#include "../shell/child_stop.h"
#include "game/entities/entity_support.h"
#include "game/gamedata/level_helpers.h"
#include "game/gamedata/profile_support.h"
#include "game/player/player_layout.h"
#include "trigger_fixture.h"

using namespace enttest;
using namespace trigtest;

namespace {

constexpr u32 kHold = 0xFF303040u;
constexpr u32 kBit = 64;

struct Sequence {
    TestWorld w;
    TestSaveSlot slot;
    Placement p;
    Record r;
    Trigger t;
    std::vector<s32> states;
    Sequence(fn_t ctor, u32 size, u32 type, const char16_t* param = u"", s32 hold = 100)
        : r(u"dark", param, 0, hold), t(w, ctor, size, type, SequenceSlot::Count) {
        w.game().saveSlot.ptr.obj = slot.addr();
        node_tags(w);
        p.name(u"dark");
        t.place(p, r);
        vcall(t.e, EntitySlot::Build, 0, 0, 0, sp());
        calls().clear();
    }
    s32 state() { return t.as<BlackoutTrigger>().state; }
    void start() {
        Text name(u"dark");
        vcall(t.e, EntitySlot::PlacementEventB, name.addr(), name.addr(), 0, sp());
        states.push_back(state());
    }
    // Updates of 50 ms until the trigger removes itself (at most `limit`).
    void until_removed(int limit = 200) {
        for (int i = 0; i < limit && !(ref<Entity>(t.e).flags & EF_REMOVED); i++) {
            vcall(t.e, EntitySlot::Update, 50, 0, 0, sp());
            if (state() != states.back()) states.push_back(state());
        }
    }
    bool gone() {
        DocCursor c = slot.record(u"dark");
        return gd::valid(c) && gd::read_bool(c, ENTITY_GONE_KEY, false, sp());
    }
    u32 tint() { return w.game().tintColour; }
};

TEST(BlackoutTrigger, ActionFormWalksEightStatesAndSwitchesLinkedDoorsOnAndOff) {
    Sequence run(f_001bed3c, sizeof(BlackoutTrigger), 91);
    Linked door(run.w, 11, u"dark"), other(run.w, 11, u"light");
    EXPECT_NE(ref<Entity>(run.t.e).flags & (EF_NO_BODY | EF_NO_MODEL), 0u);
    EXPECT_EQ(lo32(vcall(run.t.e, EntitySlot::IsA, BLACKOUT_ACTION_CLASS_ID, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(vcall(run.t.e, EntitySlot::IsA, ENTITY_CLASS_ID, 0, 0, sp())), 1u);
    run.start();
    EXPECT_EQ(ref<Entity>(door.e).nestCount, 1);
    // In the hold state the world is tinted the hold colour.
    while (run.state() != 4) vcall(run.t.e, EntitySlot::Update, 50, 0, 0, sp());
    vcall(run.t.e, EntitySlot::Update, 50, 0, 0, sp());
    EXPECT_EQ(run.tint() & 0xFFFFFF, kHold & 0xFFFFFF);
    run.states = {4};
    run.until_removed();
    EXPECT_EQ(run.states, (std::vector<s32>{4, 5, 6, 7, 8}));
    EXPECT_EQ(ref<Entity>(door.e).nestCount, 0);
    EXPECT_EQ(ref<Entity>(other.e).nestCount, 0);
    EXPECT_EQ(count(run.t.e, EntitySlot::Remove), 1u);
    EXPECT_TRUE(run.gone());
    // The last fade brought the tint back to white.
    EXPECT_GE(run.tint() & 0xFF, 0xFEu);
}

// A started trigger restarts at state 1; a hold of 0 still takes one update in state 4.
TEST(BlackoutTrigger, RestartAndAZeroHold) {
    Sequence run(f_001bed3c, sizeof(BlackoutTrigger), 91, u"", 0);
    run.start();
    while (run.state() != 3) vcall(run.t.e, EntitySlot::Update, 50, 0, 0, sp());
    vcall(run.t.e, SequenceSlot::Start, 0, 0, 0, sp());
    EXPECT_EQ(run.state(), 1);
    while (run.state() != 4) vcall(run.t.e, EntitySlot::Update, 50, 0, 0, sp());
    vcall(run.t.e, EntitySlot::Update, 1, 0, 0, sp());
    EXPECT_EQ(run.state(), 5);
}

// The player's control locks (aim, weapon raise and mode) are set on the way in, after the linked door
// was switched on.
TEST(BlackoutTrigger, StartLocksThePlayersControls) {
    static Sequence* g_run;
    static Linked* g_door;
    const auto res = childstop::run(
        [] {
            g_run = new Sequence(f_001bed3c, sizeof(BlackoutTrigger), 91);
            g_door = new Linked(g_run->w, 11, u"dark");
            g_run->w.game().target.ptr.obj = g_run->w.built();
            g_run->start();
        },
        [] {
            std::printf("state=%d door=%d locks=0x%x\n", g_run->state(), ref<Entity>(g_door->e).nestCount,
                        ref<Player>(g_run->w.game().target.ptr.obj).controlLocks);
        });
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.out, "state=1 door=1 locks=0x1c\n");
}

// Stepped by its own fade completions to the end, the trigger gives the player's controls back.
TEST(BlackoutTrigger, TheEndReleasesThePlayersControls) {
    static Sequence* g_run;
    static Linked* g_door;
    const auto res = childstop::run([] {
        g_run = new Sequence(f_001bed3c, sizeof(BlackoutTrigger), 91);
        g_door = new Linked(g_run->w, 11, u"dark");
        g_run->w.game().target.ptr.obj = g_run->w.built();
        g_run->start();
        const u32 at_start = ref<Player>(g_run->w.game().target.ptr.obj).controlLocks;
        g_run->until_removed();
        std::printf("start=0x%x end: state=%d door=%d locks=0x%x\n", at_start, g_run->state(),
                    ref<Entity>(g_door->e).nestCount, ref<Player>(g_run->w.game().target.ptr.obj).controlLocks);
    });
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.out, "start=0x1c end: state=8 door=0 locks=0x0\n") << res.err;
}

TEST(BlackoutTrigger, DarkActionLiteral) {
    TestWorld w;
    for (auto [text, want] : {std::pair{u"blackout_action", 1u}, {u"blackout_actio", 0u}, {u"", 0u}}) {
        Text t(text);
        EXPECT_EQ(lo32(f_001bed98(t.addr(), 0, 0, 0, sp())), want);
    }
}

// The state form per mode: the bit after build, while dark, at the end; the states visited and
// the tint left behind.
TEST(BlackoutTrigger, StateFormTogglesTheMaskBitPerMode) {
    const struct {
        const char16_t* param;
        s32 mode;
        bool built, dark, end;
        std::vector<s32> states;
        bool tinted;
    } rows[] = {
        {u"set_during", 0, false, true, false, {1, 2, 3, 4, 5, 6, 7, 8}, false},
        {u"clear_during", 1, true, false, true, {1, 2, 3, 4, 5, 6, 7, 8}, false},
        {u"set_after", 2, false, true, true, {1, 2, 3, 8}, true},
        {u"clear_after", 3, true, false, false, {1, 2, 3, 8}, true},
        {u"something", 0, false, true, false, {1, 2, 3, 4, 5, 6, 7, 8}, false},
    };
    for (const auto& row : rows) {
        Sequence run(f_001bfb80, sizeof(BlackoutStateTrigger), 93, row.param);
        EXPECT_EQ(run.t.as<BlackoutStateTrigger>().mode, row.mode);
        EXPECT_EQ((run.w.game().stateMask & kBit) != 0, row.built);
        run.start();
        while (run.state() < 3) vcall(run.t.e, EntitySlot::Update, 50, 0, 0, sp());
        EXPECT_EQ((run.w.game().stateMask & kBit) != 0, row.dark);
        run.states = {1, 2, 3};
        run.until_removed();
        EXPECT_EQ(run.states, row.states);
        EXPECT_EQ((run.w.game().stateMask & kBit) != 0, row.end);
        EXPECT_EQ((run.tint() & 0xFFFFFF) == (kHold & 0xFFFFFF), row.tinted);
        EXPECT_TRUE(run.gone());
    }
}

// A build in the middle of a sequence takes the tint back and leaves the trigger idle.
TEST(BlackoutTrigger, BuildOfAStartedTriggerReleasesTheTint) {
    Sequence run(f_001bfb80, sizeof(BlackoutStateTrigger), 93);
    run.start();
    while (run.state() != 4) vcall(run.t.e, EntitySlot::Update, 50, 0, 0, sp());
    vcall(run.t.e, EntitySlot::Update, 50, 0, 0, sp());
    EXPECT_EQ(run.tint() & 0xFFFFFF, kHold & 0xFFFFFF);
    vcall(run.t.e, EntitySlot::Build, 0, 0, 0, sp());
    EXPECT_EQ(run.state(), 0);
    EXPECT_EQ(run.tint(), COLOUR_WHITE);
}

// The use callback: bound on activation, marks the held entity of the marked class that agrees,
// and removes itself.
std::vector<CallbackHolder> g_holders;
uint64_t keep_holder(u32, u32 holder, u32, u32, u32) {
    g_holders.push_back(ref<CallbackHolder>(holder));
    return ret(0);
}
bool g_agrees = true;
uint64_t agrees(u32, u32, u32, u32, u32) { return ret(g_agrees ? 1 : 0); }
uint64_t is_marked_class(u32, u32 id, u32, u32, u32) { return ret(id == CREATURE_BASE_CLASS_ID ? 1 : 0); }

TEST(BlackoutTrigger, UseCallbackMarksTheHeldEntityAndRemovesItself) {
    Sequence run(f_001bed3c, sizeof(BlackoutTrigger), 91);
    Linked use(run.w, 6, u"dark", true), held(run.w, 24, nullptr);
    use.table[INTERACTABLE_SLOT_USE_CALLBACK] = ktest::stub_of("blackout_test_holder", keep_holder);
    held.table[EntitySlot::BoolQuery12] = ktest::stub_of("blackout_test_agrees", agrees);
    held.table[EntitySlot::IsA] = ktest::stub_of("blackout_test_class", is_marked_class);
    ref<u32>(use.e + INTERACTABLE_HELD) = held.e;

    for (bool agree : {false, true}) {
        g_holders.clear();
        g_agrees = agree;
        vcall(run.t.e, SequenceSlot::LinkedActivated, use.e, 1, 0, sp());
        ASSERT_EQ(g_holders.size(), 1u);
        const CallbackHolder h = g_holders[0];
        EXPECT_EQ(h.manager & 1, 1u);
        EXPECT_EQ(h.storage[1], 0u);
        EXPECT_EQ(h.storage[2], run.t.e);
        // The interactable invokes it (storage, interactable, argument).
        const u32 invoker = ref<u32>((h.manager & ~1u) + 4);
        call_ind(invoker, gaddr(&h.storage[0]), use.e, 3, 0, sp());
        EXPECT_EQ(ref<u8>(held.e + 428), agree ? 1 : 0);
        ASSERT_EQ(g_holders.size(), 2u);
        EXPECT_EQ(g_holders[1].manager, 0u);
    }
}

}  // namespace
