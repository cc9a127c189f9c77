// An entity's sounds, named events, state value and contact wake-up: the looping sound that
// replaces the previous one and its name, one-shot sounds that leave both alone, the position of
// a bodiless entity, the placement's two events, the announcement of a changed (or forced)
// state value, and which contacts wake the entity.
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "entity_fixture.h"
#include "game/audio/sound/sound_manager.h"
#include "game/camera/utility_support.h"
#include "game/gamedata/tuning_layout.h"

using namespace enttest;

namespace {

// Calls of the entity's own operations: {slot, r1, r2}.
std::vector<std::tuple<u32, u32, u32>> g_calls;
s32 g_computed = 0;
u32 g_self_keeps_asleep = 0, g_other_keeps_asleep = 0;
u32 g_other_entity = 0;

uint64_t on_event_a(u32, u32 a, u32 b, u32, u32) {
    g_calls.push_back({88, a, b});
    return ret(0);
}
uint64_t on_event_b(u32, u32 a, u32 b, u32, u32) {
    g_calls.push_back({89, a, b});
    return ret(0);
}
uint64_t on_state_changed(u32, u32 v, u32 arg, u32, u32) {
    g_calls.push_back({84, v, arg});
    return ret(0);
}
uint64_t compute_state(u32, u32, u32, u32, u32) { return ret(u32(g_computed)); }
uint64_t contact_query(u32 e, u32, u32, u32, u32) {
    return ret(e == g_other_entity ? g_other_keeps_asleep : g_self_keeps_asleep);
}

// An entity with the recording operations and the fixture's position.
u32 sounding(TestWorld& w, u32 flags = 0) {
    const u32 e = w.built(flags);
    w.test_slots(e);
    u32* t = ptr<u32>(ref<Entity>(e).vtable);
    t[EntitySlot::PlacementEventA] = ktest::stub_of("sound_test_event_a", on_event_a);
    t[EntitySlot::PlacementEventB] = ktest::stub_of("sound_test_event_b", on_event_b);
    t[EntitySlot::StateChanged] = ktest::stub_of("sound_test_state_changed", on_state_changed);
    t[EntitySlot::ComputeState] = ktest::stub_of("sound_test_compute", compute_state);
    t[EntitySlot::ContactQuery] = ktest::stub_of("sound_test_contact", contact_query);
    g_calls.clear();
    return e;
}

std::u16string text(const WString& s) { return std::u16string(ptr<char16_t>(s.begin), wstring_length(s)); }

// Sound is switched off in the tuning record: the handles are made, placed and started all the
// same, without a device.
void sound_off() { ref<u8>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + TUNING_SOUND_ON) = 0; }

// A held handle of a sound name, owned by the entity; the test keeps one extra share of it.
SharedPtr hold_sound(Entity& e, const char16_t* name) {
    cu::LocalText n(name, sp());
    const u32 h = cu::alloc_object(72, sp());
    f_001c6dbc(h, n.addr(), 0, 0, sp());
    shared_release(e.sound.ptr, sp());
    e.sound.ptr = cu::shared_owning(h, sound::sound_handle_block_table(), sp());
    SharedPtr kept{};
    shared_copy(kept, e.sound.ptr);
    cu::wstr_assign(e.soundName, n.addr(), sp());
    return kept;
}
u32 uses(const SharedPtr& p) { return ref<SharedControlBlock>(p.ctrl).use_count; }
std::vector<float> where(const Entity& e) {
    const float* at = ptr<float>(e.sound.ptr.obj + 24);
    return {at[0], at[1], at[2]};
}

// The previous handle is stopped and released, the new one placed at the entity's position (the
// origin for a bodiless entity) and its name kept.
TEST(EntitySound, LoopingSoundReplacesThePreviousOneAtTheEntitysPosition) {
    for (u32 flags : {0u, u32(EF_NO_BODY)}) {
        TestWorld w;
        sound_off();
        const u32 e = sounding(w, flags);
        if (!(flags & EF_NO_BODY)) {
            GuestTransform t = at(1, 2, 3);
            body_set_transform(ref<Entity>(e).body.ptr.obj, gaddr(&t));
        }
        Entity& en = ref<Entity>(e);
        SharedPtr previous = hold_sound(en, u"hum");
        cu::LocalText buzz(u"buzz", sp());
        f_0017e1e8(e, buzz.addr(), 0, 1, sp());
        ASSERT_NE(en.sound.ptr.obj, 0u) << flags;
        EXPECT_NE(en.sound.ptr.obj, previous.obj) << flags;
        EXPECT_EQ(uses(previous), 1u) << flags;
        EXPECT_EQ(uses(en.sound.ptr), 1u) << flags;
        EXPECT_EQ(text(en.soundName), u"buzz") << flags;
        const std::vector<float> expected = flags ? std::vector<float>{0, 0, 0} : std::vector<float>{1, 2, 3};
        EXPECT_EQ(where(en), expected) << flags;
        shared_release(previous, sp());
    }
}

