// The two animation players' share of the skeleton: which part lists each step and clip request
// leaves enabled, and the clip-time follow-up's catch-up for positive differences only.
#include <vector>

#include "../scene/scene_test_util.h"
#include "game/scene/scene_types.h"
#include "player_application.h"
#include "player_fixture.h"
#include "test_support.h"

using namespace pltest;

namespace {

// The animation player's time (float) and clip start (int) words.
constexpr u32 kPlayerTime = 28, kPlayerClipStart = 32, kPlayerBytes = 196;

// One node in each part list.
struct Parts {
    u32 branch = scenetest::new_node(), other = scenetest::new_node();
    u32 branch_list[1] = {branch}, other_list[1] = {other};
    explicit Parts(Player& p) {
        p.branchParts = {gaddr(branch_list), gaddr(branch_list) + 4, gaddr(branch_list) + 4, 0};
        p.otherParts = {gaddr(other_list), gaddr(other_list) + 4, gaddr(other_list) + 4, 0};
    }
    void detach(Player& p) { p.branchParts = p.otherParts = ObjectVector{}; }
    ~Parts() {
        scenetest::drop(branch);
        scenetest::drop(other);
    }
    u8 branch_on() const { return ref<Object3D>(branch).animation_enabled; }
    u8 other_on() const { return ref<Object3D>(other).animation_enabled; }
};

// The player's own animation player.
struct OwnPlayer {
    std::vector<u8> block = std::vector<u8>(kPlayerBytes, 0);
    OwnPlayer() { f_0005236c(addr(), 0, 0, 0, sp()); }
    u32 addr() { return gaddr(block.data()); }
};

TEST(PlayerSplitBody, AnimationStepLeavesTheListsOfThePlayerThatRanLast) {
    Application app;
    enttest::TestWorld w;
    for (const bool own : {false, true}) {
        TestPlayer t(w);
        t.test_slots(w);
        Player& p = t.p();
        Parts parts(p);
        OwnPlayer player;
        if (own) p.animationPlayer.ptr.obj = player.addr();
        f_0018a830(t.addr(), 16, 0, 0, sp());
        EXPECT_EQ(parts.branch_on(), own ? 0 : 1) << own;
        EXPECT_EQ(parts.other_on(), own ? 1 : 0) << own;
        p.animationPlayer.ptr.obj = 0;
        parts.detach(p);
    }
}

// The clip choice of the request: it makes the clip it answers the current one (none without
// g_choice).
const char16_t* g_choice = nullptr;
uint64_t choose_clip(u32 self, u32, u32, u32, u32) {
    ref<Player>(self).currentClip = g_choice ? gaddr(g_choice) : 0;
    return ret(ref<Player>(self).currentClip);
}

TEST(PlayerSplitBody, ClipRequestStartsTheOwnPlayerOnlyWithACurrentClip) {
    Application app;
    enttest::TestWorld w;
    static const char16_t kClip[] = u"idle";
    for (const bool clip : {false, true}) {
        TestPlayer t(w);
        t.test_slots(w);
        Player& p = t.p();
        ptr<u32>(p.entity.vtable)[EntitySlot::ClipForEvent] =
            ktest::stub_of("split_choose_clip", choose_clip);
        g_choice = clip ? kClip : nullptr;
        Parts parts(p);
        OwnPlayer player;
        p.animationPlayer.ptr.obj = player.addr();
        p.entity.flags |= 0x2000000;
        p.weaponHidden = 1;
        f_0018ba6c(t.addr(), 0, 0, 0, sp());
        EXPECT_EQ(parts.branch_on(), clip ? 0 : 1) << clip;
        EXPECT_EQ(parts.other_on(), clip ? 1 : 0) << clip;
        // The restart flag that the model's start used up is given back for the own player's start,
        // which uses it up in turn; without a clip nothing starts and the flag stays.
        EXPECT_EQ((p.entity.flags & 0x2000000) != 0, !clip) << clip;
        // No model clip holds the hiding event: the weapon shows.
        EXPECT_EQ(p.weaponHidden, 0) << clip;
        p.animationPlayer.ptr.obj = 0;
        parts.detach(p);
    }
}

s32 g_catch_up = -1;
uint64_t record_catch_up(u32, u32 ms, u32, u32, u32) {
    g_catch_up = s32(ms);
    return ret(0);
}

TEST(PlayerSplitBody, FollowUpCatchesUpOnlyWhenTheSequenceIsAhead) {
    Application app;
    enttest::TestWorld w;
    const struct {
        float time;
        s32 start;
        s32 catch_up;  // -1: not called
    } rows[] = {{250.0f, 100, 150}, {100.0f, 100, -1}, {80.0f, 100, -1}};
    for (const auto& row : rows) {
        TestPlayer t(w);
        t.test_slots(w);
        ptr<u32>(t.p().entity.vtable)[PlayerEntityOp::ClipTime] =
            ktest::stub_of("split_catch_up", record_catch_up);
        std::vector<u8> sequence(kPlayerBytes, 0);
        ref<float>(gaddr(sequence.data()) + kPlayerTime) = row.time;
        ref<s32>(gaddr(sequence.data()) + kPlayerClipStart) = row.start;
        t.p().sequencePlayer = gaddr(sequence.data());
        g_catch_up = -1;
        f_0018b908(t.addr(), 0, 0, 0, sp());
        EXPECT_EQ(g_catch_up, row.catch_up) << row.time;
        t.p().sequencePlayer = 0;
    }
}

}  // namespace
