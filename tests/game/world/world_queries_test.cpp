// World queries over fake entities: the counts by type id, flag and answers (types 33 and 35
// never counted), the nearness test (strictly inside the radius), the index of an entity, the
// handles and entities found by type and name, the nearest level point (mask, left-out point,
// ties), the fog setters and tickers, and the world's part of drawing.
#include <cmath>
#include <functional>

#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/world/level_records.h"
#include "world_test_util.h"

namespace {

using namespace worldtest;

// Each test puts fake entities, level points or fogs into a fresh BareWorld, calls one of the
// world's functions through its guest address, and compares the low 32 bits of the answer, a
// handle filled in by the call, or the calls the fakes logged. The strings, placement buffers and
// fogs belong to the test and are only lent to the world or its entities, so a test that lends
// them takes the pointers back before they go out of scope.
class WorldQueries : public ::testing::Test {
protected:
    // The world is a member, so it is already built when this runs. The call log is shared by the
    // tests and has to start empty, because some of them count its entries from zero.
    void SetUp() override {
        ensure_environment();
        entity_calls().clear();
    }
    BareWorld w;
};

TEST_F(WorldQueries, CountsFollowTypeFlagAndAnswers) {
    EXPECT_EQ(lo32(f_0021e094(w.addr(), 5, 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_0021e2a4(w.addr(), 0, 0, 0, sp())), 0u);
    // Counting in an empty world must not have reached any entity.
    EXPECT_TRUE(entity_calls().empty());
    struct Spec {
        u32 type, flags;
        bool a12, a68;
    };
    // Each row separates one condition from the others. Five rows answer 12; leaving out types 33
    // and 35 gives 3, and of these only the first also answers 68, giving 1. With 33 and 35 kept,
    // three rows answer both 12 and 68.
    const Spec specs[] = {{5, 0, true, true},  {5, 1, true, false},  {33, 0, true, true},
                          {35, 0, true, true}, {34, 0, true, false}, {7, 0, false, true}};
    // The world is given the fakes' addresses, so each fake is allocated on its own and stays put
    // while the vector grows.
    std::vector<std::unique_ptr<FakeEntity>> fakes;
    for (const Spec& s : specs) {
        fakes.push_back(std::make_unique<FakeEntity>(s.type, s.flags));
        fakes.back()->answers[12] = s.a12;
        fakes.back()->answers[68] = s.a68;
        w.own(*fakes.back());
    }
    struct Case {
        const char* what;
        std::function<u64()> call;
        u32 expect;
    };
    const u32 g = w.addr(), s = sp();
    const Case cases[] = {
        {"type 5", [&] { return f_0021e094(g, 5, 0, 0, s); }, 2},
        {"type 5, flag bit 0 clear", [&] { return f_0021e0fc(g, 5, 0, 0, s); }, 1},
        {"type 5 answering 68", [&] { return f_0021e20c(g, 5, 0, 0, s); }, 1},
        {"answering 12 but 33 and 35", [&] { return f_0021e2a4(g, 0, 0, 0, s); }, 3},
        {"the same and 68", [&] { return f_0021e590(g, 0, 0, 0, s); }, 1},
        {"answering 12", [&] { return f_0021e4a0(g, 0, 0, 0, s); }, 5},
        {"answering 12 and 68", [&] { return f_0021e4a0(g, 1, 0, 0, s); }, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(lo32(c.call()), c.expect) << c.what;
    // Index of an entity: the first is 0, a stranger -1.
    EXPECT_EQ(s32(lo32(f_0021cf6c(g, fakes[0]->addr(), 0, 0, s))), 0);
    // Indexes follow the order in which the entities were handed to the world, whatever their
    // type.
    EXPECT_EQ(s32(lo32(f_0021cf6c(g, fakes[4]->addr(), 0, 0, s))), 4);
    FakeEntity stranger;
    EXPECT_EQ(s32(lo32(f_0021cf6c(g, stranger.addr(), 0, 0, s))), -1);
    // Slot 76 runs on every entity answering 12.
    entity_calls().clear();
    f_0021cfe0(g, 0, 0, 0, s);
    // Types 33 and 35 are included here, unlike in the narrower counts; only the type 7 entity,
    // which does not answer 12, is passed over.
    EXPECT_EQ(entities_called(76).size(), 5u);
}

TEST_F(WorldQueries, WithoutACurrentObjectiveTheLocatorFindsNoEntity) {
    // The empty answer below is about this state, so the test first pins down that a new world has
    // no current checkpoint.
    ASSERT_EQ(w.g->currentCheckpoint, 0u);
    EXPECT_EQ(lo32(f_0021cb1c(w.addr(), 1, 2, 3, sp())), 0u);
}

// The entity stands at (3, 4, 0) and the probe stays where it was made, which puts them sqrt(9 +
// 16) = 5 apart. The probe is not owned by the world. Radii travel as the bit pattern of the
// float, hence fbits.
TEST_F(WorldQueries, NearnessIsStrictlyInsideTheRadius) {
    FakeEntity e(1), probe(2);
    e.answers[68] = e.answers[13] = 1;
    e.at(3, 4, 0);
    w.own(e);
    EXPECT_EQ(lo32(f_0021e720(w.addr(), probe.addr(), fbits(5.0f), 0, sp())), 0u);  // exactly at 5
    EXPECT_EQ(lo32(f_0021e720(w.addr(), probe.addr(), fbits(5.01f), 0, sp())), 1u);
    // Radius 50 would easily reach the entity, so the zero shows that answer 13 is required as
    // well as the distance.
    e.answers[13] = 0;
    EXPECT_EQ(lo32(f_0021e720(w.addr(), probe.addr(), fbits(50.0f), 0, sp())), 0u);
}

// The group search: the first entity group (by its class test) whose placement names the group.
TEST_F(WorldQueries, EntityGroupsAreFoundByTheirGroupName) {
    // Each of the first two entities fails one condition: plain carries the wanted name but lacks
    // the group hook, and other is a group with a different name. Both are owned before the match,
    // so a search that dropped either condition would stop too early.
    FakeEntity plain(5), other(83), group(83);
    std::vector<u8> comp_plain(256, 0), comp_other(256, 0), comp_group(256, 0);
    WString gate{}, wall{}, want{};
    uielem::wstring_from(gate, u"gate_group", sp());
    uielem::wstring_from(wall, u"wall_group", sp());
    // The placement holds the address of the string at +184, not the string itself, so gate can
    // serve two placements.
    ref<u32>(gaddr(comp_plain.data()) + 184) = gaddr(&gate);
    ref<u32>(gaddr(comp_other.data()) + 184) = gaddr(&wall);
    ref<u32>(gaddr(comp_group.data()) + 184) = gaddr(&gate);
    plain.e.placement.ptr.obj = gaddr(comp_plain.data());
    other.e.placement.ptr.obj = gaddr(comp_other.data());
    group.e.placement.ptr.obj = gaddr(comp_group.data());
    const auto is_group = [](u32 slot, u32 cls, u32, u32) -> u64 {
        if (slot != EntitySlot::IsA) return ~0ull;
        return ret(cls == ENTITY_GROUP_CLASS_ID ? 1 : 0);
    };
    other.hook = group.hook = is_group;
    for (FakeEntity* f : {&plain, &other, &group}) w.own(*f);
    uielem::wstring_from(want, u"gate_group", sp());
    EXPECT_EQ(lo32(f_0021eab0(w.addr(), gaddr(&want), 0, 0, sp())), group.addr());
    uielem::wstring_free(want, sp());
    uielem::wstring_from(want, u"door_group", sp());
    EXPECT_EQ(lo32(f_0021eab0(w.addr(), gaddr(&want), 0, 0, sp())), 0u);
    uielem::wstring_free(want, sp());
    // The placement buffers are local vectors, so the entities let go of them before the strings
    // and buffers end.
    for (FakeEntity* f : {&plain, &other, &group}) f->e.placement.ptr.obj = 0;
    uielem::wstring_free(gate, sp());
    uielem::wstring_free(wall, sp());
}

// Two different names are involved: one stored inside the placement at +12, and one reached
// through a pointer at +172. Each search reads only its own, which is why "lever" is found by one
// and not by the other.
TEST_F(WorldQueries, EntitiesAreFoundByTypeAndByName) {
    FakeEntity a(4), b(9), c(88);
    std::vector<u8> comp_b(256, 0), comp_c(256, 0);
    WString name_b{}, name_c{}, want{};
    uielem::wstring_from(name_b, u"gate", sp());
    uielem::wstring_from(name_c, u"lever", sp());
    // This copies the string's struct into the buffer, and only name_b is freed at the end.
    ref<WString>(gaddr(comp_b.data()) + 12) = name_b;
    ref<u32>(gaddr(comp_c.data()) + 172) = gaddr(&name_c);
    b.e.placement.ptr.obj = gaddr(comp_b.data());
    c.e.placement.ptr.obj = gaddr(comp_c.data());
    w.own(a);
    const SharedPtr held_b = w.own(b);
    w.own(c);
    SharedPtr h{0, 0};
    f_0021dafc(gaddr(&h), w.addr(), 9, 0, sp());
    EXPECT_EQ(h.obj, b.addr());
    // The handle found carries the same control block as the one the world was given, so it shares
    // that ownership and must be released like any other.
    EXPECT_EQ(h.ctrl, held_b.ctrl);
    shared_release(h, sp());
    f_0021dafc(gaddr(&h), w.addr(), 77, 0, sp());
    // A failed search still writes a handle, an empty one, over the previous result. It is
    // released too before h is used again.
    EXPECT_TRUE(is_empty_handle(h));
    shared_release(h, sp());
    uielem::wstring_from(want, u"gate", sp());
    f_0021e82c(gaddr(&h), w.addr(), gaddr(&want), 0, sp());
    EXPECT_EQ(h.obj, b.addr());
    shared_release(h, sp());
    uielem::wstring_free(want, sp());
    uielem::wstring_from(want, u"lever", sp());
    EXPECT_EQ(lo32(f_0021e9dc(w.addr(), gaddr(&want), 0, 0, sp())), c.addr());
    f_0021e82c(gaddr(&h), w.addr(), gaddr(&want), 0, sp());  // "lever" is no component name
    EXPECT_TRUE(is_empty_handle(h));
    shared_release(h, sp());
    uielem::wstring_free(want, sp());
    uielem::wstring_from(want, u"leve", sp());
    EXPECT_EQ(lo32(f_0021e9dc(w.addr(), gaddr(&want), 0, 0, sp())), 0u);  // same start, other length
    uielem::wstring_free(want, sp());
    for (FakeEntity* f : {&b, &c}) f->e.placement.ptr.obj = 0;
    uielem::wstring_free(name_b, sp());
    uielem::wstring_free(name_c, sp());
}

// The distances from the origin are 10, 3, 3 and 1, with kinds 2, 4, 4 and 8. A point takes part
// when its kind shares a bit with the mask: 6 admits the first three and picks distance 3, 14
// admits all and picks distance 1, and 16 admits none and yields 0.
TEST_F(WorldQueries, TheNearestLevelPointHonoursMaskLeftOutPointAndTies) {
    // Sized once and never grown, because the world's list keeps the addresses of these elements.
    std::vector<LevelPoint> points(4);
    const float at[4][3] = {{10, 0, 0}, {3, 0, 0}, {0, 3, 0}, {1, 0, 0}};
    const s32 kinds[4] = {2, 4, 4, 8};
    for (int i = 0; i < 4; i++) {
        points[i] = {};
        points[i].kind = kinds[i];
        for (int k = 0; k < 3; k++) points[i].position[k] = at[i][k];
        SharedPtr p = uielem::empty_shared(sp());
        p.obj = gaddr(&points[i]);
        cu::slot_vector_push(w.g->levelPoints, p, sp());
        shared_release(p, sp());
    }
    const float origin[3] = {0, 0, 0};
    auto nearest = [&](u32 mask, const LevelPoint* out) {
        return lo32(f_0021cc8c(w.addr(), mask, gaddr(origin), out ? gaddr(out) : 0, sp()));
    };
    EXPECT_EQ(nearest(4, nullptr), gaddr(&points[1]));  // tie of 1 and 2: the earlier
    EXPECT_EQ(nearest(4, &points[1]), gaddr(&points[2]));
    EXPECT_EQ(nearest(6, nullptr), gaddr(&points[1]));
    EXPECT_EQ(nearest(14, nullptr), gaddr(&points[3]));
    EXPECT_EQ(nearest(16, nullptr), 0u);
}

TEST_F(WorldQueries, FogSettersMoveTheFogsAndTickers) {
    alignas(8) u8 fog_a[80] = {}, fog_b[80] = {};
    f_003621e8(gaddr(fog_a), 0, 0, 0, sp());
    f_003621e8(gaddr(fog_b), 0, 0, 0, sp());
    w.g->fogA = gaddr(fog_a);
    w.g->fogB = gaddr(fog_b);
    for (FixedStepTicker* t : {&w.g->fogTickerA, &w.g->fogTickerB}) t->N = t->M = -1;
    // The band is read from the game's own settings, so the expected values below follow it.
    const float band = ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 928);
    struct Case {
        float start, end;
        float second_start;
    };
    // The second fog starts one band before the end, but never before the first fog. In the first
    // case end - band is 10 + 50 = 60; in the second it is 10 - band / 2, which lies before the
    // start, so 10 is used.
    const Case cases[] = {{10, 10 + band + 50, 60}, {10, 10 + band / 2, 10}};
    for (const Case& c : cases) {
        f_0021c974(w.addr(), fbits(c.start), fbits(c.end), 0xFF112233u, sp());
        EXPECT_EQ(w.g->fogDefaultA, c.start);
        EXPECT_EQ(w.g->fogDefaultB, c.end);
        EXPECT_FLOAT_EQ(ref<float>(gaddr(fog_a) + 68), c.start);
        EXPECT_FLOAT_EQ(ref<float>(gaddr(fog_a) + 72), c.end);
        EXPECT_FLOAT_EQ(ref<float>(gaddr(fog_b) + 68), c.second_start);
        EXPECT_EQ(ref<u32>(gaddr(fog_b) + 76), 0xFF112233u);
        EXPECT_FLOAT_EQ(w.g->fogTickerA.current, c.start);
    }
    // An end that is not a number: the second fog starts where the first does.
    f_0021c974(w.addr(), fbits(10.0f), fbits(std::nanf("")), 0xFF112233u, sp());
    EXPECT_FLOAT_EQ(ref<float>(gaddr(fog_b) + 68), 10.0f);
    // Puts a real number back as the default end; the comparison with fogDefaultB at the end could
    // not hold for a NaN.
    f_0021c974(w.addr(), fbits(10.0f), fbits(10 + band + 50), 0xFF112233u, sp());
    // New targets only, or a jump there at once; the defaults stay; the restore aims back at them.
    f_0021c930(w.addr(), fbits(100.0f), fbits(200.0f), 0, sp());
    EXPECT_FLOAT_EQ(w.g->fogTickerA.input, 100.0f);
    // With the last argument 0 only the target moves to 100; the current value is still the 10 set
    // before.
    EXPECT_FLOAT_EQ(w.g->fogTickerA.current, 10.0f);
    f_0021c930(w.addr(), fbits(100.0f), fbits(200.0f), 1, sp());
    EXPECT_FLOAT_EQ(asf(lo32(f_00064bd4(gaddr(&w.g->fogTickerB), 0, 0, 0, sp()))), 200.0f);
    EXPECT_EQ(w.g->fogDefaultA, 10.0f);
    f_0021c90c(w.addr(), 0, 0, 0, sp());
    EXPECT_FLOAT_EQ(w.g->fogTickerA.input, 10.0f);
    EXPECT_FLOAT_EQ(w.g->fogTickerB.input, w.g->fogDefaultB);
    // The fogs are local arrays, so the world must not keep their addresses after the test.
    w.g->fogA = w.g->fogB = 0;
}

// The two listed entities are called on slot 36 in list order, and only then the context on slot
// 25, with the scene world and the same 0x77 argument. The context is a fake entity too, so its
// call lands in the same log and the whole order can be checked.
TEST_F(WorldQueries, DrawingRunsTheHooksThenRendersTheLevel) {
    FakeEntity a(1), b(2), context(3);
    world::ptr_push(w.g->flag4000Entities, a.addr(), sp());
    world::ptr_push(w.g->flag4000Entities, b.addr(), sp());
    w.g->sceneWorld = 0x4242;
    // The draw call takes the address of a word that holds the context's address, not the context
    // itself.
    u32 holder = context.addr();
    f_0021ddb8(w.addr(), gaddr(&holder), 0x77, 0, sp());
    ASSERT_EQ(entity_calls().size(), 3u);
    EXPECT_EQ(entity_calls()[0].entity, a.addr());
    EXPECT_EQ(entity_calls()[0].slot, 36u);
    EXPECT_EQ(entity_calls()[0].b, 0x77u);
    EXPECT_EQ(entity_calls()[1].entity, b.addr());
    EXPECT_EQ(entity_calls()[2].entity, context.addr());
    EXPECT_EQ(entity_calls()[2].slot, 25u);
    EXPECT_EQ(entity_calls()[2].a, 0x4242u);
    EXPECT_EQ(entity_calls()[2].b, 0x77u);
    // The list holds bare addresses, so this gives back its storage and leaves the entities alone.
    world::ptr_free(w.g->flag4000Entities, sp());
}

}  // namespace
