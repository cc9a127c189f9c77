// Weapon actions: the reload check and start, the state-6 finish, the slot change (made, queued
// or refused) and the special actions.
#include <string>
#include <vector>

#include "game/gamedata/inventory_layout.h"
#include "game/player/weapons/weapon_layout.h"
#include "player_fixture.h"
#include "test_support.h"

using namespace pltest;

namespace {

// A weapon whose operations record their calls; capacity, ammunition and item id are set per test.
std::vector<std::string> g_calls;
// Every FakeWeapon shares these two, and they are read when the weapon is asked, so a test may set
// them after building the weapon.
u32 g_capacity = 0, g_ammo = 0;
constexpr u32 kItem = 9;

// Logs a call as text, so a test compares names, arguments and order in one go: reload with 9 and
// 0 becomes "reload(9,0)". The weapon's own address is left out.
uint64_t record(const char* what, u32 a, u32 b) {
    g_calls.push_back(std::string(what) + "(" + std::to_string(a) + "," + std::to_string(b) + ")");
    return ret(0);
}
uint64_t other_op(u32, u32, u32, u32, u32) { return ret(0); }
uint64_t position(u32, u32, u32, u32, u32) {
    // Static because the caller gets its address and reads it after the return; a local would be
    // gone by then.
    alignas(16) static GuestVector at{};
    return ret(gaddr(&at));
}
uint64_t capacity(u32, u32, u32, u32, u32) { return ret(g_capacity); }
uint64_t ammo(u32, u32, u32, u32, u32) { return ret(g_ammo); }
uint64_t item(u32, u32, u32, u32, u32) { return ret(kItem); }
uint64_t begin_reload(u32, u32 a, u32 b, u32, u32) { return record("reload", a, b); }
uint64_t finish(u32, u32 a, u32 b, u32, u32) { return record("finish", a, b); }

// A block of zeroed bytes made to look like a weapon through its operation table. Don't copy one:
// the copied block would still hold the address of the first object's table.
class FakeWeapon {
public:
    explicit FakeWeapon(u32 type = 51) : table_(WeaponSlot::Count), block_(1024, 0) {
        // Fills the whole table first so that no operation is left at address 0. The named entries
        // below replace some of these, so they must come after the loop.
        for (u32& slot : table_) slot = ktest::stub_of("player_test_weapon_other", other_op);
        table_[WeaponSlot::GetAmmoCapacity] = ktest::stub_of("player_test_weapon_capacity", capacity);
        table_[WeaponSlot::GetAmmo] = ktest::stub_of("player_test_weapon_ammo", ammo);
        table_[WeaponSlot::GetAmmoItemId] = ktest::stub_of("player_test_weapon_item", item);
        table_[WeaponSlot::BeginReload] = ktest::stub_of("player_test_weapon_reload", begin_reload);
        table_[WeaponSlot::FinishAction] = ktest::stub_of("player_test_weapon_finish", finish);
        table_[EntitySlot::GetPosition] = ktest::stub_of("player_test_weapon_position", position);
        // The first word of the object is the address of its operation table, through which the
        // operations are reached.
        ref<u32>(addr()) = gaddr(table_.data());
        ref<u32>(addr() + offsetof(Entity, typeId)) = type;
        ref<u8>(addr() + WEAPON_COMPLETED) = 1;
    }
    u32 addr() const { return gaddr(block_.data()); }

private:
    // Neither vector is resized after construction, so the table address in the block and the
    // addresses handed to the player stay good.
    std::vector<u32> table_;
    std::vector<u8> block_;
};

// An inventory with one stack of the weapon's ammunition item.
struct Stock {
    Stock(Player& p, s32 count) : player(p) {
        stack = {0, s32(kItem), count, 99};
        inventory.stacks.begin = gaddr(&stack);
        // The end lies one stack past the beginning, so the list holds exactly one entry and has
        // no spare room.
        inventory.stacks.end = inventory.stacks.cap_end = gaddr(&stack) + sizeof stack;
        p.inventory.ptr.obj = gaddr(&inventory);
    }
    // The player points into this object, so the link is cut here. The player must outlive the
    // stock, which holds when it is declared first.
    ~Stock() { player.inventory.ptr.obj = 0; }
    Player& player;
    ItemStack stack{};
    Inventory inventory{};
};

// Each row is compared with the first: it changes one condition (ammunition 10 of 10, stock 0, or
// type 56), and that alone must stop the reload.
TEST(PlayerWeaponActions, ReloadCheck) {
    enttest::TestWorld w;
    const struct {
        const char* what;
        u32 type, capacity, ammo;
        s32 stock;
        u32 x;
        bool started;
    } rows[] = {
        {"not full with stock", 51, 10, 4, 20, 0, true},
        {"full never reloads", 51, 10, 10, 20, 0, false},
        {"no stock does nothing", 51, 10, 4, 0, 0, false},
        {"the tool never reloads", 56, 10, 4, 20, 0, false},
    };
    for (const auto& row : rows) {
        TestPlayer t(w);
        t.test_slots(w);
        FakeWeapon weapon(row.type);
        Player& p = t.p();
        p.slots[1] = weapon.addr();
        p.currentSlot = 1;
        Stock stock(p, row.stock);
        g_capacity = row.capacity;
        g_ammo = row.ammo;
        g_calls.clear();
        // The answer is a byte, so only the low eight bits count and the rest of the result is
        // masked off.
        const bool started = lo32(f_00196690(t.addr(), row.x, 0, 0, sp())) & 0xFF;
        EXPECT_EQ(started, row.started) << row.what;
        EXPECT_EQ(p.state, row.started ? 6 : 0) << row.what;
        // The 9 is kItem, which the weapon gave as its ammunition item. A refused reload must
        // leave the log empty, not just the state unchanged.
        EXPECT_EQ(g_calls, row.started ? std::vector<std::string>{"reload(9,0)"} : std::vector<std::string>{})
            << row.what;
        // The weapon is declared after the player and so destroyed before it; the slot is emptied
        // first so the player's destruction finds no dangling address.
        p.slots[1] = 0;
        p.currentSlot = PLAYER_NO_SLOT;
    }
}

// The empty cue is the weapon base's operation: it starts the weapon's pulse timer.
TEST(PlayerWeaponActions, EmptyStockOnRequestCuesTheWeapon) {
    // Expectations don't carry over from the child process, so the verdict travels in its exit
    // status: 0 when the timer runs, 1 when it doesn't.
    const auto r = cvtest::run_in_child([] {
        static enttest::TestWorld w;
        static TestPlayer t(w);
        static FakeWeapon weapon;
        t.p().slots[0] = weapon.addr();
        t.p().currentSlot = 0;
        g_capacity = 10;
        g_ammo = 1;
        // This passes 1 where the reload check passes 0. The weapon has 1 round of 10 and the test
        // gives the player no stock, so fullness is not what stops the reload.
        f_00196690(t.addr(), 1, 0, 0, sp());
        std::exit(ref<Weapon>(weapon.addr()).pulseTimer.flags & TIMER_RUNNING ? 0 : 1);
    });
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(PlayerWeaponActions, ReloadFinishEndsInFreeControl) {
    enttest::TestWorld w;
    for (const u32 from_change : {0u, 1u}) {
        TestPlayer t(w);
        t.test_slots(w);
        FakeWeapon weapon;
        Player& p = t.p();
        p.slots[0] = weapon.addr();
        p.currentSlot = 0;
        p.state = 6;
        p.previousState = 6;
        g_calls.clear();
        // The 7 is a marker that must reach the weapon unchanged: with from_change 1 the log reads
        // "finish(1,7)".
        f_001961d0(t.addr(), from_change, 7, 0, sp());
        EXPECT_EQ(g_calls, std::vector<std::string>{"finish(" + std::to_string(from_change) + ",7)"});
        // Only the call with 0 leaves state 6 for state 0; with 1 the state stays at 6.
        EXPECT_EQ(p.state, from_change ? 6 : 0);
        p.slots[0] = 0;
    }
}

TEST(PlayerWeaponActions, SlotChangeIsQueuedDuringHurtAndRefusedWhenNotAllowed) {
    enttest::TestWorld w;
    // Slot 1 is in hand, slot 2 holds a second weapon and slot 3 is empty. In the first row,
    // asking for slot 2 in state 7 answers true and leaves 2 pending.
    const struct {
        const char* what;
        s32 state, slot, pending;
        bool answer;
        s32 pendingAfter;
    } rows[] = {
        {"queued in state 7", 7, 2, PLAYER_NO_SLOT, true, 2},
        {"queued in state 13", 13, 2, PLAYER_NO_SLOT, true, 2},
        {"the current slot goes to the permission, which refuses", 7, 1, PLAYER_NO_SLOT, false,
         PLAYER_NO_SLOT},
        {"the pending slot is not queued again", 7, 2, 2, false, 2},
        {"an empty slot", 0, 3, PLAYER_NO_SLOT, false, PLAYER_NO_SLOT},
        {"not allowed in state 3", 3, 2, PLAYER_NO_SLOT, false, PLAYER_NO_SLOT},
    };
    for (const auto& row : rows) {
        TestPlayer t(w);
        t.test_slots(w);
        FakeWeapon a, b;
        Player& p = t.p();
        p.health = 50.0f;
        p.slots[1] = a.addr();
        p.slots[2] = b.addr();
        p.currentSlot = 1;
        p.pendingSlot = row.pending;
        p.state = row.state;
        EXPECT_EQ(bool(lo32(f_001962a0(t.addr(), u32(row.slot), 0, 0, sp())) & 0xFF), row.answer) << row.what;
        // Checked on refusals too: they must leave the pending slot as it was, whether none or 2.
        EXPECT_EQ(p.pendingSlot, row.pendingAfter) << row.what;
        p.slots[1] = p.slots[2] = 0;
    }
}

// A change that is allowed selects the slot.
TEST(PlayerWeaponActions, AllowedSlotChangeSelectsTheSlot) {
    const auto r = cvtest::run_in_child([] {
        static enttest::TestWorld w;
        static TestPlayer t(w);
        t.test_slots(w);
        static FakeWeapon a;
        t.p().health = 50.0f;
        t.p().slots[2] = a.addr();
        f_001962a0(t.addr(), 2, 0, 0, sp());
        std::fprintf(stderr, "slot=%d\n", t.p().currentSlot);
        // Leaves without running static destructors, so the player is never torn down with the
        // weapon still in its slot. The line above is already out, as stderr is unbuffered.
        std::_Exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    // The line break is part of the match, so a slot such as 20 would not pass for 2.
    EXPECT_NE(r.err.find("slot=2\n"), std::string::npos) << r.err;
}

TEST(PlayerWeaponActions, QueuedSlotChangeRunsOnlyForAnotherSlot) {
    enttest::TestWorld w;
    TestPlayer t(w);
    Player& p = t.p();
    p.currentSlot = 1;
    // The two cases with nothing to change to: no slot pending, and the pending slot already in
    // hand. Both must answer 0 and keep the pending value.
    for (const s32 pending : {PLAYER_NO_SLOT, 1}) {
        p.pendingSlot = pending;
        EXPECT_EQ(lo32(f_001963fc(t.addr(), 0, 0, 0, sp())) & 0xFF, 0u);
        EXPECT_EQ(p.pendingSlot, pending);
    }
}

TEST(PlayerWeaponActions, SpecialActionsNeedTheirConditions) {
    enttest::TestWorld w;
    // Every row is a refusal, so the state after equals the state before. The first three each
    // break one condition of the ability action: no ability, a lock, or state 3.
    const struct {
        const char* what;
        fn_t action;
        u8 ability;
        u32 locks;
        s32 state, after;
    } rows[] = {
        {"ability action without the ability", f_00196420, 0, 0, 0, 0},
        {"ability action locked", f_00196420, 1, 0x02, 0, 0},
        {"ability action while busy", f_00196420, 1, 0, 3, 3},
        {"special action locked", f_00196530, 1, 0x02, 6, 6},
        {"special action while busy", f_00196530, 0, 0, 4, 4},
    };
    for (const auto& row : rows) {
        TestPlayer t(w);
        t.test_slots(w);
        t.p().abilityFlag = row.ability;
        t.p().controlLocks = row.locks;
        t.p().state = row.state;
        row.action(t.addr(), 0, 0, 0, sp());
        EXPECT_EQ(t.p().state, row.after) << row.what;
        // A refused action must not leave this flag bit set either, which the state alone would
        // not show.
        EXPECT_EQ(t.p().playerFlags & 0x100, 0u) << row.what;
    }
}

}  // namespace
