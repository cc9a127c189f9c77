// The inventory in save data: a write and read round trip, the stored array reused or replaced,
// and save data read as outside input (unknown names, counts outside the capacity, too many
// stacks, a missing node, damaged documents).
#include "game/gamedata/inventory_keys.h"
#include "inventory_test_util.h"

namespace {

using namespace invtest;
namespace ik = inventorykeys;
namespace dw = docwriter;
using W = dw::Writer;
using List = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

// Every test starts with an empty document, and `node` is the cursor to its root. `write` and
// `read` hand the game code the address of a cursor, so a test that writes and then reads `node`
// goes through the same document.
class InventorySaves : public testing::Test {
protected:
    void SetUp() override {
        gdtest::environment();
        f_0009dc34(0, 0, 0, 0, sp());  // the item names as built: another test may have added some
        doc.empty();
        node = doc.root();
    }
    void write(TestInventory& t) { f_0009c0b0(t.addr(), gaddr(&node), 0, 0, sp()); }
    void read(TestInventory& t, DocCursor c) { f_0009c9d8(t.addr(), gaddr(&c), 0, 0, sp()); }
    // The number of the stored array's node tells arrays apart: the same number before and after a
    // write means the array was reused. The reuse test takes -1 as no array.
    s32 list_node() {
        doctest::Access a;
        return a.array(node, ik::kStackList).node;
    }
    // A save node whose stack array holds these {name, count} elements.
    DocCursor stored(const std::vector<std::pair<std::string, int32_t>>& stacks, doctest::Document& d) {
        W w;
        const uint16_t t = w.struct_type(
            leveldocs::narrow(ik::kStackStruct),
            {{leveldocs::narrow(ik::kStackName), dw::KEY}, {leveldocs::narrow(ik::kStackCount), dw::S32}});
        std::vector<dw::Value> elements;
        for (const auto& [name, count] : stacks)
            elements.push_back(w.inline_struct(t, {w.key_ref(name), W::s32(count)}));
        // The money, 77, differs from the constructor's 5000, so it can only come from the data.
        // No counted total is written, and the test of a missing member relies on that.
        w.set_root({{leveldocs::narrow(ik::kMoney), W::s32(77)},
                    {leveldocs::narrow(ik::kStackList), W::node(w.array_node(dw::STRUCT, t, elements))}});
        d.from(w.file());
        // EXPECT, because ASSERT returns without a value and can't be used in a function that
        // returns a cursor.
        EXPECT_EQ(d.d.loaded, 1);
        // The cursor refers to `d`, so the caller owns the document and must keep it alive until
        // the read is done.
        return d.root();
    }
    doctest::Document doc;
    DocCursor node{};
};

TEST_F(InventorySaves, RoundTrip) {
    TestInventory a;
    a.inv.money = 1234;
    a.inv.countedTotal = 6;
    a.add(0, 1, 1);
    a.add(5, 1, 1);
    a.add(15, 1, 1);
    a.add(16, 1, 1);
    write(a);
    TestInventory b;
    read(b, node);
    EXPECT_EQ(b.inv.money, 1234);
    EXPECT_EQ(b.inv.countedTotal, 6);
    // `list()` gives type, count and capacity in stack order, so all four must come back equal.
    EXPECT_EQ(b.list(), a.list());
}

TEST_F(InventorySaves, TheStoredArrayIsReusedWhileTheStackCountStays) {
    TestInventory a;
    a.add(0, 1, 1);
    a.add(1, 1, 1);
    write(a);
    const s32 first = list_node();
    ASSERT_NE(first, -1);
    // Changed in place, the inventory still has two stacks, but their content differs: reuse must
    // still rewrite the elements, as the "2:1/1" read at the end shows.
    a.at(1).type = 2;
    write(a);
    EXPECT_EQ(list_node(), first) << "the same number of stacks writes into the same array";
    a.add(3, 1, 1);
    write(a);
    EXPECT_NE(list_node(), first) << "another number of stacks gets a new array";
    TestInventory b;
    read(b, node);
    EXPECT_EQ(b.list(), (List{"0:1/1", "2:1/1", "3:1/1"}));
}

TEST_F(InventorySaves, ReadingWithoutANodeEmptiesEverything) {
    TestInventory t;
    t.add(0, 1, 1);
    // The cursor names a document but has -1 for its node.
    read(t, DocCursor{doc.addr(), -1, -1, 0});
    EXPECT_EQ(t.inv.money, 0) << "not the constructor's 5000";
    EXPECT_EQ(t.inv.countedTotal, 0);
    EXPECT_EQ(t.count(), 0u);
}

TEST_F(InventorySaves, SaveDataIsCheckedAsItIsRead) {
    doctest::Document d;
    const DocCursor c =
        stored({{"pistol", 0}, {"blaster", 3}, {"", 1}, {"torch", 9}, {"relic", -4}, {"none", 1}}, d);
    TestInventory t;
    read(t, c);
    EXPECT_EQ(t.inv.money, 77);
    EXPECT_EQ(t.inv.countedTotal, 0) << "a missing member reads 0";
    // Three of six elements remain: pistol (type 0) goes from 0 to 1, torch (type 4) from 9 down
    // to its capacity of 1, and relic (type 15) from -4 up to 0, kept as a stack with nothing in
    // it.
    EXPECT_EQ(t.list(), (List{"0:1/1", "4:1/1", "15:0/1"}))
        << "a count of 0 takes the pack count; counts stay within the capacity; unknown and empty names, and "
           "the "
           "name of no type, are skipped";
    s32 type = 0;
    EXPECT_FALSE(item_type_of(gdtest::Text("blaster").s, type, sp()))
        << "a saved name is not added to the names";
}

TEST_F(InventorySaves, AtMostNinetyNineStacksAreTaken) {
    std::vector<std::pair<std::string, int32_t>> many(150, {"torch", 1});
    doctest::Document d;
    TestInventory t;
    read(t, stored(many, d));
    EXPECT_EQ(t.count(), 99u);
}

TEST_F(InventorySaves, AmmunitionReadsItsCapacityFromTheRules) {
    doctest::Document d;
    const DocCursor c = stored({{"pistol_ammo", 20}}, d);
    TestInventory t;
    // The values come back as printed text, and status 0 shows that the run got as far as its
    // exit.
    const auto r = childstop::run([&] {
        read(t, c);
        // The rules' capacity, asked the same way for the stack's type.
        std::printf("%u %d %d\n", t.count(), t.at(0).capacity,
                    s32(lo32(f_0009d644(u32(t.at(0).type), 0, 0, 0, sp()))));
        std::exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    // The two start values differ, so a failed parse can't pass the comparison of capacity and
    // rules.
    int count = 0, capacity = -1, rules = -2;
    EXPECT_EQ(std::sscanf(r.out.c_str(), "%d %d %d", &count, &capacity, &rules), 3) << r.out;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(capacity, rules);
    EXPECT_GT(capacity, 1) << "ammunition holds more than one";
}

// Seeded damage of a stored inventory: each copy reads into a consistent inventory or none.
TEST_F(InventorySaves, DamagedSaveDataReadsCleanly) {
    W w;
    const uint16_t t = w.struct_type("ItemStack", {{"item", dw::KEY}, {"count", dw::S32}});
    std::vector<dw::Value> elements;
    for (const char* n : {"pistol", "torch", "relic", "scanner", "medkit"})
        elements.push_back(w.inline_struct(t, {w.key_ref(n), W::s32(1)}));
    w.set_root({{"money", W::s32(500)},
                {"counted", W::s32(2)},
                {"stacks", W::node(w.array_node(dw::STRUCT, t, elements))}});
    const Bytes good = w.file();
    uint32_t seed = 99;
    // The arithmetic wraps at 32 bits and the seed is fixed, so a failing round repeats. The first
    // value is 99 * 22695477 + 1 = 2246852224, which is 1 modulo 3: round 0 makes two changes.
    auto next = [&] { return seed = seed * 22695477u + 1u; };
    for (int round = 0; round < 300; round++) {
        Bytes b = good;
        // One to three changes, each an XOR with 1 to 255, never 0, so each step alters the byte
        // it picks.
        for (int i = 0, n = 1 + int(next() % 3); i < n; i++)
            b[next() % b.size()] ^= uint8_t(1 + next() % 255);
        doctest::Document d;
        d.from(b);
        TestInventory inv;
        // Whether the document loaded is not asked: a refused one must also leave an inventory
        // that passes the checks below.
        read(inv, d.root());
        ASSERT_LE(inv.count(), 99u);
        for (u32 i = 0; i < inv.count(); i++) {
            ASSERT_GE(inv.at(i).count, 0);
            ASSERT_LE(inv.at(i).count, inv.at(i).capacity);
            // 7 to 10 are the ammunition types and 11 to 13 the money items.
            ASSERT_FALSE(inv.at(i).type >= 7 && inv.at(i).type <= 13)
                << "no type the rules would ask the tuning for";
        }
    }
}

}  // namespace
