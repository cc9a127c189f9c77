// The player's queries on its state and locks, the slot and flag services, the derived values
// and the small table operations.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "../scene/scene_test_util.h"
#include "game/behaviour/navigation_layout.h"
#include "game/behaviour/navigation_support.h"
#include "game/gamedata/inventory_layout.h"
#include "game/gamedata/tuning_layout.h"
#include "game/player/guide_ribbon_layout.h"
#include "game/world/physics/body_adapter.h"
#include "player_fixture.h"

using namespace pltest;

namespace {

// A query's answer counts by its low byte alone: a result of 0x100 reads as false here, so
// whatever a query leaves in the higher bits cannot turn a no into a yes.
bool ask(fn_t query, const TestPlayer& t, u32 arg = 0) {
    return lo32(query(t.addr(), arg, 0, 0, sp())) & 0xFF;
}

TEST(PlayerQueries, NewPlayerAnswers) {
    enttest::TestWorld w;
    TestPlayer t(w);
    t.p().health = 50.0f;
    // Compared as a whole word rather than through ask, so a stray bit above the low byte fails
    // here too.
    EXPECT_EQ(lo32(f_0018733c(t.addr(), 0, 0, 0, sp())), 0u);
    for (fn_t no : {f_0018704c, f_0018708c, f_00188eb0}) EXPECT_FALSE(ask(no, t));
    for (fn_t yes : {f_00186e08, f_00186eac, f_00186f70, f_00187134, f_00187160, f_00186df4, f_00189034})
        EXPECT_TRUE(ask(yes, t));
}

// One row per query and state (and locks): the state sets and the lock bits.
TEST(PlayerQueries, StateSetsAndLockBits) {
    enttest::TestWorld w;
    const struct {
        const char* name;
        fn_t query;
        s32 state;
        u32 locks;
        bool expected;
    } rows[] = {
        {"move in 12", f_00186e08, 12, 0, true},           {"move in 2", f_00186e08, 2, 0, false},
        {"move locked", f_00186e08, 0, 0x01, false},       {"move in 40", f_00186e08, 40, 0, true},
        {"look in 12", f_00186eac, 12, 0, false},          {"look in 2", f_00186eac, 2, 0, true},
        {"look locked", f_00186eac, 0, 0x02, false},       {"look in 40", f_00186eac, 40, 0, true},
        {"action in 5", f_00186f50, 5, 0, false},          {"action locked", f_00186f50, 0, 0x40, false},
        {"look service in 6", f_00186f70, 6, 0, true},     {"look service in 3", f_00186f70, 3, 0, false},
        {"interact in 18", f_00186fd0, 18, 0, true},       {"interact in 3", f_00186fd0, 3, 0, false},
        {"interact locked", f_00186fd0, 0, 0x10, false},   {"weapon state 3", f_00187134, 3, 0, true},
        {"weapon locked", f_00187134, 0, 0x80, false},     {"weapon state 4", f_00187134, 4, 0, false},
        {"scene in 28", f_00187160, 28, 0, true},          {"scene in 19", f_00187160, 19, 0, false},
        {"scene in 27", f_00187160, 27, 0, false},         {"lock query", f_00186df4, 0, 0x20, false},
        {"ended in 26", f_00186de0, 26, 0, true},          {"ended in 25", f_00186de0, 25, 0, false},
        {"arrived in 20", f_00187514, 20, 0, true},        {"inactive in 27", f_00189034, 27, 0, false},
        {"inactive in 28", f_00189034, 28, 0, true},       {"hurt or moving in 7", f_00187300, 7, 0, true},
        {"hurt or moving in 11", f_00187300, 11, 0, true}, {"hurt or moving in 0", f_00187300, 0, 0, false},
    };
    for (const auto& row : rows) {
        // A new player per row keeps one row's state and locks from reaching the next; the world
        // is shared.
        TestPlayer t(w);
        t.p().health = 50.0f;
        t.p().state = row.state;
        // The rows with a lock bit use state 0, so that the lock is the one thing that differs
        // from a player with state 0 and no locks.
        t.p().controlLocks = row.locks;
        EXPECT_EQ(ask(row.query, t), row.expected) << row.name;
    }
}

// The third column is the query's strict argument. State 10 without strict counts by itself, but
// with strict it needs hold mode 2 as well. State 9 counts under strict even with hold mode 0, and
// hold mode 2 in state 0 is not enough.
TEST(PlayerQueries, HeldAndHolders) {
    enttest::TestWorld w;
    const struct {
        s32 state, holdMode;
        u32 strict;
        bool expected;
    } rows[] = {{9, 0, 1, true}, {10, 0, 1, false}, {10, 2, 1, true}, {10, 0, 0, true}, {0, 2, 0, false}};
    for (const auto& row : rows) {
        TestPlayer t(w);
        t.p().state = row.state;
        t.p().holdMode = row.holdMode;
        EXPECT_EQ(ask(f_0018744c, t, row.strict), row.expected)
            << row.state << " " << row.holdMode << " " << row.strict;
    }
    TestPlayer t(w);
    // The number is compared as an address and has no object behind it. It sits at index 7, so a
    // search that stops after the first few holders misses it.
    t.p().holders[7].ptr.obj = 0x1234;
    EXPECT_TRUE(ask(f_0018749c, t, 0x1234));
    EXPECT_FALSE(ask(f_0018749c, t, 0x1238));
    // Cleared before the player goes out of scope, so that nothing in its teardown can follow the
    // made-up address.
    t.p().holders[7].ptr.obj = 0;
}

// The gate of actions in the hurt state opens only after its delay.
TEST(PlayerQueries, ActionGate) {
    enttest::TestWorld w;
    TestPlayer t(w);
    const s32 delay = pl::tuning_int(TUNING_HURT_ACTION_DELAY, sp());
    // The rows below have 300 and 301 written into them, so another delay would make them test the
    // wrong edge; the test stops here instead.
    ASSERT_EQ(delay, 300);
    // The comparison is strict: in state 7 a time of 300 is still closed and 301 is open. States 9
    // and 31 are closed, the first even after 5000, while 0 and 28 are open from time 0.
    const struct {
        s32 state, time;
        bool open;
    } rows[] = {{7, 300, false},  {7, 301, true}, {0, 0, true},
                {9, 5000, false}, {31, 0, false}, {28, 0, true}};
    for (const auto& row : rows) {
        t.p().state = row.state;
        t.p().timeInState = row.time;
        EXPECT_EQ(ask(f_00187abc, t), row.open) << row.state << " " << row.time;
    }
}

TEST(PlayerQueries, FlagWordAndRestVectors) {
    enttest::TestWorld w;
    TestPlayer t(w);
    // One call sets two bits, 0x4000 and 0x100, so that clearing one of them can be told from
    // clearing the whole word.
    f_00187574(t.addr(), 0x4100, 0, 0, sp());
    EXPECT_TRUE(ask(f_00187560, t, 0x4000));
    f_00187584(t.addr(), 0x4000, 0, 0, sp());
    EXPECT_FALSE(ask(f_00187560, t, 0x4000));
    // 0x4100 without 0x4000 leaves 0x100: the bit that was not named in the clear has to survive
    // it.
    EXPECT_TRUE(ask(f_00187560, t, 0x100));
    // Each component starts non-zero, w included, so a reset that writes x, y and z but forgets w
    // fails the last check.
    t.p().moveB = {1, 2, 3, 4};
    f_0018729c(t.addr(), 0, 0, 0, sp());
    EXPECT_EQ(t.p().moveB.x, 0.0f);
    EXPECT_EQ(t.p().moveB.w, 0.0f);
}

TEST(PlayerQueries, DerivedMaximaAndRadius) {
    enttest::TestWorld w;
    TestPlayer t(w);
    const float base = pl::tuning_float(TUNING_HEALTH_BASE, sp()),
                step = pl::tuning_float(TUNING_HEALTH_STEP, sp());
    t.p().healthUpgradeLevel = 3;
    // The maximum health comes back as an integer, so the expected sum is cut to one as well. With
    // a base of 100 and a step of 25, level 3 would give 175.
    EXPECT_EQ(lo32(f_00187a04(t.addr(), 0, 0, 0, sp())), u32(base + 3 * step));
    t.p().secondUpgradeLevel = 2;
    // Unlike the health maximum, this one comes back as the bits of a float, which asf turns into
    // the number; reading it as an integer would give a huge value.
    EXPECT_EQ(asf(lo32(f_00187a4c(t.addr(), 0, 0, 0, sp()))),
              pl::tuning_float(TUNING_SECOND_BASE, sp()) + 2.0f * pl::tuning_float(TUNING_SECOND_STEP, sp()));
    EXPECT_EQ(asf(lo32(f_00187b48(t.addr(), 0, 0, 0, sp()))), pl::tuning_float(TUNING_PLAYER_RADIUS, sp()));
    // The distance tests ask the radius through the entity's table.
    EXPECT_EQ(asf(lo32(vcall(t.addr(), EntitySlot::Radius, 0, 0, 0, sp()))),
              pl::tuning_float(TUNING_PLAYER_RADIUS, sp()));
}

// A weapon whose ammunition item is kind 9, at upgrade level 4 of its third track.
uint64_t ammo_kind9(u32, u32, u32, u32, u32) { return ret(9); }

// The tuning record keeps the limits of kinds 7 to 10 in the order 7, 8, 10, 9: every kind gets
// its own base and step here, so a capacity read from another kind's column shows.
TEST(PlayerQueries, AmmunitionCapacityOfAnItemKind) {
    enttest::TestWorld w;
    TestPlayer t(w);
    const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
    // Each field of the item groups is a row of four 32-bit values, 16 bytes in all, with one
    // column per kind. The field's index times 16 finds the row, and 4 * i the column within it.
    const u32 limits = tuning + TUNING_ITEM_GROUPS + 16 * ItemGroup::BaseLimit;
    const u32 steps = tuning + TUNING_ITEM_GROUPS + 16 * ItemGroup::ExtraPerLevel;
    // The first four entries keep the base limits and the last four the steps. The tuning record
    // outlives this test, so they are written back at its end.
    s32 saved[8];
    for (u32 i = 0; i < 4; i++) saved[i] = ref<s32>(limits + 4 * i), saved[4 + i] = ref<s32>(steps + 4 * i);
    // Kind 9 stands in the last column, so its base is 4 and its step 40. Reading the columns in
    // plain kind order would give it 5 and 50, the values of kind 10.
    const s32 base_of[4] = {2, 3, 5, 4}, step_of[4] = {20, 30, 50, 40};  // columns 7, 8, 10, 9
    for (u32 i = 0; i < 4; i++) ref<s32>(limits + 4 * i) = base_of[i], ref<s32>(steps + 4 * i) = step_of[i];

    // Entries other than the ammunition kind stay 0 and have no function behind them. If the
    // capacity query comes to call another method of the weapon, that method needs a stub here.
    std::vector<u32> table(WeaponSlot::Count, 0);
    table[WeaponSlot::GetAmmoItemId] = ktest::stub_of("player_test_ammo_kind9", ammo_kind9);
    std::vector<u8> weapon(1024, 0);
    // The weapon's first word is the address of its method table, through which the query reaches
    // the stub.
    ref<u32>(gaddr(weapon.data())) = gaddr(table.data());
    // The levels are 32-bit values, so 8 bytes in is index 2, the third track.
    ref<s32>(gaddr(weapon.data()) + WEAPON_LEVELS_AT + 8) = 4;
    // With the weapon held, kind 9 gives 4 + 4 * 40 = 164; without it the base of 4 remains. The
    // weapon's level does not count for kinds 7, 8 and 10, since its ammunition is kind 9. Kinds 6
    // and 11 lie just outside the range and give -1.
    const struct {
        s32 kind;
        bool armed;
        s32 expected;
    } rows[] = {{7, true, 2},          {8, true, 3},  {10, true, 5}, {9, false, 4},
                {9, true, 4 + 4 * 40}, {6, true, -1}, {11, true, -1}};
    for (const auto& row : rows) {
        t.p().slots[2] = row.armed ? gaddr(weapon.data()) : 0;
        EXPECT_EQ(s32(lo32(f_00187b58(t.addr(), u32(row.kind), 0, 0, sp()))), row.expected) << row.kind;
    }
    // A base limit of 0 is the answer whatever the weapon's level.
    ref<s32>(limits + 12) = 0;
    // The last row left the weapon in its slot, so adding the upgrade to the zero base would give
    // 160 here.
    EXPECT_EQ(s32(lo32(f_00187b58(t.addr(), 9, 0, 0, sp()))), 0);
    // The weapon's bytes are freed before the player is destroyed, as they were declared after it,
    // so the slot must not keep their address.
    t.p().slots[2] = 0;
    // The checks above are EXPECTs, which do not leave the test, so a failed row still gets here
    // and the record is restored.
    for (u32 i = 0; i < 4; i++) ref<s32>(limits + 4 * i) = saved[i], ref<s32>(steps + 4 * i) = saved[4 + i];
}

TEST(PlayerQueries, TableOperations) {
    enttest::TestWorld w;
    TestPlayer t(w);
    // This call and the next get an address inside the player, 372 and 12 bytes in, and must
    // return the player's start. A change in the layout before those places has to change these
    // offsets too.
    EXPECT_EQ(lo32(f_00186dbc(t.addr() + 372, 0, 0, 0, sp())), t.addr());
    EXPECT_EQ(lo32(f_001872bc(t.addr() + 12, 0, 0, 0, sp())), t.addr());
    EXPECT_EQ(lo32(f_00187594(t.addr(), 0, 0, 0, sp())), t.p().entity.vtable);
    // The same number that the KindCode entry of the entity's table gives in the KindCode test
    // below.
    EXPECT_EQ(lo32(f_0018750c(t.addr(), 0, 0, 0, sp())), 34u);
    EXPECT_TRUE(ask(f_00186db4, t));
}

}  // namespace

