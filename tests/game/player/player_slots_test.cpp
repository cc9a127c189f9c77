// Weapon slots: the selection that moves the weapon models into the hand and the reload marker
// onto the weapon, the item grants by kind, the weapon reset and the grant of everything.
#include <map>
#include <vector>

#include "../scene/scene_test_util.h"
#include "game/gamedata/inventory_layout.h"
#include "game/gamedata/profile_layout.h"
#include "game/scene/scene_types.h"
#include "game/ui_controllers/hint_panel.h"
#include "player_application.h"
#include "player_fixture.h"
#include "test_support.h"

using namespace pltest;

namespace {

// A weapon whose table answers a capacity of 12, records the ammunition set, and whose model root
// and animation node are nodes of the test.
struct SlotWeapon {
    std::vector<u32> table = std::vector<u32>(WeaponSlot::Count);
    std::vector<u8> block = std::vector<u8>(WEAPON_SIZE, 0);
    SceneHolder holder{};
    u32 root = 0;
    static inline std::map<u32, u32> ammo_set;
    static inline std::map<u32, u32> roots;
    static uint64_t capacity(u32, u32, u32, u32, u32) { return ret(12); }
    static uint64_t set_ammo(u32 w, u32 n, u32, u32, u32) {
        ammo_set[w] = n;
        return ret(0);
    }
    static uint64_t model_root(u32 w, u32, u32, u32, u32) { return ret(roots[w]); }
    static uint64_t nothing(u32, u32, u32, u32, u32) { return ret(0); }
    SlotWeapon() {
        for (u32& s : table) s = ktest::stub_of("slots_weapon_nothing", nothing);
        table[WeaponSlot::GetAmmoCapacity] = ktest::stub_of("slots_weapon_capacity", capacity);
        table[WeaponSlot::SetAmmo] = ktest::stub_of("slots_weapon_set_ammo", set_ammo);
        table[WeaponSlot::GetModelRoot] = ktest::stub_of("slots_weapon_root", model_root);
        ref<u32>(addr()) = gaddr(table.data());
        root = scenetest::new_group();
        roots[addr()] = root;
        holder.node = scenetest::new_group();
        ref<Entity>(addr()).model.ptr.obj = gaddr(&holder);
    }
    ~SlotWeapon() {
        ref<Entity>(addr()).model.ptr.obj = 0;
        scenetest::drop(holder.node);
        scenetest::drop(root);
    }
    u32 addr() const { return gaddr(block.data()); }
    Weapon& w() { return ref<Weapon>(addr()); }
    bool completed() const { return ref<u8>(addr() + WEAPON_COMPLETED) != 0; }
};

constexpr u32 kCountedHintShown = 0x8000;

u32 parent(u32 node) { return ref<Node>(node).parent; }
bool rendered(u32 node) { return ref<Node>(node).rendering_enabled != 0; }

// The player's model: a group with the hand group below it.
struct HandModel {
    SceneHolder holder{};
    u32 root = 0, hand = 0;
    explicit HandModel(Player& p) {
        root = scenetest::new_group();
        hand = scenetest::new_group();
        scenetest::set_name(hand, u"hand_weapon");
        f_0036280c(root, hand, 0, 0, sp());
        holder.node = root;
        p.entity.model.ptr.obj = gaddr(&holder);
    }
    ~HandModel() {
        scenetest::drop(hand);
        scenetest::drop(root);
    }
};

TEST(PlayerSlots, SelectionMovesTheWeaponIntoTheHandAndTheMarkerOntoIt) {
    Application app;
    enttest::TestWorld w;
    TestPlayer t(w);
    Player& p = t.p();
    HandModel model(p);
    SlotWeapon a, b;
    const u32 type_node = scenetest::new_group();
    b.w().typeNode = type_node;
    p.slots[0] = a.addr();
    p.slots[1] = b.addr();
    p.reloadMarkerNode = scenetest::new_node();

    f_0018be4c(t.addr(), 0, 0, 0, sp());
    EXPECT_EQ(p.currentSlot, 0);
    EXPECT_EQ(parent(a.root), model.hand);
    EXPECT_TRUE(rendered(a.root));
    EXPECT_TRUE(rendered(a.holder.node));
    // Weapon 0 has no type node: the marker is left unattached.
    EXPECT_EQ(parent(p.reloadMarkerNode), 0u);

    // The second weapon, hidden: the first leaves the hand, the marker goes onto the type node.
    p.weaponHidden = 1;
    f_0018be4c(t.addr(), 1, 0, 0, sp());
    EXPECT_EQ(p.currentSlot, 1);
    EXPECT_EQ(parent(a.root), 0u);
    EXPECT_FALSE(rendered(a.holder.node));
    EXPECT_EQ(parent(b.root), model.hand);
    EXPECT_FALSE(rendered(b.root));
    EXPECT_FALSE(rendered(b.holder.node));
    EXPECT_EQ(parent(p.reloadMarkerNode), type_node);

    // No slot: the weapon leaves the hand and nothing takes its place.
    f_0018be4c(t.addr(), u32(PLAYER_NO_SLOT), 0, 0, sp());
    EXPECT_EQ(p.currentSlot, PLAYER_NO_SLOT);
    EXPECT_EQ(parent(b.root), 0u);
    f_000590c4(p.reloadMarkerNode, 0, 0, 0, sp());
    scenetest::drop(std::exchange(p.reloadMarkerNode, 0));
    scenetest::drop(type_node);
    p.slots[0] = p.slots[1] = 0;
    p.entity.model.ptr.obj = 0;
}

bool grant(TestPlayer& t, s32 kind, s32 amount = 1) {
    PlayerItem item{0, kind, amount, 0};
    return lo32(f_001938f4(t.addr(), gaddr(&item), 0, 0, sp())) & 0xFF;
}

TEST(PlayerSlots, WeaponGrantsFillAndSelectOnlyWhatIsNew) {
    Application app;
    enttest::TestWorld w;
    TestPlayer t(w);
    Player& p = t.p();
    SlotWeapon weapons[5];
    for (u32 i = 0; i < 5; i++) p.slots[i] = weapons[i].addr();
    SlotWeapon::ammo_set.clear();
    // A new weapon: obtained, filled and selected.
    EXPECT_TRUE(grant(t, 2));
    EXPECT_TRUE(weapons[ITEM_KIND_SLOT[2]].completed());
    EXPECT_EQ(SlotWeapon::ammo_set[weapons[ITEM_KIND_SLOT[2]].addr()], 12u);
    EXPECT_EQ(p.currentSlot, s32(ITEM_KIND_SLOT[2]));
    // Again: nothing changes, the slot is not selected again.
    p.currentSlot = 0;
    SlotWeapon::ammo_set.clear();
    EXPECT_TRUE(grant(t, 2));
    EXPECT_TRUE(SlotWeapon::ammo_set.empty());
    EXPECT_EQ(p.currentSlot, 0);
    // The tool's kind: obtained and filled, never selected.
    EXPECT_TRUE(grant(t, 4));
    EXPECT_TRUE(weapons[PLAYER_TOOL_SLOT].completed());
    EXPECT_EQ(SlotWeapon::ammo_set[weapons[PLAYER_TOOL_SLOT].addr()], 12u);
    EXPECT_EQ(p.currentSlot, 0);
    // The mover and the ability are flags; the item's amount is used up.
    PlayerItem mover{0, ITEM_KIND_MOVER, 3, 0};
    EXPECT_TRUE(lo32(f_001938f4(t.addr(), gaddr(&mover), 0, 0, sp())) & 0xFF);
    EXPECT_EQ(mover.amount, 0);
    EXPECT_EQ(p.moverFlag, 1);
    EXPECT_TRUE(grant(t, ITEM_KIND_ABILITY));
    EXPECT_EQ(p.abilityFlag, 1);
    for (u32& s : p.slots) s = 0;
}

struct TestInventory {
    alignas(8) Inventory inv{};
    TestInventory() { f_0009ac7c(addr(), 0, 0, 0, sp()); }
    ~TestInventory() { f_0009ad10(addr(), 0, 0, 0, sp()); }
    u32 addr() { return gaddr(&inv); }
};

TEST(PlayerSlots, OtherItemsGoToTheInventoryWhenItTakesThem) {
    Application app;
    enttest::TestWorld w;
    TestPlayer t(w);
    Player& p = t.p();
    // Without an inventory nothing is taken.
    EXPECT_FALSE(grant(t, Item::FirstAmmo));
    TestInventory inv;
    p.inventory.ptr.obj = inv.addr();
    EXPECT_TRUE(grant(t, Item::FirstAmmo, 2));
    EXPECT_GT(s32(lo32(f_0009acc4(inv.addr(), u32(Item::FirstAmmo), 0, 0, sp()))), 0);
    // The hint about counted items was shown before.
    p.playerFlags |= kCountedHintShown;
    EXPECT_TRUE(grant(t, ITEM_KIND_COUNTED));
    EXPECT_EQ(inv.inv.countedTotal, 1);
    p.inventory.ptr.obj = 0;
}

// The first counted item shows the controller's tip (mode, layout, the two text keys, its time); the tip
// screen is what the controller's construction makes of it.
std::string narrow(const WString& s) {
    std::string out;
    if (s.begin)
        for (u32 i = 0; i < cu::wstr_units(s); i++) out += char(ptr<char16_t>(s.begin)[i]);
    return out;
}

TEST(PlayerSlots, FirstCountedItemShowsTheHint) {
    const auto r = cvtest::run_in_child([] {
        auto& app = *new Application;
        f_001db1bc(gaddr(app.controller().tipScreen), 0, 0, 0, sp());
        auto& w = *new enttest::TestWorld;
        auto& t = *new TestPlayer(w);
        auto& inv = *new TestInventory;
        t.p().inventory.ptr.obj = inv.addr();
        grant(t, ITEM_KIND_COUNTED);
        const HintPanel& h = ref<HintPanel>(gaddr(app.controller().tipScreen));
        std::printf("%s|%s|%s|%s|%d|%d\n", narrow(h.modeName).c_str(), narrow(h.layoutName).c_str(),
                    narrow(h.textKey2).c_str(), narrow(h.textKey1).c_str(), h.closeTime,
                    (t.p().playerFlags & kCountedHintShown) != 0);
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "hint_counted_title|hint_counted_sound|hint_counted_text|hint_counted_icon|5000|1\n")
        << r.err;
}

TEST(PlayerSlots, WeaponResetEmptiesEverySlotAndKeepsTheCountedTotalAtZeroOrMore) {
    Application app;
    enttest::TestWorld w;
    for (const s32 total : {3, 0}) {
        TestPlayer t(w);
        Player& p = t.p();
        SlotWeapon a, b;
        p.slots[0] = a.addr();
        p.slots[3] = b.addr();
        ref<u8>(a.addr() + WEAPON_COMPLETED) = ref<u8>(b.addr() + WEAPON_COMPLETED) = 1;
        p.currentSlot = 0;
        p.moverFlag = 1;
        TestInventory inv;
        inv.inv.countedTotal = total;
        p.inventory.ptr.obj = inv.addr();
        SlotWeapon::ammo_set.clear();
        f_0018c06c(t.addr(), 0, 0, 0, sp());
        EXPECT_FALSE(a.completed());
        EXPECT_FALSE(b.completed());
        EXPECT_EQ(SlotWeapon::ammo_set[a.addr()], 0u);
        EXPECT_EQ(SlotWeapon::ammo_set.count(b.addr()), 1u);
        EXPECT_EQ(p.moverFlag, 0);
        EXPECT_EQ(p.currentSlot, PLAYER_NO_SLOT);
        EXPECT_EQ(inv.inv.countedTotal, total > 0 ? total - 1 : 0) << total;
        p.inventory.ptr.obj = 0;
        p.slots[0] = p.slots[3] = 0;
    }
}

TEST(PlayerSlots, GrantAllGivesEveryWeaponTheFlagsAndTheCountedItems) {
    Application app;
    enttest::TestWorld w;
    // The ammunition records read the mode of the profile's current save slot: a slot of the test
    // stands in for it.
    enttest::TestSaveSlot save;
    SlotEntry& current = ref<SlotEntry>(lo32(f_001b7b30(lo32(f_001bb50c(0, 0, 0, 0, sp())), 0, 0, 0, sp())));
    const u32 kept = std::exchange(current.ptr.obj, save.addr());
    TestPlayer t(w);
    Player& p = t.p();
    SlotWeapon weapons[5];
    for (u32 i = 0; i < 5; i++) p.slots[i] = weapons[i].addr();
    TestInventory inv;
    p.inventory.ptr.obj = inv.addr();
    p.playerFlags |= kCountedHintShown;
    f_00194624(t.addr(), 0, 0, 0, sp());
    for (const SlotWeapon& x : weapons) EXPECT_TRUE(x.completed());
    EXPECT_EQ(p.moverFlag, 1);
    EXPECT_EQ(p.abilityFlag, 1);
    EXPECT_GT(inv.inv.countedTotal, 0);
    p.inventory.ptr.obj = 0;
    for (u32& s : p.slots) s = 0;
    current.ptr.obj = kept;
}

}  // namespace
