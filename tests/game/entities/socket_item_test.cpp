// The socket item: its class test and small answers, the inserted and loose states it switches
// its body and filter between, the load without saved data, the string made from a literal, and
// the paths that begin in its physics-prop base (beyond these tests: a child stops there).
#include <string>

#include "entity_fixture.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/world/physics/body_adapter.h"

using namespace enttest;

namespace {

// An item block on the fixture world: the entity's constructor and build give it a body (its
// physics-prop base is not available here).
struct Item {
    TestWorld& w;
    u32 e;
    Item(TestWorld& world, u32 type) : w(world), e(gaddr(std::calloc(1, 568))) {
        f_0017d198(e, w.addr(), type, 0, sp());
        w.test_slots(e);
        f_0017f5f8(e, 0, 0, 0, sp());
    }
    ~Item() {
        f_00180648(e, 0, 0, 0, sp());
        std::free(ptr<void>(e));
    }
    u8& byte(u32 offset) { return ref<u8>(e + offset); }
    GuestVector linear_factor() {
        GuestVector v{};
        body_linear_factor(ref<Entity>(e).body.ptr.obj, gaddr(&v));
        return v;
    }
};

TEST(SocketItem, ClassTestAndSmallAnswers) {
    ktest::ensure_loaded();
    const struct {
        u32 id, answer;
    } ids[] = {{882017, 1}, {882024, 1}, {882011, 1}, {882000, 1}, {882018, 0}};
    for (const auto& row : ids) EXPECT_EQ(lo32(f_00130510(0, row.id, 0, 0, sp())), row.answer) << row.id;
    alignas(8) u8 obj[568] = {};
    obj[539] = 1;
    EXPECT_EQ(lo32(f_00130500(gaddr(obj), 0, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_00130558(gaddr(obj), 0, 0, 0, sp())), gaddr(obj));
}

TEST(SocketItem, InsertedFreezesTheBodyAndLooseFreesIt) {
    TestWorld w;
    for (u32 type : {72u, 73u}) {
        Item it(w, type);
        const u32 body = ref<Entity>(it.e).body.ptr.obj;
        GuestVector v{{1, 2, 3, 0}};
        body_set_linear_velocity(body, gaddr(&v));
        it.byte(372) = it.byte(539) = it.byte(540) = 1;
        f_00130878(it.e, 1, 0, 0, sp());
        SCOPED_TRACE(type);
        EXPECT_EQ(it.byte(564), 1);
        EXPECT_EQ(ref<Entity>(it.e).collisionGroup, 2048);
        EXPECT_EQ(ref<Entity>(it.e).collisionMask, 0xFDD7);
        GuestVector got{};
        body_linear_velocity(body, gaddr(&got));
        EXPECT_EQ(got.v[0], 0.0f);
        EXPECT_EQ(it.linear_factor().v[1], 0.0f);
        const u8 kept = type == 73 ? 1 : 0;
        EXPECT_EQ(it.byte(372), kept) << "a key item can no longer be picked up";
        EXPECT_EQ(it.byte(539), kept);
        EXPECT_EQ(it.byte(540), kept);
        f_00130878(it.e, 0, 0, 0, sp());
        EXPECT_EQ(it.byte(564), 0);
        EXPECT_EQ(ref<Entity>(it.e).collisionGroup, 4096);
        EXPECT_EQ(ref<Entity>(it.e).collisionMask, 0xED97);
        EXPECT_EQ(it.linear_factor().v[0], 1.0f);
    }
}

// The load ends with the linear factor of the "on" setting, whatever the unlock op left.
TEST(SocketItem, LoadWithoutSavedDataSetsTheLinearFactorOn) {
    TestWorld w;
    Item it(w, 72), reference(w, 72);
    f_00178094(reference.e, 1, 0, 0, sp());
    f_0013055c(it.e, 0, 0, 0, sp());
    const float unlocked = it.linear_factor().v[0];
    ASSERT_NE(unlocked, reference.linear_factor().v[0]);
    f_00130ab0(it.e, 0, 0, 0, sp());
    EXPECT_EQ(it.byte(564), 0) << "no saved state, no insertion";
    EXPECT_EQ(it.linear_factor().v[0], reference.linear_factor().v[0]);
}

TEST(SocketItem, StringFromALiteral) {
    TestWorld w;  // the game's heap and allocators
    for (const std::u16string text : {u"", u"a", u"socket_item"}) {
        WString s{};
        f_0013078c(gaddr(&s), gaddr(text.c_str()), 0, 0, sp());
        EXPECT_EQ(std::u16string(ptr<char16_t>(s.begin), wstring_length(s)), text);
        EXPECT_EQ(ref<char16_t>(s.end), 0);
        cu::wstr_free(s, sp());
    }
}

TEST(SocketItem, PropPathsRunThroughTheBase) {
    // The build and update of a socket item run the prop's: its collision, then the item's own
    // steps; the update keeps the item where it is.
    const auto built = cvtest::run_in_child([] {
        TestWorld& w = *new TestWorld;
        const u32 e = gaddr(std::calloc(1, 568));
        f_0013074c(e, w.addr(), 72, 0, sp());
        f_001306d0(e, 0, 0, 0, sp());
        std::printf("built group=%d\n", ref<Entity>(e).collisionGroup);
        f_001305ac(e, 16, 0, 0, sp());
        std::printf("updated\n");
        std::exit(0);
    });
    EXPECT_EQ(built.status, 0) << built.err;
    EXPECT_EQ(built.out.substr(0, 6), "built ") << built.out;
    EXPECT_NE(built.out.find("updated\n"), std::string::npos) << built.out << built.err;
    // A flying item asks the other body's owner; a resting one answers its base.
    alignas(8) u8 obj[568] = {};
    ktest::ensure_loaded();
    f_00130564(gaddr(obj), 0, 0, 0, sp());
    const auto r = cvtest::run_in_child([] {
        alignas(8) static u8 flying[568];
        flying[556] = 1;
        u32 tag[3] = {0, 0, 0};
        f_00130564(gaddr(flying), 0, 0, gaddr(tag), sp());
    });
    EXPECT_EQ(r.status, 0) << "the other body's owner is asked and answers none" << r.err;
}

}  // namespace
