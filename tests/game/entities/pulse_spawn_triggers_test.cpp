// The pulse event trigger (its parameter texts, the tint steps, the event states with and without
// a tint, the stop event) and the spawn command trigger (its start, the target it resolves, the
// commands its use callback gives, the end that takes its callbacks back).
#include <cstdio>

#include "../shell/child_stop.h"
#include "game/entities/entity_support.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/entities/scripted/scripted_support.h"
#include "game/gamedata/level_helpers.h"
#include "game/gamedata/profile_support.h"
#include "trigger_fixture.h"

using namespace enttest;
using namespace trigtest;

namespace {

// Everything a placed trigger needs, in construction order: the world and the record exist before
// the trigger is built on them. The world holds the address of the save slot inside this object,
// so an Event must not be moved or copied.
struct Event {
    AppFirst app;
    TestWorld w;
    TestSaveSlot slot;
    Placement p;
    Record r;
    Trigger t;
    std::vector<s32> states;
    Event(fn_t ctor, u32 size, u32 type, const char16_t* param, s32 first = 100, s32 second = 100)
        : r(u"event", param, first, second), t(w, ctor, size, type, SequenceSlot::Count) {
        w.game().saveSlot.ptr.obj = slot.addr();
        p.name(u"event");
        t.place(p, r);
        // Build comes after the save slot and placement are in place. The call log is cleared
        // afterwards, so later counts cover only what the test itself causes.
        vcall(t.e, EntitySlot::Build, 0, 0, 0, sp());
        calls().clear();
    }
    PulseEventTrigger& pulse() { return t.as<PulseEventTrigger>(); }
    SpawnCommandTrigger& command() { return t.as<SpawnCommandTrigger>(); }
    void named(const char16_t* name) {
        Text n(name);
        vcall(t.e, EntitySlot::PlacementEventA, n.addr(), n.addr(), 0, sp());
    }
    // Records a state only when it changes, starting with the current one, in updates of 50. It
    // stops once the trigger is marked removed; the limit keeps a stuck trigger from looping
    // forever. It reads the trigger as a pulse trigger, so it is not for the spawn command.
    void run(int limit = 400) {
        states.push_back(pulse().state);
        for (int i = 0; i < limit && !(ref<Entity>(t.e).flags & EF_REMOVED); i++) {
            vcall(t.e, EntitySlot::Update, 50, 0, 0, sp());
            if (pulse().state != states.back()) states.push_back(pulse().state);
        }
    }
    // True only if the save slot has a record for the event and its gone flag is set; a missing
    // record or key counts as not gone.
    bool gone() {
        DocCursor c = slot.record(u"event");
        return gd::valid(c) && gd::read_bool(c, ENTITY_GONE_KEY, false, sp());
    }
};

// Returning the temporary directly builds the Event in the caller's variable, so its inner
// addresses stay valid. A named local here could be moved.
Event pulse(const char16_t* param, s32 first = 100, s32 second = 100) {
    return Event(f_001c3d5c, sizeof(PulseEventTrigger), 85, param, first, second);
}

TEST(PulseEventTrigger, ParameterTextChoosesTintStopAndColours) {
    // The tint word must open the text, while stop may stand anywhere: "pulse_stop" sets both,
    // "x_alarm" neither. Only a leading "alarm" selects block 3608.
    const struct {
        const char16_t* param;
        u8 tint, stop;
        u32 block;
    } rows[] = {{u"alarm", 1, 0, 3608},   {u"pulse_stop", 1, 1, 3640}, {u"stop", 0, 1, 3640},
                {u"x_alarm", 0, 0, 3640}, {u"", 0, 0, 3640},           {u"alarm stop", 1, 1, 3608}};
    for (const auto& row : rows) {
        Event e(f_001c3d5c, sizeof(PulseEventTrigger), 85, row.param);
        EXPECT_EQ(e.pulse().tintEnabled, row.tint);
        EXPECT_EQ(e.pulse().stopByEvent, row.stop);
        EXPECT_EQ(e.pulse().state, 0);
        EXPECT_EQ(e.pulse().tintState, 7);
        for (u32 i = 0; i < 4; i++) {
            // A block is four durations followed by four colours, 32 bytes in all, so 3608 + 32 =
            // 3640 is where the other block begins. For i = 3 the words are at 3620 and 3636.
            EXPECT_EQ(u32(e.pulse().durations[i]), scripted::tuning_word(row.block + 4 * i, sp()));
            EXPECT_EQ(e.pulse().colours[i], scripted::tuning_word(row.block + 16 + 4 * i, sp()));
        }
    }
}

// Each tint state's fade: durations and colours by state, state 3 looping, state 7 the world's
// own tint back; completions step on by one.
TEST(PulseEventTrigger, TintStepsFadeInPulseAndFadeOut) {
    Event e(f_001c3d5c, sizeof(PulseEventTrigger), 85, u"pulse");
    PulseEventTrigger& p = e.pulse();
    // All values differ, so a wrong index shows up in the comparison.
    const s32 d[4] = {10, 20, 30, 40};
    const u32 c[4] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
    for (int i = 0; i < 4; i++) p.durations[i] = d[i], p.colours[i] = c[i];
    // The steps mirror around state 3: durations go 10, 20, 30, 40, 30, 20, 10, and state 4 fades
    // c[2] to c[1], the reverse of state 2. Only state 3 carries the extra flag bit 2.
    const struct {
        s32 duration;
        u32 from, to, flags;
    } want[] = {{10, c[0], c[1], 1}, {20, c[1], c[1], 1}, {30, c[1], c[2], 1}, {40, c[2], c[3], 3},
                {30, c[2], c[1], 1}, {20, c[1], c[1], 1}, {10, c[1], c[0], 1}};
    f_001c3c18(e.t.e, 0, 0, 0, sp());
    for (s32 s = 0; s < 7; s++) {
        EXPECT_EQ(p.tintState, s);
        EXPECT_EQ(p.base.tint.duration, want[s].duration) << s;
        EXPECT_EQ(p.base.tintStart, want[s].from) << s;
        EXPECT_EQ(p.base.tintEnd, want[s].to) << s;
        EXPECT_EQ(p.base.tint.flags, want[s].flags) << s;
        // The world's tint is dirtied before each completion, so the white found at the end must
        // have been written by the last one.
        e.w.game().tintColour = 0x123456;
        vcall(e.t.e, SequenceSlot::TintFadeDone, 0, 0, 0, sp());
    }
    EXPECT_EQ(p.tintState, 7);
    EXPECT_EQ(e.w.game().tintColour, COLOUR_WHITE);
    // Out of range is the first fade.
    f_001c3c18(e.t.e, 9, 0, 0, sp());
    EXPECT_EQ(p.base.tintStart, c[0]);
}

// Without a tint: 1 (start delay) to 2 (no linked interactable active) to 3 (run time) to 4 to
// 5 on the next update; the world's mask is not touched.
TEST(PulseEventTrigger, EventWithoutTintRunsItsStatesAndEnds) {
    // The start event moves the trigger to state 1 before run() takes its first reading, which is
    // why 0 is missing from the expected list.
    Event e = pulse(u"", 100, 200);
    Linked door(e.w, 11, u"event");
    e.named(u"event");
    // Starting the event nests the linked entity once and ending it must take that back, or the
    // entity would stay barred.
    EXPECT_EQ(ref<Entity>(door.e).nestCount, 1);
    e.run();
    EXPECT_EQ(e.states, (std::vector<s32>{1, 2, 3, 4, 5}));
    EXPECT_EQ(e.w.game().stateMask & 32, 0u);
    EXPECT_EQ(ref<Entity>(door.e).nestCount, 0);
    EXPECT_EQ(count(e.t.e, EntitySlot::Remove), 1u);
    EXPECT_TRUE(e.gone());
}

// With a tint the event bit is set for the event, the tint pulses through state 3 and state 4
// waits for the fade out.
TEST(PulseEventTrigger, TintedEventHoldsTheBitAndWaitsForTheFadeOut) {
    Event e = pulse(u"pulse", 100, 300);
    PulseEventTrigger& p = e.pulse();
    // Set before the start event, because the start begins the first fade at once and reads its
    // duration then.
    for (int i = 0; i < 4; i++) p.durations[i] = 120;
    e.named(u"event");
    EXPECT_NE(e.w.game().stateMask & 32, 0u);
    EXPECT_EQ(p.tintState, 0);
    while (p.state != 4) vcall(e.t.e, EntitySlot::Update, 50, 0, 0, sp());
    // The bit is already cleared on entering state 4, while the fade out is still running.
    EXPECT_EQ(e.w.game().stateMask & 32, 0u);
    EXPECT_EQ(p.tintState, 4);
    // The fade out has three steps of 120, 360 in total, so one update of 50 cannot finish it and
    // the state must hold.
    vcall(e.t.e, EntitySlot::Update, 50, 0, 0, sp());
    EXPECT_EQ(p.state, 4);
    e.states.clear();
    e.run();
    EXPECT_EQ(e.states, (std::vector<s32>{4, 5}));
    EXPECT_EQ(p.tintState, 7);
}

// A stop by event keeps state 2 until the name plus the suffix arrives; idle triggers ignore it.
TEST(PulseEventTrigger, StopEventEndsTheWait) {
    // No start delay, and a run time far beyond the ten updates (500) below, so time alone cannot
    // carry the trigger past state 3.
    Event e = pulse(u"stop", 0, 100000);
    e.named(u"event_stop");
    EXPECT_EQ(e.pulse().state, 0);
    e.named(u"event");
    // No interactable is linked, so the wait would otherwise end by itself; only the stop
    // parameter holds state 2.
    for (int i = 0; i < 10; i++) vcall(e.t.e, EntitySlot::Update, 50, 0, 0, sp());
    EXPECT_EQ(e.pulse().state, 2);
    // One letter too many: the whole name has to match, not just its beginning.
    e.named(u"event_stops");
    EXPECT_EQ(e.pulse().state, 2);
    e.named(u"event_stop");
    EXPECT_EQ(e.pulse().state, 3);
}

TEST(PulseEventTrigger, FindGivesTheFirstPosition) {
    TestWorld w;
    const struct {
        const char16_t *text, *what;
        s32 at;
    } rows[] = {{u"abcabc", u"ca", 2},
                {u"abc", u"abc", 0},
                {u"ab", u"abc", -1},
                {u"abc", u"", 0},
                {u"abc", u"x", -1}};
    // An empty search text is found at 0, and one longer than the text gives -1. The length is
    // passed separately, in characters.
    for (const auto& row : rows) {
        Text t(row.text);
        const u32 n = std::char_traits<char16_t>::length(row.what);
        EXPECT_EQ(s32(lo32(f_001c3dc8(t.addr(), gaddr(row.what), n, 0, sp()))), row.at);
    }
}

// ---- spawn command ----

Event command(const char16_t* param) { return Event(f_001c4854, sizeof(SpawnCommandTrigger), 86, param); }

TEST(SpawnCommandTrigger, StartsOnceByNameAndEndsWhenNothingIsActive) {
    Event e = command(u"");
    EXPECT_NE(ref<Entity>(e.t.e).flags & EF_NO_MODEL, 0u);
    e.named(u"other");
    EXPECT_EQ(e.command().state, 0);
    e.named(u"event");
    EXPECT_EQ(e.command().state, 1);
    // Linked after the start, so the start did not touch it; its active word is set by hand and
    // alone keeps the trigger in state 1.
    Linked use(e.w, 21, u"event", true);
    ref<u32>(use.e + INTERACTABLE_ACTIVE) = 1;
    vcall(e.t.e, EntitySlot::Update, 16, 0, 0, sp());
    EXPECT_EQ(e.command().state, 1);
    // Named events are ignored once running.
    ref<u32>(use.e + INTERACTABLE_ACTIVE) = 0;
    calls().clear();
    vcall(e.t.e, EntitySlot::Update, 16, 0, 0, sp());
    EXPECT_EQ(e.command().state, 2);
    EXPECT_TRUE(e.gone());
    // The interactable lost its callback (an empty holder), then the trigger left.
    EXPECT_EQ(calls(), (std::vector<Call>{{use.e, INTERACTABLE_SLOT_USE_CALLBACK, calls()[0].arg},
                                          {e.t.e, EntitySlot::Remove, 0}}));
    e.named(u"event");
    EXPECT_EQ(e.command().state, 2);
}

// With linked interactables the start activates them: a waiting one is armed.
TEST(SpawnCommandTrigger, StartActivatesTheLinkedInteractables) {
    Event e(command(u""));
    // Must exist before the name is sent, since the start is what arms it.
    Linked linked(e.w, 21, u"event", true);
    e.named(u"event");
    EXPECT_EQ(e.command().state, 1);
    EXPECT_EQ(ref<s32>(linked.e + 372), 1) << "the interactable's state: armed";
}

uint64_t is_hotspot(u32, u32 id, u32, u32, u32) { return ret(id == HOTSPOT_CLASS_ID ? 1 : 0); }
uint64_t is_commanded(u32, u32 id, u32, u32, u32) { return ret(id == CREATURE_BASE_CLASS_ID ? 1 : 0); }
struct Order {
    u32 slot, target, x, y, z;
};
std::vector<Order> g_orders;
// One instance per slot, so each record says which slot was called. Slot 127 has one argument more
// than the registers carry, so z is read from the stack; for 126 it is recorded as 0.
template <u32 Slot>
uint64_t order(u32, u32 target, u32 x, u32 y, u32 sp_) {
    g_orders.push_back({Slot, target, x, y, Slot == 127 ? ref<u32>(sp_) : 0});
    return ret(0);
}

TEST(SpawnCommandTrigger, UseCallbackSendsTheHeldEntity) {
    for (const char16_t* param : {u"goto_target", u"goto_here", u"wait"}) {
        Event e = command(param);
        // Two entities share the event's name and the later one is expected as the target; the
        // unnamed one must be passed over.
        Linked first(e.w, 8, u"event"), last(e.w, 8, u"event"), far(e.w, 8, nullptr);
        for (Linked* l : {&first, &last, &far})
            l->table[EntitySlot::IsA] = ktest::stub_of("cmd_hotspot", is_hotspot);
        // The class answers are stubbed before this call because the target is resolved here.
        vcall(e.t.e, ENTITY_SLOT_LEVEL_READY, 0, 0, 0, sp());
        EXPECT_EQ(e.command().target, last.e);

        const GuestTransform here = at(3, 4, 5);
        body_set_transform(ref<Entity>(e.t.e).body.ptr.obj, gaddr(&here));
        Linked use(e.w, 21, u"event", true), held(e.w, 24, nullptr);
        held.table[EntitySlot::IsA] = ktest::stub_of("cmd_commanded", is_commanded);
        held.table[EntitySlot::BoolQuery12] = ktest::stub_of("trigger_test_true", answer_true);
        // The held entity's table reaches its command slots.
        std::vector<u32> table(held.table, held.table + EntitySlot::Count);
        // The command slots 126 and 127 lie past the end of the normal table, so the copy is
        // enlarged before they are written.
        table.resize(128, 0);
        table[126] = ktest::stub_of("cmd_order_126", order<126>);
        table[127] = ktest::stub_of("cmd_order_127", order<127>);
        ref<Entity>(held.e).vtable = gaddr(table.data());
        ref<u32>(use.e + INTERACTABLE_HELD) = held.e;
        g_orders.clear();
        calls().clear();
        f_001c48b0(e.t.e, use.e, 0, 0, sp());
        // The byte is set for every parameter, even for "wait", which sends no order.
        EXPECT_EQ(ref<u8>(held.e + 428), 1);
        if (param == std::u16string_view(u"goto_target")) {
            ASSERT_EQ(g_orders.size(), 1u);
            EXPECT_EQ(g_orders[0].slot, 126u);
            EXPECT_EQ(g_orders[0].target, last.e);
        } else if (param == std::u16string_view(u"goto_here")) {
            ASSERT_EQ(g_orders.size(), 1u);
            EXPECT_EQ(g_orders[0].slot, 127u);
            EXPECT_EQ(asf(g_orders[0].x), 3.0f);
            EXPECT_EQ(asf(g_orders[0].y), 4.0f);
            EXPECT_EQ(asf(g_orders[0].z), 5.0f);
        } else {
            EXPECT_TRUE(g_orders.empty());
        }
        EXPECT_EQ(count(use.e, INTERACTABLE_SLOT_USE_CALLBACK), 1u);
        // A target that left the world is no target.
        ref<Entity>(last.e).flags |= EF_REMOVED;
        g_orders.clear();
        f_001c48b0(e.t.e, use.e, 0, 0, sp());
        // "wait" sends nothing, so this applies only when an order was given; it must then carry 0
        // and not the address of the removed entity.
        if (!g_orders.empty()) EXPECT_EQ(g_orders[0].target, 0u);
        // The enlarged table is destroyed before the held entity, so the entity gets its own table
        // back first.
        ref<Entity>(held.e).vtable = gaddr(held.table);
    }
}

}  // namespace
