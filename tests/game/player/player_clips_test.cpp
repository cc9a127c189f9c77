// Clips: the clip choice by state from the weapon's clips and fixed names, the part split and the
// named clip's split of the parts between the two animation players, the sequence model's guard.
#include <vector>

#include "game/scene/scene_types.h"
#include "player_fixture.h"

using namespace pltest;

namespace {

// A weapon whose clip k is the "name" 0x1000 + k.
uint64_t clip_of(u32, u32 k, u32, u32, u32) { return ret(0x1000 + k); }
uint64_t nothing(u32, u32, u32, u32, u32) { return ret(0); }

struct ClipWeapon {
    ClipWeapon() : table(WeaponSlot::Count), block(1024, 0) {
        for (u32& s : table) s = ktest::stub_of("player_clip_test_nothing", nothing);
        table[EntitySlot::ClipForEvent] = ktest::stub_of("player_clip_test_clip", clip_of);
        ref<u32>(addr()) = gaddr(table.data());
    }
    u32 addr() { return gaddr(block.data()); }
    std::vector<u32> table;
    std::vector<u8> block;
};

constexpr u32 W(u32 k) { return 0x1000 + k; }

TEST(PlayerClips, ChoiceByState) {
    enttest::TestWorld w;
    ClipWeapon weapon;
    const struct {
        const char* what;
        s32 state;
        u8 aim;
        s32 aimPhase, slot;
        u32 stateClip, current;
    } rows[] = {
        {"standing still", 0, 0, 0, 0, W(0), W(0)},
        {"aiming", 0, 1, 0, 0, W(1), W(1)},
        {"fire", 3, 0, 0, 0, W(5), W(5)},
        {"raise phase 0", 4, 0, 0, 0, W(7), W(7)},
        {"raise phase 2", 4, 0, 2, 0, W(9), W(9)},
        {"raise phase -1 keeps clip 0", 4, 0, -1, 0, W(0), W(0)},
        {"reload", 6, 0, 0, 0, W(10), W(10)},
        {"special", 13, 0, 0, 0, W(13), W(13)},
        {"held", 9, 0, 0, 0, 0, 0},
        {"moving to a point", 11, 0, 0, 0, 0, 0},
        {"unknown state keeps clip 0", 28, 0, 0, 0, W(0), W(0)},
        {"no current slot: the slot 0 weapon", 5, 0, 0, PLAYER_NO_SLOT, W(6), W(6)},
    };
    for (const auto& row : rows) {
        TestPlayer t(w);
        Player& p = t.p();
        p.slots[0] = weapon.addr();
        p.currentSlot = row.slot;
        p.state = row.state;
        p.aimMode = row.aim;
        p.aimPhase = row.aimPhase;
        p.idleTimer = 77;
        const u32 answer = lo32(f_00189424(t.addr(), 0, 0, 0, sp()));
        EXPECT_EQ(answer, row.stateClip) << row.what;
        EXPECT_EQ(p.stateClip, row.stateClip) << row.what;
        EXPECT_EQ(p.currentClip, row.current) << row.what;
        EXPECT_EQ(p.idleTimer, 77) << row.what;  // standing still keeps the idle timer running
        p.slots[0] = 0;
    }
}

TEST(PlayerClips, FixedNamesAndTheSequenceName) {
    enttest::TestWorld w;
    ClipWeapon weapon;
    TestPlayer t(w);
    Player& p = t.p();
    p.slots[0] = weapon.addr();
    p.currentSlot = 0;
    p.state = 2;
    const u32 directed = lo32(f_00189424(t.addr(), 0, 0, 0, sp()));
    EXPECT_NE(directed, 0u);
    EXPECT_TRUE(directed < W(0) || directed > W(32)) << "a fixed name, not a weapon clip";
    EXPECT_EQ(ptr<char16_t>(directed)[0] != 0, true);
    p.state = 12;
    cu::wstr_assign(p.sequenceName, cu::LocalText(u"wave", sp()).addr(), sp());
    EXPECT_EQ(lo32(f_00189424(t.addr(), 0, 0, 0, sp())), p.sequenceName.begin);
    p.slots[0] = 0;
}

// A weapon whose table names no clips gives the states no clip, and the choice goes on.
TEST(PlayerClips, AWeaponWithoutClipNamesGivesNoClip) {
    enttest::TestWorld w;
    ClipWeapon weapon;
    weapon.table[EntitySlot::ClipForEvent] = ktest::stub_of("player_clip_test_nothing", nothing);
    TestPlayer t(w);
    Player& p = t.p();
    p.slots[0] = weapon.addr();
    p.currentSlot = 0;
    for (s32 state : {0, 3, 6}) {
        p.state = state;
        EXPECT_EQ(lo32(f_00189424(t.addr(), 0, 0, 0, sp())), 0u) << state;
        EXPECT_EQ(p.currentClip, 0u) << state;
    }
    p.slots[0] = 0;
}

// Parts are scene objects; their animation-enable byte decides which player drives them.
TEST(PlayerClips, PartSplit) {
    enttest::TestWorld w;
    TestPlayer t(w);
    Player& p = t.p();
    std::vector<u8> a(64, 7), b(64, 7);
    u32 branch[1] = {gaddr(a.data())}, other[1] = {gaddr(b.data())};
    p.branchParts = {gaddr(branch), gaddr(branch) + 4, gaddr(branch) + 4, 0};
    p.otherParts = {gaddr(other), gaddr(other) + 4, gaddr(other) + 4, 0};
    const auto enabled = [](std::vector<u8>& o) { return ref<Object3D>(gaddr(o.data())).animation_enabled; };
    const struct {
        u32 show;
        u8 branchAfter, otherAfter;
    } rows[] = {{1, 1, 0}, {0, 0, 1}, {2, 2, 0}};
    for (const auto& row : rows) {
        f_0018a05c(t.addr(), row.show, 0, 0, sp());
        EXPECT_EQ(enabled(a), row.branchAfter) << row.show;
        EXPECT_EQ(enabled(b), row.otherAfter) << row.show;
    }
    // The named clip without the player's own animation player leaves the branch parts driven.
    f_0018e4e8(t.addr(), gaddr(u"wave"), 0, 0, sp());
    EXPECT_EQ(enabled(a), 1);
    EXPECT_EQ(enabled(b), 0);
    p.branchParts = p.otherParts = ObjectVector{};
}

TEST(PlayerClips, SequenceModelOnlyOnce) {
    enttest::TestWorld w;
    TestPlayer t(w);
    t.p().modelFlag = 1;
    t.p().modelLevel = 2;
    const ModelHolder before = t.p().holderObject;
    f_0018f7b4(t.addr(), 0, 0, 0, sp());
    EXPECT_EQ(t.p().holderObject.node, before.node);
    EXPECT_EQ(t.p().holderObject.flags, before.flags);  // nothing loaded
}

}  // namespace
