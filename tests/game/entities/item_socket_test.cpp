// The item socket: construction without model or body, its class test, the anchor node it looks
// up once below its placed model, the occupant it lets go of when that leaves the world, and the
// player's tool it asks about (the player's services are beyond these tests: a child stops there),
// and the occupant its save record names.
#include <cstring>
#include <string>

#include "../scene/scene_test_util.h"
#include "entity_fixture.h"
#include "game/gamedata/profile_support.h"
#include "game/player/level/level_entity_layout.h"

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

// The load takes the occupant its record names from the world's entities, but only a socket
// item: a record naming any other entity (a damaged or tampered save) leaves the socket empty, a
// name nobody has too; a record without the member leaves the occupant as it is.
TEST(ItemSocket, LoadTakesTheSavedOccupantOnlyWhenItIsASocketItem) {
    TestWorld w;
    TestSaveSlot slot;
    w.game().saveSlot.ptr.obj = slot.addr();
    u32 named[3] = {};
    const struct {
        u32 type;
        const char16_t* name;
    } others[] = {{72, u"key_1"}, {73, u"key_2"}, {7, u"crate_1"}};
    for (int i = 0; i < 3; i++) {
        named[i] = w.entity(others[i].type);
        cu::wstr_literal(ref<Entity>(named[i]).name, others[i].name, sp());
        w.list(named[i]);
    }
    const u32 before = w.entity(72);
    const struct {
        const char* what;
        const char16_t* saved;  // nullptr: the record has no occupant member
        u32 want;
    } rows[] = {
        {"a key item", u"key_1", named[0]}, {"a free item", u"key_2", named[1]},
        {"a crate", u"crate_1", 0},         {"a name nobody has", u"key_9", 0},
        {"an empty name", u"", 0},          {"no member", nullptr, before},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::u16string name = u"socket_" + std::u16string(1, char16_t(u'a' + n++));
        const DocCursor record = slot.record(name.c_str(), true);
        ASSERT_TRUE(ps::valid(record));
        if (row.saved) {
            cu::LocalText t(row.saved, sp());
            ASSERT_TRUE(ps::write_text(record, u"socket_item", t.s, sp()));
        } else {
            ps::write_int(record, u"other", 1, sp());
        }
        Socket s(w);
        cu::wstr_literal(ref<Entity>(s.e).name, name.c_str(), sp());
        s.occupant() = before;
        vcall(s.e, EntitySlot::Load, 0, 0, 0, sp());
        EXPECT_EQ(s.occupant(), row.want);
    }
    w.game().saveSlot.ptr.obj = 0;
}

// An item the player's tool brings to the anchor goes in, and the socket's record names it by
// the item's own key: a later load of the socket finds that item again.
TEST(ItemSocket, InsertionSavesTheItemsKeyForTheLoad) {
    TestWorld w;
    TestSaveSlot slot;
    w.game().saveSlot.ptr.obj = slot.addr();
    alignas(8) static u8 player[1512], mover[432];
    std::memset(player, 0, sizeof player);
    std::memset(mover, 0, sizeof mover);
    ref<u32>(gaddr(player) + 1496) = gaddr(mover);
    w.game().target.ptr.obj = gaddr(player);
    const u32 item = w.entity(73);
    cu::wstr_literal(ref<Entity>(item).name, u"key_7", sp());
    w.list(item);
    ref<u32>(gaddr(mover) + 372) = item;  // held, at the hold point (0, 0, 0)
    ref<s32>(gaddr(mover) + 424) = 3;     // holding
    const u32 model = scenetest::new_group(), anchor = scenetest::new_node();
    scenetest::set_name(anchor, u"socket_anchor");
    f_0036280c(model, anchor, 0, 0, sp());
    Placement p;
    std::memcpy(p.block + 8, &model, 4);
    for (int pass = 0; pass < 2; pass++) {
        Socket s(w);
        cu::wstr_literal(ref<Entity>(s.e).name, u"socket_z", sp());
        const SharedPtr none = ref<Entity>(s.e).placement.ptr;
        ref<Entity>(s.e).placement.ptr.obj = p.addr();
        if (pass == 0) {
            f_0013120c(s.e, 16, 0, 0, sp());
            EXPECT_EQ(s.occupant(), item) << "inserted";
        } else {
            vcall(s.e, EntitySlot::Load, 0, 0, 0, sp());
            EXPECT_EQ(s.occupant(), item) << "the load finds the item its record names";
        }
        ref<Entity>(s.e).placement.ptr = none;
    }
    w.game().target.ptr.obj = 0;
    w.game().saveSlot.ptr.obj = 0;
    scenetest::drop(anchor);
    scenetest::drop(model);
}

// The socket asks the player's tool, its linked entity, for the point it brings the held item
// to: the item goes in when that point is within reach of the anchor, whatever the tool's own
// anchor position.
TEST(ItemSocket, TheToolsTargetPointDecidesTheInsertion) {
    const struct {
        const char* what;
        float target[4], anchor[4];
        bool inserted;
    } rows[] = {
        {"brought to the anchor", {0, 0, 0, 1}, {50, 50, 50, 50}, true},
        {"brought elsewhere", {50, 0, 0, 1}, {0, 0, 0, 0}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TestWorld w;
        alignas(8) static u8 player[1512];
        alignas(8) static LinkedEntity tool;
        std::memset(player, 0, sizeof player);
        std::memset(&tool, 0, sizeof tool);
        ref<u32>(gaddr(player) + 1496) = gaddr(&tool);
        w.game().target.ptr.obj = gaddr(player);
        const u32 item = w.entity(73);
        w.list(item);
        tool.held = item;
        tool.mode = LINK_HOLDING;
        std::memcpy(tool.targetPoint, row.target, sizeof tool.targetPoint);
        std::memcpy(tool.anchorPosition, row.anchor, sizeof tool.anchorPosition);
        const u32 model = scenetest::new_group(), anchor = scenetest::new_node();
        scenetest::set_name(anchor, u"socket_anchor");
        f_0036280c(model, anchor, 0, 0, sp());
        Placement p;
        std::memcpy(p.block + 8, &model, 4);
        {
            Socket s(w);
            const SharedPtr none = ref<Entity>(s.e).placement.ptr;
            ref<Entity>(s.e).placement.ptr.obj = p.addr();
            f_0013120c(s.e, 16, 0, 0, sp());
            EXPECT_EQ(s.occupant(), row.inserted ? item : 0u);
            ref<Entity>(s.e).placement.ptr = none;
        }
        w.game().target.ptr.obj = 0;
        scenetest::drop(anchor);
        scenetest::drop(model);
    }
}

}  // namespace
