// An entity's name, its group, the world's named list, the zone test, the path-follower and
// ragdoll forwards, the area hit and the model rebinding on the fixture world. The paths that
// reach the world's collections, the ragdoll rig and the path follower run in a child, which
// must return.
#include <string>

#include "entity_fixture.h"

using namespace enttest;

namespace {

std::u16string text_of(u32 w) {
    const WString& s = ref<WString>(w);
    return std::u16string(ptr<char16_t>(s.begin), wstring_length(s));
}

u32 name_of(u32 e) { return e + offsetof(Entity, name); }

TEST(EntityLinks, NameIsCopiedAndItsOwnTextIsLeftAlone) {
    TestWorld w;
    const u32 e = w.entity();
    cu::LocalText crate(u"crate_07", sp()), other(u"lamp", sp());
    f_00178628(e, crate.addr(), 0, 0, sp());
    EXPECT_EQ(text_of(name_of(e)), u"crate_07");
    // A copy: the caller's text may change without touching the entity's name.
    EXPECT_NE(ref<WString>(name_of(e)).begin, ref<WString>(crate.addr()).begin);
    f_00178628(e, other.addr(), 0, 0, sp());
    EXPECT_EQ(text_of(name_of(e)), u"lamp");
    // The entity's own name given back: the buffer stays where it is, the text unchanged.
    const WString before = ref<WString>(name_of(e));
    f_00178628(e, name_of(e), 0, 0, sp());
    EXPECT_EQ(ref<WString>(name_of(e)).begin, before.begin);
    EXPECT_EQ(text_of(name_of(e)), u"lamp");
}

TEST(EntityLinks, PlacementWithoutGroupJoinsNothing) {
    TestWorld w;
    const u32 e = w.entity();
    // No placement, then a placement without group name: the entity itself answers.
    EXPECT_EQ(lo32(f_0017863c(e, 0, 0, 0, sp())), e);
    Placement p;
    const SharedPtr none = ref<Entity>(e).placement.ptr;
    ref<Entity>(e).placement.ptr.obj = p.addr();
    EXPECT_EQ(lo32(f_0017863c(e, 0, 0, 0, sp())), e);
    ref<Entity>(e).placement.ptr = none;
}

// Paths that end in the world's, the rig's or the follower's own operations.
// A rig of three parts without health for an entity; part 2's first body is a blank record.
void give_rig(u32 e) {
    alignas(8) static u8 rig[36] = {}, parts[4 + 3 * 96] = {}, body[400] = {};
    const u32 first = gaddr(parts) + 4, count = 3, blank = gaddr(body), owner = e;
    std::memcpy(rig, &owner, 4);
    std::memcpy(rig + 28, &first, 4);
    std::memcpy(rig + 32, &count, 4);
    std::memcpy(parts + 4 + 2 * 96 + 16, &blank, 4);
    ref<Entity>(e).ragdoll = gaddr(rig);
}
uint64_t links_kind(u32, u32, u32, u32, u32) { return ret(7); }

TEST(EntityLinks, PathsReachTheWorldRigAndFollower) {
    const struct {
        const char* what;
        std::function<void(TestWorld&, u32)> call;
    } rows[] = {
        {"group join",
         [](TestWorld&, u32 e) {
             static Placement p;
             p.group(u"gate_group");
             ref<Entity>(e).placement.ptr.obj = p.addr();
             f_0017863c(e, 0, 0, 0, sp());
         }},  // the world's search by tag runs: no member found
        {"named list",
         [](TestWorld&, u32 e) {
             cu::LocalText key(u"boss", sp());
             f_0017867c(e, key.addr(), 3, 0, sp());
         }},  // the world's named list: written
        {"zone test, player",
         [](TestWorld&, u32 e) {
             ref<Entity>(e).typeId = 1;
             f_00178d68(e, 0, 0, 0, sp());
         }},  // the world's zone test: written
        {"zone test", [](TestWorld&, u32 e) { f_00178d68(e, 0, 0, 0, sp()); }},
        {"path follower",
         [](TestWorld&, u32 e) {
             static ktest::FakeObject follower("follower");
             ref<Entity>(e).pathFollower = follower.addr();
             f_00179134(e, 1, 2, 3, sp());
         }},  // the follower's replan: written (a follower without a goal does nothing)
        {"rig operation a", [](TestWorld&, u32 e) { f_00179144(e, 1, 2, 3, sp()); }},  // no rig: nothing
        {"rig operation b",
         [](TestWorld&, u32 e) { f_0017914c(e, 1, 2, 3, sp()); }},                 // no rig: nothing to sever
        {"bone active", [](TestWorld&, u32 e) { f_00179154(e, 2, 0, 0, sp()); }},  // no rig: not active
        {"bone shown",
         [](TestWorld&, u32 e) {
             give_rig(e);
             f_0017915c(e, 2, 1, 0, sp());
         }},  // the part's node is looked up below the model: none here
        {"bone hit",
         [](TestWorld& w, u32 e) {
             give_rig(e);
             w.test_slots(e);
             ptr<u32>(ref<Entity>(e).vtable)[EntitySlot::KindCode] = ktest::stub_of("links_kind", links_kind);
             alignas(16) static float direction[4] = {0, 0, 1, 0};
             f_0017acd4(e, 2, gaddr(direction), fbits(2.0f), StackArgs(sp(), {4}).sp);
         }},  // the rig's hit step finds no intact part
        {"area hit",
         [](TestWorld& w, u32) {
             static u8 hit[112] = {};
             const float radius = 4.0f;
             std::memcpy(hit + 88, &radius, 4);
             static u32 source[8] = {};
             source[4] = w.addr();
             f_0017ab80(gaddr(source), gaddr(hit), 0, 0, sp());
         }},  // the world's area query: written
    };
    for (const auto& row : rows) {
        const auto r = cvtest::run_in_child([&row] {
            TestWorld& w = *new TestWorld;
            row.call(w, w.built());
        });
        EXPECT_EQ(r.status, 0) << row.what << ": " << r.err;
    }
}

TEST(EntityLinks, NoFollowerOrModelAnswersZero) {
    TestWorld w;
    const u32 e = w.entity(7, EF_NO_MODEL);
    EXPECT_EQ(lo32(f_00179134(e, 1, 2, 3, sp())), 0u);
    ASSERT_EQ(ref<Entity>(e).model.ptr.obj, 0u);
    EXPECT_EQ(lo32(f_00178f34(e, 0, 0, 0, sp())), 0u);
}

TEST(EntityLinks, RegistryIsTheNamedResourceRegistry) {
    TestWorld w;
    EXPECT_EQ(lo32(f_00179208(0, 0, 0, 0, sp())), lo32(f_0006030c(0, 0, 0, 0, sp())));
    EXPECT_NE(lo32(f_00179208(0, 0, 0, 0, sp())), 0u);
}

// The level object is asked through its slot 11 with the caller's words; without a record
// (or without a level object) the holder keeps its definition.
TEST(EntityLinks, ModelRebindsOnlyToARecordTheLevelGives) {
    TestWorld w;
    const u32 e = w.built();
    const u32 holder = ref<Entity>(e).model.ptr.obj;
    ASSERT_NE(holder, 0u);
    const ModelHolder before = ref<ModelHolder>(holder);
    f_0017920c(e, 4, 9, 0, sp());  // no level object
    ktest::FakeObject level("level");
    level.answers[11] = 0;
    w.game().levelMode.ptr.obj = level.addr();
    ktest::clear_calls();
    f_0017920c(e, 4, 9, 0, sp());
    const auto asked = ktest::calls_of(level.addr(), 11);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].a, 4u);
    EXPECT_EQ(asked[0].b, 9u);
    EXPECT_EQ(ref<ModelHolder>(holder).definition.ptr.obj, before.definition.ptr.obj);
    EXPECT_EQ(ref<ModelHolder>(holder).player.ptr.obj, before.player.ptr.obj);
    w.game().levelMode.ptr.obj = 0;
}

}  // namespace
