// The model set-up on a player whose model file is not there: what it builds and keeps whatever
// the model holds, the slot it gives back, and the gauge textures the health upgrade level
// chooses (the registry names each image it looks for and misses).
#include <algorithm>
#include <string>
#include <vector>

#include "../camera/camera_test_util.h"
#include "../scene/scene_test_util.h"
#include "game/camera/utility_support.h"
#include "game/gamedata/profile_support.h"
#include "game/player/level/level_entity_layout.h"
#include "game/scene/scene_types.h"
#include "player_application.h"
#include "player_fixture.h"
#include "test_support.h"
#include "tools/unlock_definitions_writer.h"

using namespace pltest;

namespace {

// The animation player's event and range listener words.
constexpr u32 kEventListener = 124, kRangeListener = 128;

TEST(PlayerModelSetUp, GaugeTexturesFollowTheHealthUpgradeTier) {
    const struct {
        u32 level;
        const char* tier;
    } rows[] = {{0, "4"}, {1, "5"}, {2, "6"}, {3, "8"}, {4, "10"}, {5, "4"}};
    for (const auto& row : rows) {
        const auto r = cvtest::run_in_child([&row] {
            new Application;
            auto& w = *new enttest::TestWorld;
            auto& t = *new TestPlayer(w);
            t.p().healthUpgradeLevel = row.level;
            f_0018fa10(t.addr(), 0, 0, 0, sp());
            std::exit(0);
        });
        EXPECT_EQ(r.status, 0) << r.err;
        for (const char* part : {"a", "b", "c"}) {
            const std::string name = std::string("gauge_") + row.tier + "_" + part + ".png";
            EXPECT_NE(r.err.find(name), std::string::npos) << row.level << ": " << r.err;
        }
    }
}

TEST(PlayerModelSetUp, BuildsTheMeterAndItsOwnAnimationPlayerAndKeepsTheSlotAndTheOverlay) {
    Application app;
    enttest::TestWorld w;
    TestPlayer t(w);
    t.test_slots(w);
    Player& p = t.p();
    SceneHolder holder{};
    f_000599d4(gaddr(&holder), 0, 0, 0, sp());
    p.entity.model.ptr.obj = gaddr(&holder);
    p.currentSlot = PLAYER_NO_SLOT;
    p.attachedAnimated = 0x1234;
    ktest::FakeObject held{"held"};
    t.hold(p.holders[3], held);

    f_0018fed8(t.addr(), 0, 0, 0, sp());
    EXPECT_EQ(p.currentSlot, PLAYER_NO_SLOT);
    EXPECT_EQ(p.attachedAnimated, 0u);
    EXPECT_EQ(p.holders[3].ptr.obj, 0u);
    ASSERT_NE(p.meterGroup, 0u);
    EXPECT_EQ(ref<Node>(p.meterGroup).parent, holder.node);
    EXPECT_EQ(ref<Node>(p.meterGroup).rendering_enabled, 0);
    const u32 overlay = p.overlayEffect, first_player = p.animationPlayer.ptr.obj, first_group = p.meterGroup;
    EXPECT_NE(overlay, 0u);
    ASSERT_NE(first_player, 0u);
    EXPECT_EQ(ref<u32>(first_player + kEventListener), t.addr() + offsetof(Entity, pointEventVtable));
    EXPECT_EQ(ref<u32>(first_player + kRangeListener), t.addr() + offsetof(Entity, intervalEventVtable));

    // Again: the same overlay object, a new animation player and a new meter group.
    f_0018fed8(t.addr(), 0, 0, 0, sp());
    EXPECT_EQ(p.overlayEffect, overlay);
    EXPECT_NE(p.animationPlayer.ptr.obj, 0u);
    EXPECT_NE(p.meterGroup, first_group);
    EXPECT_EQ(p.currentSlot, PLAYER_NO_SLOT);
    p.entity.model.ptr.obj = 0;
    f_0005e7dc(gaddr(&holder), 0, 0, 0, sp());
}

// The mover keeps its anchor in the model the set-up builds: a node of the model it replaced is
// not left behind.
TEST(PlayerModelSetUp, TheMoverTakesItsAnchorFromTheNewModel) {
    Application app;
    enttest::TestWorld w;
    TestPlayer t(w);
    t.test_slots(w);
    Player& p = t.p();
    SceneHolder holder{};
    f_000599d4(gaddr(&holder), 0, 0, 0, sp());
    p.entity.model.ptr.obj = gaddr(&holder);
    std::vector<u8> mover(sizeof(LinkedEntity), 0);
    LinkedEntity& linked = ref<LinkedEntity>(gaddr(mover.data()));
    constexpr u32 kStaleNode = 0x00dead00;  // a node of the model before this set-up
    linked.anchorNode = kStaleNode;
    p.mover.ptr.obj = gaddr(mover.data());

    f_0018fed8(t.addr(), 0, 0, 0, sp());
    WString name{};
    cu::wstr_literal(name, u"hand_anchor", sp());
    const u32 expected = lo32(f_0005984c(gaddr(&holder), gaddr(&name), 0, 0, sp()));
    cu::wstr_free(name, sp());
    EXPECT_NE(linked.anchorNode, kStaleNode);
    EXPECT_EQ(linked.anchorNode, expected);
    p.mover.ptr.obj = 0;
    p.entity.model.ptr.obj = 0;
    f_0005e7dc(gaddr(&holder), 0, 0, 0, sp());
}

// The top model's unlock comes with the model set-up at the top model level (3) only: at the
// level below it the unlock stays locked. The profile store reads a definitions file that holds
// the unlock (in a child: the store lives for the process), through a mount point of the test's
// own: an earlier test of the process may have mounted "data" on its folder, which a path below
// "data" would still reach first.
TEST(PlayerModelSetUp, TheTopModelIsUnlockedAtTheTopModelLevelOnly) {
    for (const s32 level : {2, 3}) {
        const auto r = cvtest::run_in_child([level] {
            Application app;
            cvtest::TempDir data;
            {
                SharedPtr backend{0, 0};
                f_003730dc(gaddr(&backend), 0, 0, 0, sp());
                WString root{}, point{};
                const std::u16string host(data.path().begin(), data.path().end());
                cu::wstr_literal(root, (host + u"/").c_str(), sp());
                cu::wstr_literal(point, u"top_model_data", sp());
                const u32 fs = lo32(f_0035df54(0, 0, 0, 0, sp()));
                if (!fs || lo32(f_0035ebdc(fs, gaddr(&backend), gaddr(&root), gaddr(&point), sp())) != 1)
                    std::exit(3);
            }
            cvtest::write_bytes(data.file("unlocks.doc"),
                                unlockdefs::document({{"unlock_model_top", 0, {}, {}}}));
            const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp()));
            ref<ProfileStore>(store).profileDocument.ptr =
                ps::own_document(ps::new_empty_document(sp()), sp());
            const u32 table = store + offsetof(ProfileStore, unlocks);
            WString path{};
            cu::wstr_literal(path, u"top_model_data/unlocks.doc", sp());
            f_00203080(table, gaddr(&path), 0, 0, sp());
            WString name{};
            cu::wstr_literal(name, u"unlock_model_top", sp());
            auto entry = [&] {
                const u32 slot =
                    lo32(f_00202e74(table + offsetof(UnlockTable, entries), gaddr(&name), 0, 0, sp()));
                return slot ? ref<SharedPtr>(slot).obj : 0u;
            };
            if (!entry()) std::exit(4);
            enttest::TestWorld w;
            TestPlayer t(w);
            t.test_slots(w);
            SceneHolder holder{};
            f_000599d4(gaddr(&holder), 0, 0, 0, sp());
            t.p().entity.model.ptr.obj = gaddr(&holder);
            t.p().modelLevel = level;
            f_0018fed8(t.addr(), 0, 0, 0, sp());
            std::printf("unlocked=%u\n", u32(ref<UnlockEntry>(entry()).unlocked));
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(r.status, 0) << level << r.err;
        EXPECT_EQ(r.out, level == 3 ? "unlocked=1\n" : "unlocked=0\n") << level << r.err;
    }
}

// The part split of a model: the skeleton's nodes at and below the split node ("spine") go to the
// first list, the others to the second, each in the skeleton's order; each list grows from room
// for four by doubling and keeps every node. Without a split node every node goes to the second
// list; without the skinned mesh ("body") nothing is split.
TEST(PlayerModelSetUp, ThePartSplitSortsEverySkeletonNodeByTheSplitNode) {
    camtest::ensure_environment();
    const struct {
        const char* what;
        const char16_t* split;  // the name of the group that holds the upper nodes
        const char16_t* mesh;
        u32 upper, lower;  // nodes below the group, nodes beside it
        u32 first, second, first_room, second_room;
    } rows[] = {
        {"a few of each", u"spine", u"body", 2, 1, 3, 2, 4, 4},
        {"four and four", u"spine", u"body", 3, 3, 4, 4, 4, 4},
        {"past four", u"spine", u"body", 4, 4, 5, 5, 8, 8},
        {"past eight and past four", u"spine", u"body", 9, 4, 10, 5, 16, 8},
        {"no split node", u"chest", u"body", 4, 3, 0, 9, 0, 16},
        {"no skinned mesh", u"spine", u"shell", 4, 3, 0, 0, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const u32 root = camtest::group(u"root"), skel = camtest::group(u"skel"),
                  upper = camtest::group(row.split);
        std::vector<u32> made{root, skel, upper}, first_want{upper}, second_want{skel};
        camtest::add(skel, upper);
        for (u32 i = 0; i < row.upper; i++) {
            made.push_back(camtest::node(u"u" + std::u16string(1, char16_t(u'0' + i))));
            camtest::add(upper, made.back());
            first_want.push_back(made.back());
        }
        for (u32 i = 0; i < row.lower; i++) {
            made.push_back(camtest::node(u"l" + std::u16string(1, char16_t(u'0' + i))));
            camtest::add(skel, made.back());
            second_want.push_back(made.back());
        }
        const u32 body = camtest::skinned(row.mesh, skel);
        made.push_back(body);
        camtest::add(root, body);
        SceneHolder holder{};
        f_000599d4(gaddr(&holder), 0, 0, 0, sp());
        camtest::add(holder.node, root);
        ObjectVector first{}, second{};
        f_0018c150(gaddr(&holder), gaddr(&first), gaddr(&second), 0, sp());
        auto words = [](const ObjectVector& v) {
            return std::vector<u32>(ptr<u32>(v.begin), ptr<u32>(v.end));
        };
        const std::vector<u32> none;
        const bool split = row.first != 0;
        if (std::u16string(row.mesh) != u"body") first_want.clear(), second_want.clear();
        if (!split && !second_want.empty()) {
            second_want = {skel, upper};
            for (u32 i = 0; i < row.upper; i++) second_want.push_back(made[3 + i]);
            for (u32 i = 0; i < row.lower; i++) second_want.push_back(made[3 + row.upper + i]);
        }
        EXPECT_EQ(words(first), split ? first_want : none);
        EXPECT_EQ(words(second), second_want);
        EXPECT_EQ(first.end - first.begin, 4 * row.first);
        EXPECT_EQ(second.end - second.begin, 4 * row.second);
        EXPECT_EQ(first.cap_end - first.begin, 4 * row.first_room);
        EXPECT_EQ(second.cap_end - second.begin, 4 * row.second_room);
        for (ObjectVector* v : {&first, &second})
            if (v->begin) cu::global_delete(v->begin, sp());
        f_0005e7dc(gaddr(&holder), 0, 0, 0, sp());
        for (const u32 o : made) scenetest::drop(o);
    }
}

}  // namespace
