// Item type names (the registry from names to types and back, its growth, teardown) and the
// texts of the inventory list rows (keys, row strings, count and price texts with placeholder 0).
#include "game/gamedata/inventory_keys.h"
#include "inventory_test_util.h"

namespace {

using namespace invtest;
using gdtest::Result;
using gdtest::Text;
namespace ik = inventorykeys;

// The registry belongs to the process, not to the fixture, so a name added by one test is still
// there for the next. Fixtures derived from this one inherit the reset in SetUp.
class ItemNames : public testing::Test {
protected:
    // Each test starts from the registry as it is built: an earlier test's lookups of unknown names
    // would stay in it until the shell's teardown.
    void SetUp() override {
        gdtest::environment();
        f_0009dc34(0, 0, 0, 0, sp());
    }
    // This lookup has a side effect: a name the registry lacks is added with type 0. Use
    // item_type_of where a test must ask without adding.
    s32 type_of(const std::u16string& name) {
        Text n(name);
        return s32(lo32(f_000a0798(n.addr(), 0, 0, 0, sp())));
    }
    // The text comes back through the address passed first. A negative type travels as its
    // unsigned bit pattern, so -7 goes in as 0xFFFFFFF9.
    std::string name_of(s32 type) {
        Result r;
        f_000a0868(r.addr(), u32(type), 0, 0, sp());
        return r.str();
    }
};

// The second loop needs the types in kItemNames to be distinct, since each type must lead back to
// its one name. 19 and -7 have no fixed name and give the shared unknown text.
TEST_F(ItemNames, EveryFixedNameHasItsType) {
    for (const auto& n : ik::kItemNames) EXPECT_EQ(type_of(n.name), n.type) << leveldocs::narrow(n.name);
    for (const auto& n : ik::kItemNames) EXPECT_EQ(name_of(n.type), leveldocs::narrow(n.name)) << n.type;
    EXPECT_EQ(name_of(19), leveldocs::narrow(ik::kUnknownItemName));
    EXPECT_EQ(name_of(-7), leveldocs::narrow(ik::kUnknownItemName));
}

TEST_F(ItemNames, UnknownNamesAreAddedWithTypeZero) {
    s32 found = 0;
    // The returned bool is what tells absence from a real type 0, which pistol has. This check
    // must come before type_of, which adds the name.
    EXPECT_FALSE(item_type_of(Text("blaster").s, found, sp())) << "the lookup for save data adds nothing";
    EXPECT_EQ(type_of(u"blaster"), 0);
    EXPECT_TRUE(item_type_of(Text("blaster").s, found, sp()));
    EXPECT_EQ(found, 0);
    // Two names now carry type 0, so the way back may give either.
    const std::string zero = name_of(0);
    EXPECT_TRUE(zero == "pistol" || zero == "blaster") << zero;
    // Units that differ only in their high byte hash alike and stay apart.
    EXPECT_EQ(type_of(u"\u0170istol"), 0);
    // U+0170 has the low byte 0x70, the code of p, hence the equal hash. The fixed names are
    // looked up again after the additions, launcher with a type other than 0.
    EXPECT_EQ(type_of(u"pistol"), 0);
    EXPECT_EQ(type_of(u"launcher"), 3);
}

TEST_F(ItemNames, TheRegistryGrowsAndComesBackAfterTeardown) {
    for (int i = 0; i < 200; i++) EXPECT_EQ(type_of(u"extra_" + gdtest::utf16(std::to_string(i))), 0);
    for (const auto& n : ik::kItemNames) EXPECT_EQ(type_of(n.name), n.type) << "after many rehashes";
    f_0009dc34(0, 0, 0, 0, sp());
    f_0009dc34(0, 0, 0, 0, sp());  // a second teardown finds nothing to do
    s32 found = 0;
    // extra_5 was added by the loop above. type_of could not show its loss, since it gives 0 for a
    // known extra name and a newly added one alike.
    EXPECT_FALSE(item_type_of(Text("extra_5").s, found, sp())) << "rebuilt from the fixed names only";
    EXPECT_EQ(type_of(u"relic"), 15);
}

class ItemTexts : public ItemNames {
protected:
    // Serves the guest functions that take the result address first and the item type second.
    std::string by_type(fn_t f, s32 type) {
        Result r;
        f(r.addr(), u32(type), 0, 0, sp());
        return r.str();
    }
    // Row functions take the result, the inventory, the row and a selector, which stays 0 in the
    // calls below.
    std::string by_row(fn_t f, TestInventory& t, u32 row, u32 selector = 0) {
        Result r;
        f(r.addr(), t.addr(), row, selector, sp());
        return r.str();
    }
    // The text is rewritten in place, and the number is passed by address.
    std::string fill(const std::string& text, s32 value) {
        Text s(text);
        f_0009bbb4(s.addr(), gaddr(&value), 0, 0, sp());
        return s.str();
    }
};

TEST_F(ItemTexts, KeysOfNamesAndDescriptions) {
    EXPECT_EQ(by_type(f_0009e354, 0), "item_pistol");
    EXPECT_EQ(by_type(f_0009e354, 11), by_type(f_0009e354, 13)) << "the money items share a key";
    EXPECT_EQ(by_type(f_0009e354, 12), "item_coins");
    // A type without a name puts its signed decimal number into the key, so -1 gives item_-1.
    EXPECT_EQ(by_type(f_0009e354, 20), "item_20");
    EXPECT_EQ(by_type(f_0009e354, -1), "item_-1");
    EXPECT_EQ(by_type(f_0009eb24, 0), "item_pistol_desc");
    EXPECT_EQ(by_type(f_0009eb24, 15), leveldocs::narrow(ik::kSingleDescriptionKey));
    EXPECT_EQ(by_type(f_0009eb24, 20), "item_20_desc");
}

TEST_F(ItemTexts, RowStringsByTypeClass) {
    struct Case {
        s32 type;
        const char16_t *first, *second;
    } cases[] = {{7, ik::kFirstAmmo, ik::kSecondAmmo[0]},    {10, ik::kFirstAmmo, ik::kSecondAmmo[3]},
                 {9, ik::kFirstAmmo, ik::kSecondAmmo[2]},    {14, ik::kFirstCounted, ik::kSecondCounted},
                 {15, ik::kFirstSingle, ik::kSecondSingle},  {17, ik::kFirstUpgrade, ik::kSecondUpgrade},
                 {0, ik::kFirstDefault, ik::kSecondDefault}, {12, ik::kFirstDefault, ik::kSecondDefault},
                 {42, ik::kFirstDefault, ik::kSecondDefault}};
    // For the ammo types tried, the second string sits at type minus 7: type 10 takes
    // kSecondAmmo[3]. 42 has no name and falls to the default pair, as 0 and 12 do.
    for (const Case& c : cases) {
        EXPECT_EQ(by_type(f_0009e7f0, c.type), leveldocs::narrow(c.first)) << c.type;
        EXPECT_EQ(by_type(f_0009f108, c.type), leveldocs::narrow(c.second)) << c.type;
    }
}

TEST_F(ItemTexts, PlaceholderZeroTakesTheNumber) {
    EXPECT_EQ(fill("no number", 12), "no number");
    EXPECT_EQ(fill("x{0}", 12), "x12");
    // The part after the colon picks the format: x writes 255 as hexadecimal ff, and n groups the
    // digits by thousands.
    EXPECT_EQ(fill("{0:x}!", 255), "ff!");
    EXPECT_EQ(fill("{1} {0}", 7), "{1} 7") << "only placeholder 0";
    EXPECT_EQ(fill("{0:n}", 1234567), "1,234,567");
    EXPECT_EQ(fill("{0}", -5), "-5");
}

TEST_F(ItemTexts, RowsPastTheStacksAreTheCountedItem) {
    TestInventory t;
    t.add(15, 1, 1);
    t.add(7, 12, 25);
    EXPECT_EQ(by_row(f_0009adb4, t, 0), leveldocs::narrow(ik::kFirstSingle));
    EXPECT_EQ(by_row(f_0009ad88, t, 1), leveldocs::narrow(ik::kSecondAmmo[0]));
    // Two stacks fill rows 0 and 1, so 2 is the first row past them. u32(-1) is 0xFFFFFFFF, which
    // a signed comparison would wrongly place before row 0.
    for (u32 row : {2u, 7u, u32(-1)}) {
        EXPECT_EQ(by_row(f_0009adb4, t, row), leveldocs::narrow(ik::kFirstCounted)) << row;
        EXPECT_EQ(by_row(f_0009bee4, t, row), leveldocs::narrow(ik::kCountedCountText)) << row;
        EXPECT_EQ(by_row(f_0009bc9c, t, row), "1,000 each") << row;
    }
    EXPECT_EQ(by_row(f_0009bee4, t, 1), "x12");
    EXPECT_EQ(by_row(f_0009bc9c, t, 0), "50,000");
    // Names and descriptions come from the text table: a key it lacks shows in its placeholder.
    EXPECT_NE(by_row(f_0009ba0c, t, 0).find("item_relic"), std::string::npos);
    // Only the key is searched for, so the wording around it may change. Row 2 has no stack and
    // still gets a description, that of the counted item.
    EXPECT_NE(by_row(f_0009bae0, t, 2).find("item_crystal_desc"), std::string::npos);
    Result header;
    f_0009b748(header.addr(), 0, 0, 0, sp());
    EXPECT_NE(header.str().find(leveldocs::narrow(ik::kListHeaderKey)), std::string::npos);
    // The rows are reached through the inventory's table.
    EXPECT_EQ(lo32(vcall(t.addr(), InventorySlot::RowCount, 0, 0, 0, sp())), 2u);
}

}  // namespace
