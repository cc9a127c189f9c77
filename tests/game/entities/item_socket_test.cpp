// The item socket: construction without model or body, its class test, the anchor node it looks
// up once below its placed model, the occupant it lets go of when that leaves the world, and the
// player's tool it asks about (the player's services are beyond these tests: a child stops there).
#include <cstring>
#include <string>

#include "../scene/scene_test_util.h"
#include "entity_fixture.h"

using namespace enttest;

namespace {

struct Socket {
    TestWorld& w;
    u32 e;
    explicit Socket(TestWorld& world) : w(world), e(gaddr(std::calloc(1, 380))) {
        f_00130da0(e, w.addr(), 74, 0, sp());
    }
    ~Socket() {
        vcall(e, EntitySlot::Destructor, 0, 0, 0, sp());
        std::free(ptr<void>(e));
    }
    u32& occupant() { return ref<u32>(e + 372); }
    u32& anchor() { return ref<u32>(e + 376); }
};

TEST(ItemSocket, ConstructionHasNoModelNoBodyAndNoOccupant) {
    TestWorld w;
    Socket s(w);
    EXPECT_EQ(ref<Entity>(s.e).flags, ENTITY_INITIAL_FLAGS | EF_NO_MODEL | EF_NO_BODY);
    EXPECT_EQ(s.occupant(), 0u);
    EXPECT_EQ(s.anchor(), 0u);
    EXPECT_EQ(ref<Entity>(s.e).typeId, 74u);
    for (u32 id : {882018u, 882000u}) EXPECT_EQ(lo32(vcall(s.e, EntitySlot::IsA, id, 0, 0, sp())), 1u) << id;
    for (u32 id : {882017u, 882011u}) EXPECT_EQ(lo32(vcall(s.e, EntitySlot::IsA, id, 0, 0, sp())), 0u) << id;
}

TEST(ItemSocket, AnchorIsFoundOnceBelowThePlacedModel) {
    TestWorld w;
    Socket s(w);
    float m[16] = {};
    EXPECT_EQ(lo32(f_001310f8(gaddr(m), s.e, 0, 0, sp())), 0u) << "no placement, no anchor";
    const u32 model = scenetest::new_group();
    const u32 other = scenetest::new_node(), anchor = scenetest::new_node();
    scenetest::set_name(other, u"lid");
    scenetest::set_name(anchor, u"socket_anchor");
    f_0036280c(model, other, 0, 0, sp());
    Placement p;
    std::memcpy(p.block + 8, &model, 4);
    const SharedPtr none = ref<Entity>(s.e).placement.ptr;
    ref<Entity>(s.e).placement.ptr.obj = p.addr();
    EXPECT_EQ(lo32(f_001310f8(gaddr(m), s.e, 0, 0, sp())), 0u) << "a model without the anchor node";
    f_0036280c(model, anchor, 0, 0, sp());
    m[15] = 5;
    EXPECT_EQ(lo32(f_001310f8(gaddr(m), s.e, 0, 0, sp())), 1u);
    EXPECT_EQ(s.anchor(), anchor);
    EXPECT_EQ(m[12], 0.0f);
    EXPECT_EQ(m[14], 0.0f);
    ref<Entity>(s.e).placement.ptr = none;
    EXPECT_EQ(lo32(f_001310f8(gaddr(m), s.e, 0, 0, sp())), 1u) << "the node found is kept";
    for (u32 n : {other, anchor}) scenetest::drop(n);
    scenetest::drop(model);
}

TEST(ItemSocket, AnOccupantThatLeftTheWorldIsLetGo) {
    TestWorld w;
    Socket s(w);
    const u32 item = w.entity(72);
    s.occupant() = item;
    f_0013120c(s.e, 16, 0, 0, sp());
    EXPECT_EQ(s.occupant(), item) << "no player: nothing changes";
    ref<Entity>(item).flags |= EF_REMOVED;
    f_0013120c(s.e, 16, 0, 0, sp());
    EXPECT_EQ(s.occupant(), 0u);
    // Without a save slot the load has no record to read.
    s.occupant() = item;
    vcall(s.e, EntitySlot::Load, 0, 0, 0, sp());
    EXPECT_EQ(s.occupant(), item);
}

TEST(ItemSocket, TheUpdateAsksWhetherThePlayerMayAct) {
    // A player whose mover is busy (mode 2) or holds nothing leaves the socket as it is.
    for (s32 mode : {2, 0}) {
        TestWorld w;
        alignas(8) static u8 player[1512], mover[400];
        std::memset(player, 0, sizeof player);
        ref<s32>(gaddr(player) + 1464) = mode;
        ref<u32>(gaddr(player) + 1496) = gaddr(mover);
        w.game().target.ptr.obj = gaddr(player);
        Socket s(w);
        const u32 item = w.entity(72);
        s.occupant() = item;
        f_0013120c(s.e, 16, 0, 0, sp());
        EXPECT_EQ(s.occupant(), item) << mode;
        w.game().target.ptr.obj = 0;
    }
}

}  // namespace
