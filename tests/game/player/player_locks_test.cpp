// Control locks: what setting each bit does, clearing without side effects; the halt and the
// scene-sequence requests.
#include "../scene/scene_test_util.h"
#include "player_fixture.h"

using namespace pltest;

namespace {

// Bits is a mask over controlLocks: a set of 1 turns those bits on and 0 turns them off, and bits
// outside the mask keep their value.
void lock(const TestPlayer& t, u32 bits, u32 set) { f_001977d8(t.addr(), bits, set, 0, sp()); }

// The requests ask for the in-game controller through the application, which installs the
// physics memory hooks when it is made: it is made before the test world's physics world.
void with_application() {
    scenetest::ensure_environment();
    f_00207ee8(0, 0, 0, 0, sp());
}

TEST(PlayerLocks, SettingBitsHasItsEffects) {
    enttest::TestWorld w;
    // The state is the one the player has before the call; the check runs on the player after it.
    // With bit 0x40, a row starting in state 2 must end in 0, while one starting in 5 must still
    // read 5.
    struct Row {
        const char* what;
        u32 bits;
        s32 state;
        bool (*after)(const Player&);
    };
    const Row rows[] = {
        {"move lock rests both move vectors", 0x01, 0,
         [](const Player& p) { return p.moveA.x == 0 && p.moveB.w == 0 && p.look.x == 1; }},
        {"move and look locks rest all twelve floats", 0x03, 0,
         [](const Player& p) { return p.moveA.x == 0 && p.moveB.w == 0 && p.look.x == 0 && p.look.w == 0; }},
        {"aim lock forgets the saved aim", 0x04, 0,
         [](const Player& p) { return p.savedAimMode == 0 && p.aimMode == 0; }},
        {"free-control bit in state 2 returns to 0", 0x40, 2, [](const Player& p) { return p.state == 0; }},
        {"free-control bit in state 5 only stores", 0x40, 5, [](const Player& p) { return p.state == 5; }},
        {"other bits only store", 0x80, 0, [](const Player& p) { return p.moveA.x == 1 && p.look.x == 1; }},
    };
    for (const Row& row : rows) {
        // A new player for each row keeps locks from adding up: the equality on controlLocks below
        // holds only if no earlier bits remain.
        TestPlayer t(w);
        t.test_slots(w);
        Player& p = t.p();
        p.state = row.state;
        // Everything starts nonzero, so a zero found afterwards comes from the lock and a
        // remaining 1 shows a vector it left alone.
        p.moveA = p.moveB = p.look = {1, 1, 1, 1};
        p.savedAimMode = 1;
        lock(t, row.bits, 1);
        EXPECT_EQ(p.controlLocks, row.bits) << row.what;
        EXPECT_TRUE(row.after(p)) << row.what;
    }
}

TEST(PlayerLocks, ClearingHasNoSideEffect) {
    enttest::TestWorld w;
    TestPlayer t(w);
    Player& p = t.p();
    // Clearing 0x43 from 0x5F leaves 0x1C. The mask holds 0x01, 0x02 and 0x40, the bits whose
    // setting rests the vectors or, in state 2, changes the state, so a clear that ran those
    // effects would show here.
    p.controlLocks = 0x5F;
    p.state = 2;
    p.moveA = p.look = {1, 1, 1, 1};
    lock(t, 0x43, 0);
    EXPECT_EQ(p.controlLocks, 0x1Cu);
    EXPECT_EQ(p.state, 2);
    EXPECT_EQ(p.moveA.x, 1.0f);
    EXPECT_EQ(p.look.x, 1.0f);
    lock(t, 0xFFFFFFFF, 0);
    EXPECT_EQ(p.controlLocks, 0u);
}

TEST(PlayerLocks, HaltEndsInStateOne) {
    with_application();
    enttest::TestWorld w;
    // Two starting states show that previousState records the state left, not a constant.
    for (const s32 from : {0, 3}) {
        TestPlayer t(w);
        t.test_slots(w);
        Player& p = t.p();
        p.state = from;
        p.moveA = p.moveB = p.look = {1, 1, 1, 1};
        f_0019852c(t.addr(), 0, 0, 0, sp());
        EXPECT_EQ(p.state, 1) << from;
        EXPECT_EQ(p.previousState, from) << from;
        EXPECT_EQ(p.moveA.x, 0.0f) << from;
        EXPECT_EQ(p.look.z, 0.0f) << from;
    }
}

TEST(PlayerLocks, SceneSequenceTakesTheNameAndThePlayer) {
    with_application();
    enttest::TestWorld w;
    TestPlayer t(w);
    t.test_slots(w);
    Player& p = t.p();
    cu::LocalText name(u"door_scene", sp());
    f_0019860c(t.addr(), name.addr(), 0, 0, sp());
    EXPECT_EQ(p.state, 29);
    EXPECT_EQ(p.sequencePlayer, 0u);
    EXPECT_TRUE(cu::wstr_equal(gaddr(&p.sequenceName), name.addr(), sp()));
    // The player's own sequence name given back stays as it is.
    f_0019860c(t.addr(), gaddr(&p.sequenceName), 0, 0, sp());
    // The second call reads its name from the field it writes, so emptying the field before
    // reading would lose the text; the separate local name is the reference.
    EXPECT_TRUE(cu::wstr_equal(gaddr(&p.sequenceName), name.addr(), sp()));
}

}  // namespace
