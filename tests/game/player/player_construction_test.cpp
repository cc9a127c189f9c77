// The new player's members, its tables and class-wide channel, the free-holder count, the
// targetable test and the holder placement.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/behaviour/navigation_layout.h"
#include "game/camera/debug/debug_settings.h"
#include "player_fixture.h"

using namespace pltest;

namespace {

TEST(PlayerConstruction, NewPlayerStartsIdleWithoutSlotsLocksOrFlags) {
    enttest::TestWorld w;
    TestPlayer t(w);
    const Player& p = t.p();
    EXPECT_EQ(p.entity.typeId, 1u);
    EXPECT_EQ(p.entity.world, w.addr());
    EXPECT_EQ(p.entity.vtable, gaddr(vt_Player));
    EXPECT_EQ(p.entity.motionStateVtable, gaddr(vt_PlayerMotionState));
    EXPECT_EQ(p.interfaceVtable, gaddr(vt_PlayerInterface));
    EXPECT_EQ(p.state, 0);
    EXPECT_EQ(p.previousState, 0);
    EXPECT_EQ(p.timeInState, 0);
    EXPECT_EQ(p.currentSlot, PLAYER_NO_SLOT);
    EXPECT_EQ(p.pendingSlot, PLAYER_NO_SLOT);
    for (u32 s : p.slots) EXPECT_EQ(s, 0u);
    EXPECT_EQ(p.health, 0.0f);
    EXPECT_EQ(p.moverMode, 2);
    EXPECT_EQ(p.controlLocks, 0u);
    EXPECT_EQ(p.playerFlags, 0u);
    EXPECT_EQ(p.aimPhase, -1);
    EXPECT_EQ(p.knockBackVariant, -1);
    EXPECT_EQ(p.holdMode, -1);
    EXPECT_EQ(p.holdIndex, -1);
    EXPECT_EQ(p.grabKind, -1);
    EXPECT_EQ(p.grabIndex, -1);
    // Shared members start empty with a control block of their own; the holder object has its
    // group node.
    for (const SharedSlot* s : {&p.animationPlayer, &p.inventory, &p.mover, &p.holders[0], &p.holders[7]}) {
        EXPECT_EQ(s->ptr.obj, 0u);
        EXPECT_NE(s->ptr.ctrl, 0u);
    }
    EXPECT_NE(p.holderObject.node, 0u);
    EXPECT_EQ(p.firstSmoother.kind, 1);
    EXPECT_EQ(p.healthDisplay.kind, 0);
    EXPECT_EQ(p.toolDisplay.kind, 0);
}

// The constructor makes the player an actor whose model follows its body, updated again after
// the others, with a path follower of its own.
TEST(PlayerConstruction, TheConstructorMakesAnActorWithItsModelOnItsBodyAndAPathFollower) {
    enttest::TestWorld w;
    void* block = std::calloc(1, PLAYER_SIZE);
    f_0018c768(gaddr(block), w.addr(), 1, 0, sp());
    const Player& p = ref<Player>(gaddr(block));
    const u32 kinds = EF_GRAPHICS_FROM_BODY | EF_POST_UPDATE | EF_ACTOR;
    EXPECT_EQ(p.entity.flags & kinds, kinds);
    ASSERT_NE(p.entity.pathFollower, 0u);
    EXPECT_EQ(ref<PathFollower>(p.entity.pathFollower).owner, gaddr(block));
    f_0018aa34(gaddr(block), 0, 0, 0, sp());
    std::free(block);
}

// Built in memory the heap hands out uncleared, the counted members the model set-up releases
// before it replaces them start empty.
TEST(PlayerConstruction, MembersTheModelSetUpReplacesStartEmptyInUnclearedMemory) {
    enttest::TestWorld w;
    void* block = std::malloc(PLAYER_SIZE);
    std::memset(block, 0xCD, PLAYER_SIZE);
    pl::construct_members(gaddr(block), w.addr(), sp());
    const Player& p = ref<Player>(gaddr(block));
    for (u32 q : p.meterQuads) EXPECT_EQ(q, 0u);
    EXPECT_EQ(p.meterGroup, 0u);
    EXPECT_EQ(p.variantImage, 0u);
    for (u32 g : p.gaugeTextures) EXPECT_EQ(g, 0u);
    EXPECT_EQ(p.reloadMarkerNode, 0u);
    EXPECT_EQ(p.aimMarkerNode, 0u);
    f_0018aa34(gaddr(block), 0, 0, 0, sp());
    std::free(block);
}

TEST(PlayerConstruction, OneDiagnosticChannelServesEveryPlayer) {
    enttest::TestWorld w;
    u32 first = 0;
    {
        TestPlayer a(w);
        first = pl::log_channel();
        ASSERT_NE(first, 0u);
        TestPlayer b(w);
        EXPECT_EQ(pl::log_channel(), first);
    }
    // Both players are gone; the channel is still the one made first.
    EXPECT_EQ(pl::log_channel(), first);
    TestPlayer c(w);
    EXPECT_EQ(pl::log_channel(), first);
}

const Player* g_player = nullptr;
void report_player() {
    std::printf("state=%d slot=%d mover=%d follower=%u\n", g_player->state, g_player->currentSlot,
                g_player->moverMode, g_player->entity.pathFollower);
    std::fflush(stdout);
}

TEST(PlayerConstruction, ConstructorMakesItsPathFollowerAfterTheMembers) {
    const auto r = cvtest::run_in_child([] {
        auto& w = *new enttest::TestWorld;
        void* block = std::calloc(1, PLAYER_SIZE);
        g_player = ptr<Player>(gaddr(block));
        f_0018c768(gaddr(block), w.addr(), 1, 0, sp());
        report_player();
        const u32 follower = g_player->entity.pathFollower;
        std::printf("owner=%d\n", follower && ref<PathFollower>(follower).owner == gaddr(block));
        std::fflush(stdout);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    // The members come first; the path follower is then made for the player.
    EXPECT_NE(r.out.find("state=0 slot=5 mover=2 follower="), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("owner=1\n"), std::string::npos) << r.out;
}

struct HolderCase {
    const char* what;
    float health;
    s32 state, protection, holdMode;
    int holders;
    u32 free;
};

TEST(PlayerConstruction, FreeHolderCountFollowsSlotsStateAndProtection) {
    enttest::TestWorld w;
    const HolderCase rows[] = {
        {"all free", 50, 0, 0, -1, 0, 8},
        {"three taken", 50, 0, 0, 1, 3, 5},
        {"all taken", 50, 10, 0, 0, 8, 0},
        {"dead", 0, 0, 0, -1, 0, 0},
        {"health NaN", __builtin_nanf(""), 0, 0, -1, 0, 0},
        {"held (9)", 50, 9, 0, -1, 0, 0},
        {"moving to a point (11)", 50, 11, 0, -1, 0, 0},
        {"walking (19)", 50, 19, 0, -1, 0, 0},
        {"upgrade (24)", 50, 24, 0, -1, 0, 0},
        {"scene after (25)", 50, 25, 0, -1, 2, 6},
        {"protected", 50, 0, 1, -1, 0, 0},
        {"protection over", 50, 0, -5, -1, 1, 7},
        {"hold mode 2", 50, 10, 0, 2, 1, 0},
    };
    ktest::FakeObject creature("creature");
    for (const HolderCase& row : rows) {
        TestPlayer t(w);
        Player& p = t.p();
        p.health = row.health;
        p.state = row.state;
        p.protectionCountdown = row.protection;
        p.holdMode = row.holdMode;
        for (int i = 0; i < row.holders; i++) {
            shared_release(p.holders[i].ptr, sp());
            p.holders[i].ptr = {creature.addr(), 0};
        }
        EXPECT_EQ(lo32(f_0018e3f0(t.addr(), 0, 0, 0, sp())), row.free) << row.what;
        for (int i = 0; i < row.holders; i++) p.holders[i].ptr = {};
    }
}

// The question the world's living counts and the play state's end of level put to the player
// (slot 68) is its alive query: alive while its health is above zero. A level ending with the
// player alive is a completed level.
TEST(PlayerConstruction, ThePlayerAnswersTheWorldsAliveQuestionByItsHealth) {
    constexpr u32 kWorldsQuestion = 68, kHostileQuestion = 13;
    enttest::TestWorld w;
    TestPlayer t(w);
    const struct {
        const char* what;
        float health;
        u32 alive;
    } rows[] = {
        {"full", 100, 1},
        {"a sliver left", 0.001f, 1},
        {"none left", 0, 0},
        {"below zero", -5, 0},
        {"not a number", __builtin_nanf(""), 0},
    };
    for (const auto& row : rows) {
        t.p().health = row.health;
        EXPECT_EQ(lo32(vcall(t.addr(), kWorldsQuestion, 0, 0, 0, sp())) & 0xFF, row.alive) << row.what;
        EXPECT_EQ(lo32(vcall(t.addr(), EntitySlot::IsAlive, 0, 0, 0, sp())) & 0xFF, row.alive) << row.what;
        // The nearby test of the stations asks a living entity next whether it is hostile: the
        // player is not.
        EXPECT_EQ(lo32(vcall(t.addr(), kHostileQuestion, 0, 0, 0, sp())) & 0xFF, 0u) << row.what;
    }
}

TEST(PlayerConstruction, TargetableTestAsksStateProtectionLevelModeAndOptions) {
    enttest::TestWorld w;
    ktest::FakeObject mode("level mode");
    auto& options = ref<DebugSettings>(lo32(f_00047260(0, 0, 0, 0, sp())));
    u8& flag = reinterpret_cast<u8*>(&options)[DEBUG_PLAYER_SWITCH];
    const u8 saved = flag;
    struct {
        const char* what;
        float health;
        s32 state, protection;
        u32 mode;
        u8 option;
        u32 answer;
    } rows[] = {
        {"free, option on", 50, 0, 0, 1, 1, 1},
        {"free, option off", 50, 0, 0, 1, 0, 0},
        {"dead", 0, 0, 0, 1, 1, 0},
        {"held by holders (10)", 50, 10, 0, 1, 1, 0},
        {"walking (20)", 50, 20, 0, 1, 1, 0},
        {"after the walk (25)", 50, 25, 0, 1, 1, 1},
        {"protected", 50, 0, 100, 1, 1, 0},
        {"level mode 2", 50, 0, 0, 2, 1, 0},
        {"level mode 3", 50, 0, 0, 3, 1, 1},
    };
    w.game().levelMode.ptr.obj = mode.addr();
    for (const auto& row : rows) {
        TestPlayer t(w);
        t.p().health = row.health;
        t.p().state = row.state;
        t.p().protectionCountdown = row.protection;
        mode.answers[LEVEL_MODE_QUERY] = row.mode;
        flag = row.option;
        EXPECT_EQ(lo32(f_0018e6c4(t.addr(), 0, 0, 0, sp())) & 0xFF, row.answer) << row.what;
    }
    w.game().levelMode.ptr.obj = 0;
    flag = saved;
}

TEST(PlayerConstruction, HoldModeTwoRenewsAnEmptyFirstHolderAndLeavesTheOthers) {
    enttest::TestWorld w;
    TestPlayer t(w);
    Player& p = t.p();
    p.holdMode = 2;
    f_00189d80(t.addr(), 0, 0, 0, sp());
    EXPECT_EQ(p.holders[0].ptr.obj, 0u);
    EXPECT_NE(p.holders[0].ptr.ctrl, 0u);
    // A removed creature in slot 0 is not moved, and nothing else is asked of it.
    const u32 removed = w.entity(30, EF_REMOVED);
    ref<Entity>(removed).graphicsTransform.m[12] = 7.0f;
    shared_release(p.holders[0].ptr, sp());
    p.holders[0].ptr = {removed, 0};
    f_00189d80(t.addr(), 0, 0, 0, sp());
    EXPECT_EQ(ref<Entity>(removed).graphicsTransform.m[12], 7.0f);
    EXPECT_EQ(p.holders[0].ptr.obj, removed);
    p.holders[0].ptr = {};
}

}  // namespace