namespace {

TEST(PlayerOverrides, DisplacementMovesTheGrabPointAndKeepsThePathLookAt) {
    enttest::TestWorld w;
    TestPlayer t(w);
    t.test_slots(w);
    f_0017f5f8(t.addr(), 0, 0, 0, sp());
    w.solid(t.addr(), 0.5f, 1.0f);
    Player& p = t.p();
    // Just the first component is set, so the three sums differ in kind: 1 + 1 = 2, 0 + 2 = 2 and
    // 0 + 3 = 3.
    p.grabRecord[0] = 1.0f;
    p.lookAtPoint = {5, 5, 5, 1};
    Vec4 offset{1.0f, 2.0f, 3.0f, 0.0f};
    f_00188958(t.addr(), gaddr(&offset), 0, 0, sp());
    EXPECT_EQ(p.grabRecord[0], 2.0f);
    EXPECT_EQ(p.grabRecord[1], 2.0f);
    EXPECT_EQ(p.grabRecord[2], 3.0f);
    EXPECT_EQ(p.lookAtPoint.x, 5.0f);  // no path shown: the look-at point stays
    GuestVector origin{};
    body_origin(p.entity.body.ptr.obj, gaddr(&origin));
    // The body has to move along with the player's own fields: its height, read back from the
    // physics side, is now the offset's y of 2.
    EXPECT_NEAR(origin.v[1], 2.0f, 1e-5);
}

// The displacement while the guide ribbon shows a path (the path valid and the ribbon active)
// carries the ribbon's start point and the look-at point along with the player; otherwise both
// stay where they are.
TEST(PlayerOverrides, DisplacementCarriesAShownPath) {
    // The last column is the factor on the offset that the two points are expected to move by.
    // Rows two and three each switch off one condition, which shows that both are needed.
    const struct {
        const char* what;
        u8 valid;
        s8 active;
        float carried;
    } rows[] = {
        {"a path shown", 1, 1, 1.0f},
        {"the path no longer valid", 0, 1, 0.0f},
        {"the ribbon put away", 1, 0, 0.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        enttest::TestWorld w;
        TestPlayer t(w);
        t.test_slots(w);
        f_0017f5f8(t.addr(), 0, 0, 0, sp());
        w.solid(t.addr(), 0.5f, 1.0f);
        Player& p = t.p();
        // The player's path follower, as its path request makes it.
        alignas(8) PathFollower path{};
        const u32 follower = gaddr(&path);
        f_0011ecdc(follower, t.addr(), 0, 0, sp());
        p.entity.pathFollower = follower;
        const u32 list = follower + PATH_FOLLOWER_WAYPOINTS;
        // Two upright waypoints 5 apart along z give the follower a real path, so the valid flag
        // alone separates the rows.
        NavNode nodes[2]{};
        for (int i = 0; i < 2; i++) {
            nodes[i].position = {0, 0, 5.0f * float(i), 0};
            nodes[i].up = {0, 1, 0, 0};
            nav::list_push_back(list, gaddr(&nodes[i]), sp());
        }
        // Written after the waypoints are added, so the row's value stands whatever the calls
        // before it left in the flag.
        ref<u8>(follower + PATH_FOLLOWER_VALID) = row.valid;
        alignas(8) GuideRibbon ribbon{};
        f_0010d1c4(gaddr(&ribbon), w.addr(), 0, 0, sp());
        ribbon.active = row.active;
        ribbon.startPoint = {1, 0, 2, 0};
        p.effectMesh.ptr.obj = gaddr(&ribbon);
        p.lookAtPoint = {5, 5, 5, 1};
        Vec4 offset{1.0f, 2.0f, 3.0f, 0.0f};
        f_00188958(t.addr(), gaddr(&offset), 0, 0, sp());
        // With k = 1 the start point goes from (1, 0, 2) to (2, 2, 5) and the look-at point from
        // (5, 5, 5) to (6, 7, 8). With k = 0 both keep their values.
        const float k = row.carried;
        EXPECT_EQ((std::vector<float>{ribbon.startPoint.x, ribbon.startPoint.y, ribbon.startPoint.z}),
                  (std::vector<float>{1 + k, 2 * k, 2 + 3 * k}));
        EXPECT_EQ((std::vector<float>{p.lookAtPoint.x, p.lookAtPoint.y, p.lookAtPoint.z}),
                  (std::vector<float>{5 + k, 5 + 2 * k, 5 + 3 * k}));
        // The ribbon and the follower are locals of this pass, so the player lets go of both
        // before their closing calls run and their storage ends.
        p.effectMesh.ptr.obj = 0;
        p.entity.pathFollower = 0;
        f_0011f680(follower, 0, 0, 0, sp());
        f_0010d06c(gaddr(&ribbon), 0, 0, 0, sp());
    }
}

TEST(PlayerOverrides, InputResetRestsEveryVector) {
    // The reset asks for the in-game controller through the application, which installs the
    // physics memory hooks when it is made: it is made before the test world.
    scenetest::ensure_environment();
    f_00207ee8(0, 0, 0, 0, sp());
    enttest::TestWorld w;
    TestPlayer t(w);
    Player& p = t.p();
    // All three vectors get non-zero values in x and w, the two components checked after the
    // reset.
    p.moveA = p.moveB = p.look = {1, 2, 3, 4};
    f_00188af0(t.addr(), 0, 0, 0, sp());
    for (const Vec4* v : {&p.moveA, &p.moveB, &p.look}) {
        EXPECT_EQ(v->x, 0.0f);
        EXPECT_EQ(v->w, 0.0f);
    }
}

// The events the world broadcasts by name (a trigger's, a checkpoint's) reach the player as any
// entity: those its placement lists go to its two placement events, each with the event's name,
// and any other passes by.
std::vector<std::pair<u32, u32>> g_placement_events;
// Notes a 1 and the address of the event's name, so the test can tell which entry ran and in what
// order. The name must arrive in both arguments.
uint64_t first_event(u32, u32 a, u32 b, u32, u32) {
    g_placement_events.push_back({1, a});
    EXPECT_EQ(a, b);
    return ret(0);
}
uint64_t second_event(u32, u32 a, u32 b, u32, u32) {
    g_placement_events.push_back({2, a});
    EXPECT_EQ(a, b);
    return ret(0);
}

TEST(PlayerOverrides, TheWorldsNamedEventsReachTheEventsThePlacementLists) {
    enttest::TestWorld w;
    TestPlayer t(w);
    t.test_slots(w);
    // The stubs go into the table the player's vtable word names at this point; giving the player
    // another table afterwards would bypass them.
    u32* table = ptr<u32>(t.p().entity.vtable);
    table[EntitySlot::PlacementEventA] = ktest::stub_of("player_test_first_event", first_event);
    table[EntitySlot::PlacementEventB] = ktest::stub_of("player_test_second_event", second_event);
    cu::LocalText first(u"lift_up", sp()), second(u"lift_down", sp()), other(u"alarm", sp());
    u8 placement[300] = {};
    // The placement keeps its two event names at offsets 248 and 260; the rest of the block stays
    // zero.
    store32(gaddr(placement) + 248, first.addr());
    store32(gaddr(placement) + 260, second.addr());
    t.p().entity.placement.ptr.obj = gaddr(placement);
    g_placement_events.clear();
    // Sent in the reverse of the placement's order, with the unlisted name first. The log must
    // therefore start with entry 2, and "alarm" must leave no trace in it.
    for (cu::LocalText* event : {&other, &second, &first})
        vcall(t.addr(), EntitySlot::NamedEvent, t.addr(), event->addr(), 0, sp());
    const std::vector<std::pair<u32, u32>> expected{{2, second.addr()}, {1, first.addr()}};
    EXPECT_EQ(g_placement_events, expected);
    // The placement block is a local that ends before the player does, so its address is taken out
    // again.
    t.p().entity.placement.ptr.obj = 0;
}

TEST(PlayerOverrides, KindCode) {
    enttest::TestWorld w;
    TestPlayer t(w);
    EXPECT_EQ(lo32(vcall(t.addr(), EntitySlot::KindCode, 0, 0, 0, sp())), 34u);
}

}  // namespace