TEST(EntitySound, OneShotLeavesTheLoopingSoundAlone) {
    TestWorld w;
    sound_off();
    const u32 e = sounding(w);
    Entity& en = ref<Entity>(e);
    SharedPtr previous = hold_sound(en, u"hum");
    cu::LocalText click(u"click", sp());
    f_0017e1e8(e, click.addr(), 0, 0, sp());
    EXPECT_EQ(en.sound.ptr.obj, previous.obj);
    EXPECT_EQ(uses(previous), 2u);
    EXPECT_EQ(text(en.soundName), u"hum");
    shared_release(previous, sp());
}

TEST(EntitySound, StopWithoutASoundDoesNothing) {
    TestWorld w;
    const u32 e = sounding(w);
    const SharedPtr before = ref<Entity>(e).sound.ptr;
    f_0017e100(e, 0, 0, 0, sp());
    EXPECT_EQ(ref<Entity>(e).sound.ptr.ctrl, before.ctrl);
}

TEST(EntitySound, PlacementEventsGoToTheirSlots) {
    TestWorld w;
    const u32 e = sounding(w);
    cu::LocalText open(u"open", sp()), close(u"close", sp()), other(u"opened", sp());
    u8 placement[300] = {};
    store32(gaddr(placement) + 248, open.addr());
    store32(gaddr(placement) + 260, open.addr());
    SharedPtr none = ref<Entity>(e).placement.ptr;
    f_0017f9a8(e, 0, open.addr(), 0, sp());  // no placement: nothing
    EXPECT_TRUE(g_calls.empty());
    ref<Entity>(e).placement.ptr.obj = gaddr(placement);
    f_0017f9a8(e, 0, open.addr(), 0, sp());
    f_0017f9a8(e, 0, other.addr(), 0, sp());
    store32(gaddr(placement) + 248, 0);
    store32(gaddr(placement) + 260, close.addr());
    f_0017f9a8(e, 0, close.addr(), 0, sp());
    const std::vector<std::tuple<u32, u32, u32>> expected = {
        {88, open.addr(), open.addr()}, {89, open.addr(), open.addr()}, {89, close.addr(), close.addr()}};
    EXPECT_EQ(g_calls, expected);
    ref<Entity>(e).placement.ptr = none;
}

TEST(EntitySound, StateValueIsAnnouncedWhenChangedOrForced) {
    TestWorld w;
    const u32 e = sounding(w);
    const struct {
        s32 computed;
        u32 force;
        bool announced;
    } rows[] = {{3, 0, true}, {3, 0, false}, {3, 1, true}, {-1, 0, true}};
    for (const auto& row : rows) {
        g_calls.clear();
        g_computed = row.computed;
        f_0017d0d4(e, row.force, 9, 0, sp());
        EXPECT_EQ(ref<Entity>(e).stateValue, row.computed);
        EXPECT_EQ(g_calls.size(), row.announced ? 1u : 0u);
        if (row.announced) EXPECT_EQ(g_calls[0], std::make_tuple(84u, u32(row.computed), 9u));
    }
}

// A contact wakes the entity unless either side keeps it asleep; a ragdoll part's record leads
// to its owner, other records to nobody.
TEST(EntitySound, ContactWakesUnlessEitherSideKeepsItAsleep) {
    TestWorld w;
    const u32 other = sounding(w);
    g_other_entity = other;
    u32 holder = other;
    u8 part[84] = {};
    store32(gaddr(part) + 80, gaddr(&holder));
    const u32 entity_tag[3] = {0, other, 0}, part_tag[3] = {1, gaddr(part), 0},
              level_tag[3] = {u32(-1), 0, 0};
    const struct {
        const u32* tag;
        u32 self_asleep, other_asleep;
        bool wakes;
    } rows[] = {{entity_tag, 0, 0, true}, {part_tag, 0, 0, true},   {entity_tag, 1, 0, false},
                {part_tag, 0, 1, false},  {level_tag, 0, 0, false}, {nullptr, 0, 0, false}};
    for (const auto& row : rows) {
        const u32 e = sounding(w);
        ref<Entity>(e).flags &= ~(EF_AWAKE | EF_PROBE_DUE);
        g_self_keeps_asleep = row.self_asleep;
        g_other_keeps_asleep = row.other_asleep;
        f_0017d114(e, row.tag ? gaddr(row.tag) : 0, 0, 0, sp());
        EXPECT_EQ((ref<Entity>(e).flags & EF_AWAKE) != 0, row.wakes);
        EXPECT_EQ((ref<Entity>(e).flags & EF_PROBE_DUE) != 0, row.wakes);
    }
    g_self_keeps_asleep = g_other_keeps_asleep = 0;
}

}  // namespace
