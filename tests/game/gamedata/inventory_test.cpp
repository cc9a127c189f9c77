// The inventory and its item rules: taking items (money, merges, the stack limits), removals by
// amount and by row, the sort, prices, and the purchase and shop conditions. Where a rule asks a
// part of the game not written yet (the player's stack limit, the tuning record, the profile), the
// test runs up to that call in a child and checks the state reached by then.
#include "inventory_test_util.h"

namespace {

using namespace invtest;
using List = std::vector<std::string>;

class Inventories : public testing::Test {
protected:
    void SetUp() override { gdtest::environment(); }
};

TEST_F(Inventories, ANewInventoryHoldsStartingMoneyOnly) {
    TestInventory t;
    EXPECT_EQ(t.inv.money, 5000);
    EXPECT_EQ(t.inv.countedTotal, 0);
    EXPECT_EQ(t.count(), 0u);
    EXPECT_EQ(lo32(f_0009ad74(t.addr(), 0, 0, 0, sp())), 0u);
    EXPECT_EQ(t.inv.vtable, gaddr(vt_Inventory));
}

TEST_F(Inventories, MoneyItemsGoIntoTheBalance) {
    TestInventory t;
    for (s32 type : {11, 12, 13}) {
        ItemStack s = TestInventory::stack(type, 250, 250);
        f_0009afc4(t.addr(), gaddr(&s), 0, 0, sp());
        EXPECT_EQ(s.count, 0);
    }
    EXPECT_EQ(t.inv.money, 5750);
    EXPECT_EQ(t.count(), 0u) << "money items are never stacks";
}

TEST_F(Inventories, MergingFillsStacksUpToTheirCapacity) {
    TestInventory t;
    t.add(7, 10, 25);
    t.add(8, 3, 5);
    ItemStack small = TestInventory::stack(7, 10, 25);
    f_0009afc4(t.addr(), gaddr(&small), 0, 0, sp());
    EXPECT_EQ(small.count, 0);
    EXPECT_EQ(t.list(), (List{"7:20/25", "8:3/5"}));

    // More than fits: the stack fills and the rest asks the player for the type's stack limit,
    // which is one stack for a player without upgrades: the rest stays out.
    ItemStack big = TestInventory::stack(7, 25, 25);
    TestWorld holder;
    f_0009afc4(t.addr(), gaddr(&big), gaddr(&holder.player), 0, sp());
    EXPECT_EQ(t.list()[0], "7:25/25");
    EXPECT_EQ(big.count, 20);
}

// A new stack is appended while the inventory holds at most 98: it never holds more than 99.
TEST_F(Inventories, TakingStopsAtNinetyNineStacks) {
    TestInventory t;
    for (u32 i = 0; i < 98; i++) t.add(0, 1, 1);
    // The list doubled from one stack: room for 128 after 98.
    EXPECT_EQ((t.inv.stacks.cap_end - t.inv.stacks.begin) / sizeof(ItemStack), 128u);
    ItemStack last = TestInventory::stack(0, 1, 1), over = TestInventory::stack(0, 1, 1);
    TestWorld holder;
    // Can take answers as taking does: room for a new stack of another kind at 98, none at 99.
    ItemStack other = TestInventory::stack(9, 1, 25);
    EXPECT_EQ(lo32(f_0009b160(t.addr(), gaddr(&other), gaddr(&holder.player), 0, sp())), 1u);
    f_0009afc4(t.addr(), gaddr(&last), gaddr(&holder.player), 0, sp());
    EXPECT_EQ(last.count, 0);
    EXPECT_EQ(t.count(), 99u);
    EXPECT_EQ(lo32(f_0009b160(t.addr(), gaddr(&other), gaddr(&holder.player), 0, sp())), 0u);
    f_0009afc4(t.addr(), gaddr(&over), gaddr(&holder.player), 0, sp());
    EXPECT_EQ(over.count, 1) << "the rest stays out";
    EXPECT_EQ(t.count(), 99u);
}

TEST_F(Inventories, MergeRule) {
    struct Case {
        s32 count, capacity, incoming;
        bool emptied;
        s32 after, rest;
    } cases[] = {{10, 25, 15, true, 25, 0},
                 {10, 25, 16, false, 25, 1},
                 {0, 1, 1, true, 1, 0},
                 {5, 5, 3, false, 5, 3},
                 {3, 9, 0, true, 3, 0}};
    for (const Case& c : cases) {
        ItemStack s = TestInventory::stack(7, c.count, c.capacity),
                  in = TestInventory::stack(7, c.incoming, 1);
        EXPECT_EQ((lo32(f_0009d268(gaddr(&s), gaddr(&in), 0, 0, sp())) & 0xFF) != 0, c.emptied);
        EXPECT_EQ(s.count, c.after);
        EXPECT_EQ(in.count, c.rest);
    }
    ItemStack full = TestInventory::stack(7, 5, 5), other = TestInventory::stack(8, 1, 5),
              same = TestInventory::stack(7, 1, 5);
    EXPECT_EQ(lo32(f_0009d23c(gaddr(&full), gaddr(&same), 0, 0, sp())), 0u);
    ItemStack room = TestInventory::stack(7, 4, 5);
    EXPECT_EQ(lo32(f_0009d23c(gaddr(&room), gaddr(&same), 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_0009d23c(gaddr(&room), gaddr(&other), 0, 0, sp())), 0u);
    ItemStack negative = TestInventory::stack(7, -1, 5);
    EXPECT_EQ(lo32(f_0009d23c(gaddr(&negative), gaddr(&same), 0, 0, sp())), 0u) << "counts compare unsigned";
}

TEST_F(Inventories, CanTakeAnswersWithoutAskingForTheClassesWithoutLimits) {
    TestInventory t;
    t.add(7, 10, 25);
    for (s32 type : {0, 3, 6, 11, 13, 14, 15}) {
        ItemStack s = TestInventory::stack(type, 100, 1);
        EXPECT_EQ(lo32(f_0009b160(t.addr(), gaddr(&s), 0, 0, sp())), 1u) << type;
    }
    ItemStack partial = TestInventory::stack(7, 100, 25);
    EXPECT_EQ(lo32(f_0009b160(t.addr(), gaddr(&partial), 0, 0, sp())), 1u) << "a partial fit counts as taken";
    // Nothing fits: the limit decides; a player without upgrades may start one stack of it.
    ItemStack none = TestInventory::stack(9, 1, 25);
    TestWorld holder;
    EXPECT_EQ(lo32(f_0009b160(t.addr(), gaddr(&none), gaddr(&holder.player), 0, sp())), 1u);
}

TEST_F(Inventories, CountedItemsAndSpendingReachTheProgressCounters) {
    TestInventory t;
    ItemStack crystal = TestInventory::stack(14, 3, 1);
    // Both go on into the unlock table's progress counters and return.
    const auto r = childstop::run(
        [&] {
            f_0009afc4(t.addr(), gaddr(&crystal), 0, 0, sp());
            std::exit(0);
        },
        [&] { std::printf("%d %d %u\n", t.inv.countedTotal, crystal.count, t.count()); });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "3 0 0\n");
    const auto spend = childstop::run(
        [&] {
            f_0009ac54(t.addr(), 1200, 0, 0, sp());
            std::exit(0);
        },
        [&] { std::printf("%d\n", t.inv.money); });
    EXPECT_EQ(spend.status, 0) << spend.err;
    EXPECT_EQ(spend.out, "3800\n");
}

TEST_F(Inventories, RemovingByRow) {
    TestInventory t;
    t.add(7, 1, 5);
    t.add(9, 2, 5);
    t.add(8, 3, 5);
    t.inv.countedTotal = 2;
    f_0009ae98(t.addr(), 5, 0, 0, sp());
    EXPECT_EQ(t.inv.countedTotal, 1) << "a row past the stacks is the counted item's";
    f_0009ae98(t.addr(), u32(-1), 0, 0, sp());
    EXPECT_EQ(t.inv.countedTotal, 0);
    f_0009ae98(t.addr(), 3, 0, 0, sp());
    EXPECT_EQ(t.inv.countedTotal, 0) << "no counted item left: nothing changes";
    EXPECT_EQ(t.count(), 3u);
    f_0009ae98(t.addr(), 0, 0, 0, sp());
    EXPECT_EQ(t.list(), (List{"8:3/5", "9:2/5"})) << "the rest moves down and is sorted";
}

TEST_F(Inventories, RemovingAnAmountTakesWholeStacksFirst) {
    TestInventory t;
    t.add(7, 5, 25);
    t.add(7, 10, 25);
    t.add(8, 4, 25);
    EXPECT_EQ(s32(lo32(f_0009af14(t.addr(), 7, 12, 0, sp()))), 12);
    EXPECT_EQ(t.list(), (List{"7:3/25", "8:4/25"}));
    EXPECT_EQ(s32(lo32(f_0009af14(t.addr(), 7, 10, 0, sp()))), 3) << "only what there is";
    EXPECT_EQ(t.list(), (List{"8:4/25"}));
    EXPECT_EQ(s32(lo32(f_0009af14(t.addr(), 9, 10, 0, sp()))), 0);
    EXPECT_EQ(s32(lo32(f_0009acc4(t.addr(), 8, 0, 0, sp()))), 4);
}

TEST_F(Inventories, SortIsStableByType) {
    TestInventory t;
    t.add(9, 1, 9);
    t.add(7, 2, 9);
    t.add(9, 3, 9);
    t.add(8, 4, 9);
    f_0009ade0(t.addr(), 0, 0, 0, sp());
    EXPECT_EQ(t.list(), (List{"7:2/9", "8:4/9", "9:1/9", "9:3/9"}));
}

TEST_F(Inventories, TypeClasses) {
    for (s32 type = -1; type <= 19; type++) {
        ItemStack s = TestInventory::stack(type, 0, 0);
        EXPECT_EQ(lo32(f_0009d2d0(u32(type), 0, 0, 0, sp())), u32(type >= 0 && type <= 6)) << type;
        EXPECT_EQ(lo32(f_0009ddc8(gaddr(&s), 0, 0, 0, sp())), u32(type >= 0 && type <= 6)) << type;
        EXPECT_EQ(lo32(f_0009de08(u32(type), 0, 0, 0, sp())), u32(!(type >= 0 && type <= 6))) << type;
        EXPECT_EQ(lo32(f_0009d210(gaddr(&s), 0, 0, 0, sp())), u32(type >= 7 && type <= 10)) << type;
        EXPECT_EQ(lo32(f_0009d1f8(gaddr(&s), 0, 0, 0, sp())), u32(type >= 11 && type <= 13)) << type;
        EXPECT_EQ(lo32(f_0009d228(u32(type), 0, 0, 0, sp())), u32(type >= 16 && type <= 18)) << type;
    }
}

// ---- item rules ----

TEST_F(Inventories, UnitAndPurchasePricesWithTheFixedFactor) {
    struct Case {
        s32 type, unit, purchase;
    } cases[] = {{15, 50000, 50000}, {16, 30000, 30000}, {17, 60000, 60000},
                 {18, 90000, 90000}, {14, 1000, 1000},   {0, 0, 0},
                 {11, 0, 0},         {19, 0, 0},         {-1, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(s32(lo32(f_0009d458(u32(c.type), 0, 0, 0, sp()))), c.unit) << c.type;
        EXPECT_EQ(s32(lo32(f_0009d8fc(u32(c.type), 0, 0, 0, sp()))), c.purchase) << c.type;
    }
    for (s32 type : {7, 8, 9, 10}) EXPECT_GT(s32(lo32(f_0009d458(u32(type), 0, 0, 0, sp()))), 0) << type;
    ItemStack s = TestInventory::stack(15, 3, 1);
    EXPECT_EQ(s32(lo32(f_0009d570(gaddr(&s), 0, 0, 0, sp()))), 150000);
    // With the selector the factor is the tuning record's (the fixed one is 1).
    float& factor = ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + TUNING_PRICE_FACTOR);
    const float tuned = factor;
    factor = 2.0f;
    for (s32 type : {7, 10})
        EXPECT_EQ(s32(lo32(f_0009d458(u32(type), 1, 0, 0, sp()))),
                  2 * s32(lo32(f_0009d458(u32(type), 0, 0, 0, sp()))))
            << type;
    factor = tuned;
}

// Ammunition is sold by the pack its tuning gives: the pack's count times the unit price, and
// the unit price when the tuning gives it no pack. Every mode's group holds the same count, so
// the slot's mode does not matter here.
TEST_F(Inventories, AmmunitionCostsItsPackOrItsUnitPriceWithoutAPack) {
    const auto r = childstop::run([&] {
        const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
        for (const s32 pack : {3, 1, 0, -2}) {
            for (const u32 group : {ItemGroup::PackOther, ItemGroup::PackMode2, ItemGroup::PackMode13})
                ref<s32>(tuning + TUNING_ITEM_GROUPS + 16 * group) = pack;  // the first ammunition type
            std::printf("%d:%d ", pack, s32(lo32(f_0009d8fc(Item::FirstAmmo, 0, 0, 0, sp()))));
        }
        std::printf("unit:%d\n", s32(lo32(f_0009d458(Item::FirstAmmo, 0, 0, 0, sp()))));
        std::exit(0);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    int p3 = -1, p1 = -1, p0 = -1, pn = -1, unit = -1;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "3:%d 1:%d 0:%d -2:%d unit:%d", &p3, &p1, &p0, &pn, &unit), 5)
        << r.out;
    ASSERT_GT(unit, 0);
    EXPECT_EQ(p3, 3 * unit);
    EXPECT_EQ(p1, unit);
    EXPECT_EQ(p0, unit) << "no pack: the unit price";
    EXPECT_EQ(pn, unit);
}

TEST_F(Inventories, StackConstructorDefaults) {
    struct Case {
        s32 type, count, expect_count, expect_capacity;
    } cases[] = {{0, 0, 1, 1},   {5, 3, 3, 1},  {15, 0, 1, 1}, {14, 0, 1, 1},
                 {16, 0, -1, 1}, {18, 4, 4, 1}, {30, 0, 1, 1}};
    for (const Case& c : cases) {
        ItemStack s{};
        f_0009ecfc(gaddr(&s), u32(c.type), u32(c.count), 0, sp());
        EXPECT_EQ(s.type, c.type);
        EXPECT_EQ(s.count, c.expect_count) << c.type;
        EXPECT_EQ(s.capacity, c.expect_capacity) << c.type;
        EXPECT_EQ(s.vtable, gaddr(vt_ItemStack));
    }
    ItemStack d{};
    f_0009d1d0(gaddr(&d), 0, 0, 0, sp());
    EXPECT_EQ(d.type, -1);
    EXPECT_EQ(d.count, 0);
    for (s32 type : {7, 12}) {
        const auto r = childstop::run([&] {
            ItemStack s{};
            f_0009ecfc(gaddr(&s), u32(type), 5, 0, sp());
            std::exit(0);
        });
        EXPECT_EQ(r.status, 0) << type << ": ammunition asks the rules, type 12 draws its count" << r.err;
    }
}

TEST_F(Inventories, NonAmmunitionTypesHaveFixedRuleValues) {
    for (s32 type : {0, 6, 11, 14, 15, 16, 18, -1, 19}) {
        EXPECT_EQ(s32(lo32(f_0009d644(u32(type), 0, 0, 0, sp()))), 1) << type;
        EXPECT_EQ(s32(lo32(f_0009d5e8(u32(type), 0, 0, 0, sp()))), -1) << type;
        EXPECT_EQ(s32(lo32(f_0009d58c(u32(type), 0, 0, 0, sp()))), 0) << type;
        EXPECT_EQ(s32(lo32(f_0009d76c(u32(type), 0, 0, 0, sp()))), type >= 16 && type <= 18 ? -1 : 1) << type;
    }
}

TEST_F(Inventories, PurchaseAndShopConditions) {
    TestWorld w;
    w.inventory.inv.money = 30000;
    w.stage(0);
    auto buy = [&](s32 t) { return lo32(f_0009da4c(u32(t), w.addr(), 0, 0, sp())) != 0; };
    auto listed = [&](s32 t) { return lo32(f_0009d30c(u32(t), w.addr(), 0, 0, sp())) != 0; };
    EXPECT_TRUE(buy(16));
    EXPECT_FALSE(buy(17)) << "too expensive and not the next stage";
    EXPECT_TRUE(listed(16));
    EXPECT_TRUE(listed(17));
    EXPECT_TRUE(listed(18));
    EXPECT_FALSE(buy(15));
    EXPECT_FALSE(listed(15));
    for (s32 t : {4, 5, 6, 11, 12, 13}) EXPECT_FALSE(listed(t)) << t;
    for (s32 t : {4, 5, 6, 14, 19, -3}) EXPECT_TRUE(buy(t)) << t;
    for (s32 t : {0, 3, 7, 10, 14, 40}) EXPECT_TRUE(listed(t)) << "no weapon uses it: " << t;
    w.inventory.inv.money = 1000000;
    w.stage(1);
    EXPECT_FALSE(buy(16));
    EXPECT_TRUE(buy(17));
    EXPECT_FALSE(listed(16));
    EXPECT_TRUE(listed(17));
    w.stage(3);
    EXPECT_FALSE(listed(18));
    w.inventory.inv.money = 900;
    EXPECT_FALSE(buy(14)) << "less money than the price";

    // A weapon that uses the type: its slot's owned flag decides (a query of the player).
    TestWeapon rifle(9);
    w.weapon(2, rifle);
    EXPECT_TRUE(listed(8));
    EXPECT_FALSE(listed(9)) << "not obtained yet";
    rifle.obtained = 1;
    EXPECT_TRUE(listed(9));
    // The fifth weapon slot is none of the item weapons: its weapon does not hide the type.
    TestWeapon fifth(10);
    w.weapon(PLAYER_ITEM_WEAPONS, fifth);
    EXPECT_TRUE(listed(10)) << "the weapon of the fifth slot";
}

}  // namespace
