// The set piece that takes the player along: the clips it plays on itself (build, request, its
// point event), its placement's start event moving the player onto its body (the player's own
// sequence is beyond this build: a child stops there), its finish, and the anchor transform the
// player asks for.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../camera/camera_test_util.h"
#include "../player/player_fixture.h"
#include "../shell/child_stop.h"
#include "entity_fixture.h"
#include "game/entities/entity_support.h"
#include "game/entities/scripted/scripted_layout.h"

using namespace enttest;

namespace {

std::vector<std::u16string> g_clips;
uint64_t record_clip(u32, u32 clip, u32, u32, u32) {
    g_clips.emplace_back(ptr<char16_t>(clip));
    return ret(7);
}

// A set piece on the fixture world whose clips are recorded and whose position is its body's.
u32 set_piece(TestWorld& w) {
    const u32 e = gaddr(std::calloc(1, sizeof(PlayerSequenceEntity)));
    f_00110740(e, w.addr(), 104, 0, sp());
    w.test_slots(e);
    ptr<u32>(ref<Entity>(e).vtable)[EntitySlot::PlayClip] = ktest::stub_of("sequence_test_clip", record_clip);
    g_clips.clear();
    return e;
}
s32 mode(u32 e) { return ref<PlayerSequenceEntity>(e).mode; }

struct Text {
    WString s{};
    explicit Text(const char16_t* t) { cu::wstr_literal(s, t, sp()); }
    ~Text() { cu::wstr_free(s, sp()); }
    u32 addr() { return gaddr(&s); }
};

TEST(PlayerSequence, ClassFlagsAndTheClipsItPlaysOnItself) {
    TestWorld w;
    const u32 e = set_piece(w);
    EXPECT_NE(ref<Entity>(e).flags & EF_BODY_NOT_ADDED, 0u);
    EXPECT_EQ(lo32(vcall(e, EntitySlot::IsA, PLAYER_SEQUENCE_CLASS_ID, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(vcall(e, EntitySlot::IsA, ENTITY_CLASS_ID, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(vcall(e, EntitySlot::IsA, CUTSCENE_CLASS_ID, 0, 0, sp())), 0u);

    ref<PlayerSequenceEntity>(e).mode = 5;
    vcall(e, EntitySlot::Build, 0, 0, 0, sp());
    EXPECT_EQ(mode(e), 0);
    vcall(e, 46, 0, 0, 0, sp());
    // The point event answers what the clip's play answers; another name plays nothing.
    const u32 point = e + offsetof(Entity, pointEventVtable);
    Text shake(u"shake"), other(u"shake2");
    EXPECT_EQ(lo32(vcall(point, 0, shake.addr(), 0, 0, sp())), 7u);
    EXPECT_EQ(lo32(vcall(point, 0, other.addr(), 0, 0, sp())), 0u);
    EXPECT_EQ(g_clips, (std::vector<std::u16string>{u"idle", u"action", u"shake"}));
    // The interval events are answered by nothing.
    const u32 interval = e + offsetof(Entity, intervalEventVtable);
    for (u32 slot = 0; slot < 3; slot++) vcall(interval, slot, shake.addr(), 0, 0, sp());
    EXPECT_EQ(g_clips.size(), 3u);
}

TEST(PlayerSequence, OtherTextEventsChangeNothing) {
    TestWorld w;
    const u32 e = set_piece(w);
    Text text(u"sequence_starts");
    EXPECT_EQ(lo32(vcall(e, EntitySlot::PlacementEventB, text.addr(), 0, 0, sp())), 0u);
    EXPECT_EQ(mode(e), 0);
}

// The start event puts the player on the set piece's body transform, then starts the player's
// sequence: the player enters its scene-sequence state.
TEST(PlayerSequence, StartEventMovesThePlayerOntoTheBody) {
    static u32 g_player;
    const auto r = childstop::run(
        [] {
            TestWorld& w = *new TestWorld;
            const u32 e = set_piece(w);
            f_0017f5f8(e, 0, 0, 0, sp());
            const GuestTransform t = rotated(0, 1, 0, 0.5f, 3, 4, 5);
            body_set_transform(ref<Entity>(e).body.ptr.obj, gaddr(&t));
            auto* player = new pltest::TestPlayer(w);
            player->test_slots(w);
            f_0017f5f8(player->addr(), 0, 0, 0, sp());
            g_player = player->addr();
            w.game().target.ptr.obj = g_player;
            Text start(u"sequence_start");
            vcall(e, EntitySlot::PlacementEventB, start.addr(), 0, 0, sp());
        },
        [] {
            GuestTransform t{};
            body_transform(ref<Entity>(g_player).body.ptr.obj, gaddr(&t));
            const btTransform want = btTransform(btQuaternion(btVector3(0, 1, 0), 0.5f), btVector3(3, 4, 5));
            std::printf("difference<1e-4=%d state=%d\n", difference(bt(t), want) < 1e-4f ? 1 : 0,
                        ref<Player>(g_player).state);
        });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "difference<1e-4=1 state=29\n");
}

// Without a player the start event only records the mode.
TEST(PlayerSequence, StartWithoutAPlayerOnlyRecordsTheMode) {
    TestWorld w;
    const u32 e = set_piece(w);
    Text start(u"sequence_start");
    vcall(e, EntitySlot::PlacementEventB, start.addr(), 0, 0, sp());
    EXPECT_EQ(mode(e), 1);
}

// Finished tells the links, marks the set piece gone and removes it: the world queues it, and its
// next sweep takes it off the entity list.
TEST(PlayerSequence, FinishedLeavesTheWorld) {
    const auto r = childstop::run([] {
        TestWorld& w = *new TestWorld;
        const u32 e = set_piece(w);
        w.list(e);
        f_001108e4(e, 2, 0, 0, sp());
        std::printf("mode=%d removed=%d queued=%d listed=%d\n", mode(e),
                    ref<Entity>(e).flags & EF_REMOVED ? 1 : 0, w.queued(e), w.listed(e));
        w.sweep();
        std::printf("swept: queued=%d listed=%d\n", w.queued(e), w.listed(e));
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "mode=2 removed=1 queued=1 listed=1\nswept: queued=0 listed=0\n");
    // Any other mode is stored only.
    TestWorld w;
    const u32 f = set_piece(w);
    const u32 flags = ref<Entity>(f).flags;
    f_001108e4(f, 9, 0, 0, sp());
    EXPECT_EQ(mode(f), 9);
    EXPECT_EQ(ref<Entity>(f).flags, flags);
}

// The anchor node of the placement model relative to the scene root; the identity without a
// placement or without the node.
TEST(PlayerSequence, AnchorTransformIsTheNodesPlaceUnderTheSceneRoot) {
    scenetest::ensure_environment();
    TestWorld w;
    const u32 e = set_piece(w);
    GuestTransform out{};
    f_001107e0(gaddr(&out), e, 0, 0, sp());
    EXPECT_LT(difference(bt(out), bt(identity())), 1e-6f);

    const u32 root = camtest::group(u"root");
    const u32 model = camtest::group(u"model");
    const u32 anchor = camtest::node(u"anchor");
    f_0036bc00(anchor, fbits(1), fbits(2), fbits(3), sp());
    f_0036bc00(model, fbits(10), fbits(0), fbits(0), sp());
    camtest::add(model, anchor);
    camtest::add(root, model);
    w.game().sceneWorld = root;
    Placement p;
    std::memcpy(p.block + 8, &model, 4);
    ref<Entity>(e).placement.ptr.obj = p.addr();
    f_001107e0(gaddr(&out), e, 0, 0, sp());
    EXPECT_LT(difference(bt(out), bt(at(11, 2, 3))), 1e-5f);

    camtest::add(model, camtest::node(u"other"));
    scenetest::set_name(anchor, u"anchor2");
    f_001107e0(gaddr(&out), e, 0, 0, sp());
    EXPECT_LT(difference(bt(out), bt(identity())), 1e-6f);
    ref<Entity>(e).placement.ptr.obj = 0;
    w.game().sceneWorld = 0;
}

TEST(PlayerSequence, FactoryBuildsTheSetPiece) {
    TestWorld w;
    const u32 e = lo32(f_00179264(w.addr(), 104, 0, 0, sp()));
    ASSERT_NE(e, 0u);
    EXPECT_EQ(ref<Entity>(e).typeId, 104u);
    EXPECT_EQ(lo32(vcall(e, EntitySlot::IsA, PLAYER_SEQUENCE_CLASS_ID, 0, 0, sp())), 1u);
    EXPECT_EQ(mode(e), 0);
    vcall(e, EntitySlot::DeletingDestructor, 0, 0, 0, sp());
}

}  // namespace
