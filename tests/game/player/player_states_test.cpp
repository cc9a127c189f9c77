// The state switch: what every change records, the leave and enter actions of the states whose
// actions stay inside the player, the state requests and the pick-up of items the player
// carries itself.
#include <cmath>
#include <cstdio>
#include <string>

#include "player_fixture.h"

using namespace pltest;

namespace {

void set_state(const TestPlayer& t, s32 state) { f_001925f4(t.addr(), u32(state), 0, 0, sp()); }

TEST(PlayerStates, EveryChangeRecordsThePreviousStateAndRestartsTheClock) {
    enttest::TestWorld w;
    // Changing to the same state (6 to 6, 12 to 12) counts as a full change: the previous state is
    // recorded and the clock restarts. The last column is 1 only in the rows that leave state 5,
    // whatever state follows.
    const struct {
        s32 from, to;
        u8 cameFrom5;
    } rows[] = {{0, 1, 0}, {6, 6, 0}, {5, 0, 1}, {5, 12, 1}, {1, 40, 0}, {40, 0, 0}, {31, 0, 0}, {12, 12, 0}};
    for (const auto& row : rows) {
        TestPlayer t(w);
        t.p().state = row.from;
        // A nonzero time makes the restart visible; a new player's clock could already stand at 0.
        t.p().timeInState = 777;
        set_state(t, row.to);
        EXPECT_EQ(t.p().state, row.to) << row.from << "->" << row.to;
        EXPECT_EQ(t.p().previousState, row.from) << row.from << "->" << row.to;
        EXPECT_EQ(t.p().timeInState, 0) << row.from << "->" << row.to;
        EXPECT_EQ(t.p().cameFromState5, row.cameFrom5) << row.from << "->" << row.to;
    }
}

TEST(PlayerStates, LeaveAndEnterActions) {
    enttest::TestWorld w;
    struct Row {
        const char* what;
        s32 from, to;
        void (*before)(Player&);
        bool (*after)(const Player&);
    };
    // Several rows work as pairs. Leaving 4 puts the aim phase back to -1 while leaving 40 keeps
    // the same starting value of 1. Leaving 7 clears both idle fields, while leaving 15 clears the
    // timer and keeps the fidget.
    const Row rows[] = {
        {"leaving the raise resets it", 4, 0, [](Player& p) { p.aimPhase = 1; },
         [](const Player& p) { return p.aimPhase == -1; }},
        {"leaving 40 runs no leave action", 40, 0, [](Player& p) { p.aimPhase = 1; },
         [](const Player& p) { return p.aimPhase == 1; }},
        {"hurt restarts regeneration and the clip", 0, 7,
         [](Player& p) {
             // Entering state 7 has to zero the running timer and copy the aim mode into its saved
             // field. Both start at nonzero values, so a skipped step shows.
             p.regenerationTimer = 900;
             p.aimMode = 1;
         },
         [](const Player& p) {
             return p.regenerationTimer == 0 && p.savedAimMode == 1 && (p.entity.flags & EF_RESTART_CLIP);
         }},
        {"leaving hurt clears the idle timer", 7, 0,
         [](Player& p) {
             p.idleTimer = 50;
             p.idleFidget = 1;
         },
         [](const Player& p) { return p.idleTimer == 0 && p.idleFidget == 0; }},
        {"path display end clears the idle timer only", 15, 0,
         [](Player& p) {
             p.idleTimer = 50;
             p.idleFidget = 1;
         },
         [](const Player& p) { return p.idleTimer == 0 && p.idleFidget == 1; }},
        {"knock-back throws the body and lowers the mover", 0, 8,
         [](Player& p) {
             // Starting from mode 0, the knock-back must arrive at mode 3. The row after the next
             // check starts from mode 2 instead, and there the mode must not move.
             p.moverMode = 0;
             p.look = {1, 1, 1, 1};
         },
         [](const Player& p) {
             return p.entity.collisionGroup == PLAYER_GROUP_THROWN && p.moverMode == 3 &&
                    (p.playerFlags & 0x4) && p.look.x == 0.0f;
         }},
        {"knock-back keeps mover mode 2", 0, 8, nullptr, [](const Player& p) { return p.moverMode == 2; }},
        {"knock-back ends in the player group", 8, 0, [](Player& p) { p.viewPitch = 0.7f; },
         [](const Player& p) { return p.entity.collisionGroup == PLAYER_GROUP && p.viewPitch == 0.0f; }},
    };
    for (const Row& row : rows) {
        TestPlayer t(w);
        t.p().state = row.from;
        t.p().health = 50;
        // A row without a preparation step runs on the fixture's own values. The row that keeps
        // mover mode 2 depends on the fixture starting the player in that mode.
        if (row.before) row.before(t.p());
        set_state(t, row.to);
        EXPECT_TRUE(row.after(t.p())) << row.what;
    }
}

TEST(PlayerStates, DirectedActionTakesTheNodeDirection) {
    enttest::TestWorld w;
    TestPlayer t(w);
    const GuestTransform turned = enttest::rotated(0, 1, 0, 0.5f, 0, 0, 0);
    // The bytes are copied over the node's transform as they are, so both types need the same
    // layout and size.
    std::memcpy(&t.p().entity.graphicsTransform, &turned, sizeof turned);
    set_state(t, 2);
    // Multiplying the basis by (0, 0, 1) picks out its third column, the node's z axis in world
    // space. An unturned node would give (0, 0, 1) itself, which could not tell a computed
    // direction from a constant one.
    const btVector3 expected = enttest::bt(turned).getBasis() * btVector3(0, 0, 1);
    EXPECT_NEAR(t.p().entryDirection.x, expected.x(), 1e-6);
    EXPECT_NEAR(t.p().entryDirection.y, expected.y(), 1e-6);
    EXPECT_NEAR(t.p().entryDirection.z, expected.z(), 1e-6);
}

TEST(PlayerStates, RequestsChooseTheirStates) {
    enttest::TestWorld w;
    // The path end request appears twice because its result depends on the state it finds: 16 goes
    // on to 17, while 15 returns to 0. The other requests are tried from one state each.
    const struct {
        const char* what;
        fn_t request;
        s32 from, to;
    } rows[] = {
        {"two-step scene", f_00193264, 0, 22},      {"holstered scene", f_0019326c, 0, 21},
        {"back to free control", f_0019329c, 8, 0}, {"path end while holding", f_00193158, 16, 17},
        {"path end otherwise", f_00193158, 15, 0},
    };
    for (const auto& row : rows) {
        TestPlayer t(w);
        t.p().state = row.from;
        row.request(t.addr(), 0, 0, 0, sp());
        EXPECT_EQ(t.p().state, row.to) << row.what;
    }
}

TEST(PlayerStates, NamedClipOnlyFromFreeControlWithAName) {
    enttest::TestWorld w;
    // The strings live outside the row loop because the rows keep only their addresses.
    cu::LocalText empty(u"", sp()), name(u"wave", sp());
    const struct {
        const char* what;
        s32 state;
        u32 text;
        s32 after;
    } rows[] = {
        {"empty name", 0, empty.addr(), 0}, {"busy", 3, name.addr(), 3}, {"free", 0, name.addr(), 12}};
    // Both conditions are needed: the empty name fails although the state is 0, and the valid name
    // fails in state 3. Only the last row reaches 12, so only there is the stored name compared.
    for (const auto& row : rows) {
        TestPlayer t(w);
        t.p().state = row.state;
        f_001949f4(t.addr(), row.text, 0, 0, sp());
        EXPECT_EQ(t.p().state, row.after) << row.what;
        if (row.after == 12) EXPECT_TRUE(cu::wstr_equal(gaddr(&t.p().sequenceName), row.text, sp()));
    }
    // The player's own sequence name given back to it stays as it is.
    TestPlayer t(w);
    cu::wstr_assign(t.p().sequenceName, name.addr(), sp());
    // Source and destination are the same string here. An assignment that cleared or freed the
    // destination before reading the source would lose "wave", which the comparison below would
    // catch.
    f_001949f4(t.addr(), t.addr() + offsetof(Player, sequenceName), 0, 0, sp());
    EXPECT_EQ(t.p().state, 12);
    EXPECT_TRUE(cu::wstr_equal(gaddr(&t.p().sequenceName), name.addr(), sp()));
}

// A weapon whose capacity and ammunition setter record their calls.
std::vector<std::string> g_weapon_calls;
// The capacity stub answers 77, a value used nowhere else, so finding 77 in the second record
// proves that the capacity was handed on to the ammunition setter.
uint64_t fill_first(u32, u32 a, u32, u32, u32) {
    g_weapon_calls.push_back("fill1(" + std::to_string(a) + ")");
    return ret(77);
}
uint64_t fill_second(u32, u32 a, u32, u32, u32) {
    g_weapon_calls.push_back("fill2(" + std::to_string(a) + ")");
    return ret(0);
}
// The table address must be the first word, since that is where a call through the object looks it
// up. Together with the body it makes 640 bytes, and the completed flag lies inside them. Only two
// table entries are filled; the rest stay zero, so a pick-up that called another entry would jump
// to address zero.
struct TestWeapon {
    u32 vtable;
    u8 body[636] = {};
    u32 table[WeaponSlot::Count] = {};
    TestWeapon() {
        table[WeaponSlot::GetAmmoCapacity] = ktest::stub_of("weapon_fill_first", fill_first);
        table[WeaponSlot::SetAmmo] = ktest::stub_of("weapon_fill_second", fill_second);
        // The object points into itself, so it has to stay where it was constructed: a copy would
        // still refer to the first object's table.
        vtable = gaddr(table);
    }
    u32 addr() { return gaddr(this); }
    u8& completed() { return ref<u8>(addr() + WEAPON_COMPLETED); }
};

// The pick-up function receives this struct by address and reads it as raw words, so the order and
// width of the fields are part of the test.
struct Item {
    u32 table;
    s32 kind, amount, value;
};

TEST(PlayerStates, PickUpFillsAWeaponOnceAndSetsTheTwoFlags) {
    enttest::TestWorld w;
    TestPlayer t(w);
    TestWeapon tool;
    t.p().slots[PLAYER_TOOL_SLOT] = tool.addr();
    Item item{0, 4, 1, 0};
    g_weapon_calls.clear();
    EXPECT_EQ(lo32(f_00193524(t.addr(), gaddr(&item), 0, 0, sp())) & 0xFF, 1u);
    EXPECT_EQ(tool.completed(), 1);
    // The exact list also fixes the order: the capacity is asked for first and its answer, 77, is
    // then set as the ammunition, with one call each.
    EXPECT_EQ(g_weapon_calls, (std::vector<std::string>{"fill1(1)", "fill2(77)"}));
    EXPECT_EQ(t.p().currentSlot, PLAYER_NO_SLOT);  // the tool slot is never selected
    // Picked up again: the weapon is complete and is not filled again.
    g_weapon_calls.clear();
    f_00193524(t.addr(), gaddr(&item), 0, 0, sp());
    EXPECT_TRUE(g_weapon_calls.empty());

    // The two kinds are picked up one after the other with a check in between, so a pick-up that
    // set both flags at once would fail at the ability flag.
    Item mover{0, 5, 1, 0}, ability{0, 6, 1, 0};
    EXPECT_EQ(lo32(f_00193524(t.addr(), gaddr(&mover), 0, 0, sp())) & 0xFF, 1u);
    EXPECT_EQ(t.p().moverFlag, 1);
    EXPECT_EQ(t.p().abilityFlag, 0);
    f_00193524(t.addr(), gaddr(&ability), 0, 0, sp());
    EXPECT_EQ(t.p().abilityFlag, 1);
    EXPECT_EQ(t.p().state, 0);  // no presentation was asked for
    // The weapon is destroyed before the player, so its address must leave the slot first.
    t.p().slots[PLAYER_TOOL_SLOT] = 0;
}

TEST(PlayerStates, ItemOutsideTheDefinitionsNeedsAnInventory) {
    enttest::TestWorld w;
    TestPlayer t(w);
    Item money{0, 20, 5, 0};
    // Kind 20 is none of the weapon or flag kinds above, and this player has no inventory to take
    // it. The low byte of the answer is therefore 0, the refusal, even with the third argument set
    // to 1.
    EXPECT_EQ(lo32(f_00193524(t.addr(), gaddr(&money), 1, 0, sp())) & 0xFF, 0u);
}

// An exit handler takes no arguments, so the player it reports on is passed through this pointer,
// which must be set before the process exits.
const Player* g_player = nullptr;
void report_player() {
    const Player& p = *g_player;
    // The expected rows are compared with this line character for character, so the format and the
    // rows have to change together. The mask is printed in decimal: 48183 is 0xBC37. %g prints
    // whole numbers without a fraction, as in health=200.
    std::printf("state=%d previous=%d level=%d mover=%d group=%d mask=%d health=%g look=%g\n", p.state,
                p.previousState, p.modelLevel, p.moverMode, p.entity.collisionGroup, p.entity.collisionMask,
                double(p.health), double(p.look.x));
    std::fflush(stdout);
}

// Changes that reach the in-game controller or the model set-up: the player as the change left it,
// or as it was when the change stopped at the first function this build does not have.
TEST(PlayerStates, ChangesUpToTheControllerAndTheModelSetUp) {
    // Each row starts with health 40, mover mode 0 and look 1, so any other number in the output
    // is the work of the change. The two killed rows differ only in their cause: 0 moves the body
    // to group 512 with a new mask, 5 leaves both at 0.
    const struct {
        const char* what;
        s32 from, to, cause;
        const char* stop;  // null: the change returns
        const char* out;
    } rows[] = {
        {"model upgrade (health: the tuning's maximum at the new level)", 0, 24, 0, nullptr,
         "state=24 previous=0 level=1 mover=0 group=0 mask=0 health=200 look=1\n"},
        {"trigger", 0, 3, 0, nullptr, "state=3 previous=0 level=0 mover=0 group=0 mask=0 health=40 look=1\n"},
        {"move to a point", 0, 11, 0, nullptr,
         "state=11 previous=0 level=0 mover=0 group=0 mask=0 health=40 look=1\n"},
        {"held by a creature", 0, 9, 0, nullptr,
         "state=9 previous=0 level=0 mover=3 group=0 mask=0 health=40 look=0\n"},
        {"killed, cause 0", 0, 25, 0, nullptr,
         "state=25 previous=0 level=0 mover=3 group=512 mask=48183 health=0 look=0\n"},
        {"killed, cause 5", 0, 25, 5, nullptr,
         "state=25 previous=0 level=0 mover=3 group=0 mask=0 health=0 look=0\n"},
        {"leaving the scripted sequence", 29, 0, 0, nullptr,
         "state=0 previous=29 level=0 mover=0 group=0 mask=0 health=40 look=1\n"},
    };
    for (const auto& row : rows) {
        const auto r = cvtest::run_in_child([&] {
            // The world and the player are never deleted, so the player still exists when the exit
            // handler reads it.
            auto& w = *new enttest::TestWorld;
            auto& t = *new TestPlayer(w);
            t.test_slots(w);
            Player& p = t.p();
            p.state = row.from;
            p.health = 40;
            p.moverMode = 0;
            p.deathCause = row.cause;
            p.look = {1, 1, 1, 1};
            g_player = &p;
            // The handler is registered before the change, so that an exit from inside the change
            // still prints the player as it stood at that moment.
            std::atexit(report_player);
            f_001925f4(t.addr(), u32(row.to), 0, 0, sp());
            std::exit(0);  // a change that returns reports as well
        });
        if (row.stop) {
            EXPECT_EQ(r.status, 3) << row.what;
            EXPECT_NE(r.err.find(row.stop), std::string::npos) << row.what << ": " << r.err;
        } else {
            EXPECT_EQ(r.status, 0) << row.what << ": " << r.err;
        }
        EXPECT_EQ(r.out, row.out) << row.what;
    }
}

// The model upgrade rebuilds the inventory from the profile's pending entries; it grants the
// player nothing else (no mover, no ability, no weapon).
TEST(PlayerStates, ModelUpgradeGrantsNothingBeyondThePendingEntries) {
    const auto r = cvtest::run_in_child([] {
        auto& w = *new enttest::TestWorld;
        auto& t = *new TestPlayer(w);
        t.test_slots(w);
        Player& p = t.p();
        p.moverMode = 0;
        f_001925f4(t.addr(), 24, 0, 0, sp());
        // The line is printed directly after the change rather than by an exit handler, so an
        // upgrade that ended the process early would leave the output empty and fail the
        // comparison.
        std::printf("state=%d mover=%d ability=%d\n", p.state, p.moverFlag, p.abilityFlag);
        std::exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "state=24 mover=0 ability=0\n") << r.err;
}

// The walk to an entity or an object: the target is kept and the walk begins with the
// controller.
TEST(PlayerStates, ApproachRequestsKeepOneTarget) {
    const auto r = cvtest::run_in_child([] {
        auto& w = *new enttest::TestWorld;
        auto& t = *new TestPlayer(w);
        g_player = &t.p();
        // A leftover object target is planted first. The expected object=0 shows that a request
        // for an entity drops it, so the two targets are never set together afterwards.
        t.p().approachObject = 0x5678;
        // The lambda captures nothing because the exit handler must be a plain function pointer.
        // The entity is reported as set or none, since its address is not a fixed value to
        // compare.
        std::atexit([] {
            std::printf("state=%d entity=%s object=%u\n", g_player->state,
                        g_player->approachEntity ? "set" : "none", g_player->approachObject);
            std::fflush(stdout);
        });
        f_00193274(t.addr(), w.entity(30), 0, 0, sp());
        std::exit(0);  // the report runs at exit
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "state=19 entity=set object=0\n");
}

}  // namespace
