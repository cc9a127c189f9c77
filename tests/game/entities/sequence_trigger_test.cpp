// The sequence trigger base: its two fades (colours applied while they run, the finished slot on
// the step that passes the duration, looping tint fades that never finish), the operations on
// linked entities (only linked doors and platforms switched, interactables asked, activated and
// taken out), the track name test, the start by a named event and the use-callback kinds.
#include <cstdio>

#include "../shell/child_stop.h"
#include "trigger_fixture.h"

using namespace enttest;
using namespace trigtest;

namespace {

// A bare sequence trigger whose sequence slots are recorded; slot 94 answers `g_active`.
bool g_active = false;
uint64_t answer_active(u32, u32, u32, u32, u32) { return ret(g_active ? 1 : 0); }

struct Bare : Trigger {
    explicit Bare(TestWorld& w) : Trigger(w, f_001c2bf4, sizeof(SequenceTrigger), 85, SequenceSlot::Count) {
        record(SequenceSlot::LinkedActivated, recorder<SequenceSlot::LinkedActivated>());
        record(SequenceSlot::TintFadeDone, recorder<SequenceSlot::TintFadeDone>());
        record(SequenceSlot::OverlayFadeDone, recorder<SequenceSlot::OverlayFadeDone>());
        record(SequenceSlot::Start, recorder<SequenceSlot::Start>());
        record(SequenceSlot::IsActive, ktest::stub_of("trigger_test_active", answer_active));
        calls().clear();
        g_active = false;
    }
    SequenceTrigger& t() { return as<SequenceTrigger>(); }
};

void start_tint(u32 e, s32 duration, s32 curve, u32 from, u32 to, bool loop) {
    StackArgs a(sp(), {to, loop ? 1u : 0u});
    f_001c29c8(e, u32(duration), u32(curve), from, a.sp);
}

TEST(SequenceTrigger, ConstructionStopsBothFadesAndAnswersOnlyTheEntityClass) {
    TestWorld w;
    Bare b(w);
    EXPECT_EQ(b.t().tint.flags, 0u);
    EXPECT_EQ(b.t().overlay.flags, 0u);
    EXPECT_EQ(b.t().tintStart, COLOUR_WHITE);
    EXPECT_EQ(b.t().tintEnd, COLOUR_WHITE);
    EXPECT_EQ(b.t().overlayStart, 0u);
    EXPECT_EQ(b.t().overlayEnd, 0u);
    EXPECT_EQ(lo32(vcall(b.e, EntitySlot::IsA, ENTITY_CLASS_ID, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(vcall(b.e, EntitySlot::IsA, BLACKOUT_ACTION_CLASS_ID, 0, 0, sp())), 0u);
}

// A 100 ms fade white to black with the linear curve: half way the world tint is grey; at exactly
// 100 ms it still runs; the next step stops it, calls slot 91 once and leaves the colour.
TEST(SequenceTrigger, TintFadeBlendsTheWorldTintAndFinishesOnTheStepPastItsDuration) {
    TestWorld w;
    Bare b(w);
    start_tint(b.e, 100, 0, COLOUR_WHITE, COLOUR_BLACK, false);
    EXPECT_EQ(b.t().tint.flags, TIMER_RUNNING);
    f_001c29fc(b.e, 50, 0, 0, sp());
    const u32 half = w.game().tintColour & 0xFFFFFF;
    EXPECT_GE(half & 0xFF, 0x7Fu);
    EXPECT_LE(half & 0xFF, 0x80u);
    EXPECT_EQ(half, (half & 0xFF) * 0x010101u);
    f_001c29fc(b.e, 50, 0, 0, sp());
    EXPECT_EQ(w.game().tintColour & 0xFFFFFF, 0u);
    EXPECT_EQ(count(b.e, SequenceSlot::TintFadeDone), 0u);
    w.game().tintColour = 0x123456;  // the finishing step applies nothing
    f_001c29fc(b.e, 1, 0, 0, sp());
    EXPECT_EQ(count(b.e, SequenceSlot::TintFadeDone), 1u);
    EXPECT_EQ(w.game().tintColour, 0x123456u);
    f_001c29fc(b.e, 10, 0, 0, sp());
    EXPECT_EQ(count(b.e, SequenceSlot::TintFadeDone), 1u);
    EXPECT_EQ(w.game().tintColour, 0x123456u);
}

TEST(SequenceTrigger, LoopingTintFadeNeverFinishes) {
    TestWorld w;
    Bare b(w);
    start_tint(b.e, 40, 0, COLOUR_BLACK, COLOUR_WHITE, true);
    EXPECT_EQ(b.t().tint.flags, TIMER_RUNNING | TIMER_LOOPING);
    for (int i = 0; i < 50; i++) f_001c29fc(b.e, 17, 0, 0, sp());
    EXPECT_EQ(count(b.e, SequenceSlot::TintFadeDone), 0u);
    EXPECT_NE(b.t().tint.flags & TIMER_RUNNING, 0u);
}

// The overlay fade never loops and reports to slot 92, not 91.
TEST(SequenceTrigger, OverlayFadeReportsToItsOwnSlot) {
    AppFirst app;
    TestWorld w;
    Bare b(w);
    StackArgs a(sp(), {COLOUR_BLACK});
    f_001c29a0(b.e, 30, 2, COLOUR_CLEAR, a.sp);
    EXPECT_EQ(b.t().overlay.flags, TIMER_RUNNING);
    EXPECT_EQ(b.t().overlayEnd, COLOUR_BLACK);
    for (int i = 0; i < 5; i++) f_001c28e4(b.e, 10, 0, 0, sp());
    EXPECT_EQ(count(b.e, SequenceSlot::OverlayFadeDone), 1u);
    EXPECT_EQ(count(b.e, SequenceSlot::TintFadeDone), 0u);
    // Restarting a running fade starts from 0.
    f_001c29a0(b.e, 30, 2, COLOUR_CLEAR, a.sp);
    f_001c28e4(b.e, 20, 0, 0, sp());
    f_001c29a0(b.e, 30, 2, COLOUR_CLEAR, a.sp);
    EXPECT_EQ(b.t().overlay.elapsed, 0);
}

// Only linked entities of types 11, 12 and 14 take the counted switch.
TEST(SequenceTrigger, SwitchLinkedCountsOnlyLinkedDoorsAndPlatforms) {
    TestWorld w;
    Bare b(w);
    Placement p;
    Record r(u"gate");
    b.place(p, r);
    Linked door(w, 11, u"gate"), lift(w, 12, u"gate"), stop(w, 13, u"gate"), other(w, 14, u"gate"),
        elsewhere(w, 11, u"other"), unlinked(w, 12, nullptr);
    f_001c2c58(b.e, 1, 0, 0, sp());
    f_001c2c58(b.e, 1, 0, 0, sp());
    const struct {
        u32 e;
        s32 count;
    } rows[] = {{door.e, 2}, {lift.e, 2}, {stop.e, 0}, {other.e, 2}, {elsewhere.e, 0}, {unlinked.e, 0}};
    for (const auto& row : rows)
        EXPECT_EQ(ref<Entity>(row.e).nestCount, row.count) << ref<Entity>(row.e).typeId;
    f_001c2c58(b.e, 0, 0, 0, sp());
    EXPECT_EQ(ref<Entity>(door.e).nestCount, 1);
}

// Interactables: active ones are found only among the linked; taking them out removes the entity
// they hold first, then the interactable.
TEST(SequenceTrigger, LinkedInteractablesAreAskedAndTakenOut) {
    TestWorld w;
    Bare b(w);
    Placement p;
    Record r(u"gate");
    b.place(p, r);
    EXPECT_EQ(lo32(f_001c2d10(b.e, 0, 0, 0, sp())), 0u);  // an empty world list
    Linked a(w, 6, u"gate", true), off(w, 21, u"other", true), plain(w, 11, u"gate"), held(w, 7, nullptr);
    ref<u32>(off.e + INTERACTABLE_ACTIVE) = 1;
    EXPECT_EQ(lo32(f_001c2d10(b.e, 0, 0, 0, sp())), 0u);
    ref<u32>(a.e + INTERACTABLE_ACTIVE) = 2;
    EXPECT_EQ(lo32(f_001c2d10(b.e, 0, 0, 0, sp())), 1u);

    ref<u32>(a.e + INTERACTABLE_HELD) = held.e;
    calls().clear();
    f_001c2aa4(b.e, 0, 0, 0, sp());
    EXPECT_EQ(calls(), (std::vector<Call>{{held.e, EntitySlot::Remove, 0}, {a.e, EntitySlot::Remove, 0}}));
}

// Activation goes through the interactable's own activate: each linked one is armed, and the
// trigger's slot 90 hears of each.
TEST(SequenceTrigger, ActivateLinkedActivatesEachLinkedInteractable) {
    TestWorld w;
    Bare b(w);
    Placement p;
    Record r(u"gate");
    b.place(p, r);
    Linked plain(w, 11, u"gate");
    Linked usable(w, 6, u"gate", true);
    calls().clear();
    f_001c2dc4(b.e, 1, 0, 0, sp());
    EXPECT_EQ(ref<s32>(plain.e + 372), 0);
    EXPECT_EQ(ref<s32>(usable.e + 372), 1);
    EXPECT_EQ(calls().size(), 1u);
    cu::slot_vector_free(w.game().allEntities, sp());
}

// Without a trigger record the link operations touch nothing and named events start nothing.
TEST(SequenceTrigger, WithoutARecordTheTriggerIsInert) {
    TestWorld w;
    Bare b(w);
    Linked door(w, 11, u"gate"), a(w, 6, u"gate", true);
    ref<u32>(a.e + INTERACTABLE_ACTIVE) = 1;
    Placement p;
    ref<Entity>(b.e).placement.ptr.obj = p.addr();
    f_001c2c58(b.e, 1, 0, 0, sp());
    f_001c2aa4(b.e, 0, 0, 0, sp());
    f_001c2dc4(b.e, 1, 0, 0, sp());
    f_001c2f00(b.e, 0, 0, 0, sp());
    EXPECT_EQ(lo32(f_001c2d10(b.e, 0, 0, 0, sp())), 0u);
    EXPECT_EQ(ref<Entity>(door.e).nestCount, 0);
    Text gate(u"gate");
    vcall(b.e, EntitySlot::PlacementEventB, gate.addr(), gate.addr(), 0, sp());
    EXPECT_TRUE(calls().empty());
}

TEST(SequenceTrigger, NamedEventStartsOnlyAnIdleTriggerOfThatName) {
    TestWorld w;
    Bare b(w);
    Placement p;
    Record r(u"gate");
    b.place(p, r);
    Text gate(u"gate"), gates(u"gates"), gatf(u"gatf");
    vcall(b.e, EntitySlot::PlacementEventA, gates.addr(), gates.addr(), 0, sp());
    vcall(b.e, EntitySlot::PlacementEventA, gatf.addr(), gatf.addr(), 0, sp());
    EXPECT_EQ(count(b.e, SequenceSlot::Start), 0u);
    vcall(b.e, EntitySlot::PlacementEventA, gate.addr(), gate.addr(), 0, sp());
    EXPECT_EQ(count(b.e, SequenceSlot::Start), 1u);
    g_active = true;
    vcall(b.e, EntitySlot::PlacementEventB, gate.addr(), gate.addr(), 0, sp());
    EXPECT_EQ(count(b.e, SequenceSlot::Start), 1u);
}

TEST(SequenceTrigger, TrackNameIsAnyTextButTheNoTrackLiteral) {
    TestWorld w;
    Bare b(w);
    const struct {
        const char16_t* name;
        u32 has;
    } rows[] = {{u"none", 0}, {u"", 1}, {u"non", 1}, {u"nonE", 1}, {u"none2", 1}, {u"theme", 1}};
    for (const auto& row : rows) {
        Text t(row.name);
        EXPECT_EQ(lo32(f_001c2e84(b.e, t.addr(), 0, 0, sp())), row.has);
    }
}

// The use-callback kinds: clone and move copy the three words, destroy does nothing; the invoker
// runs the member on the stored object with the arguments it receives.
std::vector<std::pair<u32, u32>> g_member_calls;
uint64_t member(u32 self, u32 interactable, u32, u32, u32) {
    g_member_calls.emplace_back(self, interactable);
    return ret(0);
}
TEST(SequenceTrigger, UseCallbackKindsCopyPlainWordsAndCallTheMember) {
    ktest::ensure_loaded();
    for (fn_t manager : {f_001bec50, f_001c4700}) {
        u32 src[3] = {1, 2, 3};
        for (u32 op : {0u, 1u, 2u}) {
            u32 dst[3] = {0, 0, 0};
            manager(gaddr(src), gaddr(dst), op, 0, sp());
            EXPECT_EQ(dst[0], op < 2 ? 1u : 0u);
            EXPECT_EQ(dst[2], op < 2 ? 3u : 0u);
        }
        manager(gaddr(src), 0, 0, 0, sp());  // no destination
    }
    for (fn_t invoker : {f_001bec8c, f_001c473c}) {
        g_member_calls.clear();
        u32 storage[3] = {ktest::stub_of("trigger_test_member", member), 0, 0x1234};
        invoker(gaddr(storage), 0x777, 5, 0, sp());
        EXPECT_EQ(g_member_calls, (std::vector<std::pair<u32, u32>>{{0x1234, 0x777}}));
    }
}

TEST(SequenceTrigger, SourceRecordInitialisersAnswerTheirArgumentAndTheMaximum) {
    ktest::ensure_loaded();
    for (fn_t init : {f_001bf34c, f_001c1cac, f_001c28b4}) {
        const uint64_t r = init(42, 0, 0, 0, sp());
        EXPECT_EQ(lo32(r), 42u);
        EXPECT_EQ(hi32(r), 2147483647u);
    }
    EXPECT_EQ(lo32(f_001c28a0(5, 6, 0, 0, sp())), 0u);
    EXPECT_EQ(hi32(f_001c28b0(5, 6, 0, 0, sp())), 6u);
}

}  // namespace
