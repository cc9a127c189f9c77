// The persistent key and record paths of an entity, its placement's properties and links. The
// save store and the world's lists are not available to these tests: paths that reach them run
// in a child that stops there, after what the entity itself decides.
#include <string>

#include "entity_fixture.h"
#include "game/camera/utility_support.h"

using namespace enttest;

namespace {

std::u16string text_of(u32 w) {
    const WString& s = ref<WString>(w);
    return std::u16string(ptr<char16_t>(s.begin), wstring_length(s));
}

TEST(EntityPersistence, KeyIsThePlacementNameOrTheEntitysOwn) {
    TestWorld w;
    const u32 e = w.entity();
    // Without the generate flag an empty name stays empty.
    EXPECT_EQ(lo32(f_0017fa34(e, 0, 0, 0, sp())), e + offsetof(Entity, name));
    EXPECT_EQ(wstring_length(ref<Entity>(e).name), 0u);
    cu::wstr_literal(ref<Entity>(e).name, u"crate_7", sp());
    EXPECT_EQ(text_of(lo32(f_0017fa34(e, 1, 0, 0, sp()))), u"crate_7");
    Placement p;
    p.name(u"door_a");
    const SharedPtr none = ref<Entity>(e).placement.ptr;
    ref<Entity>(e).placement.ptr.obj = p.addr();
    EXPECT_EQ(text_of(lo32(f_0017fa34(e, 1, 0, 0, sp()))), u"door_a");
    ref<Entity>(e).placement.ptr = none;
}

// An empty name is generated from the world's counter, which then counts on.
TEST(EntityPersistence, EmptyNameIsGeneratedFromTheWorldsCounter) {
    TestWorld w;
    const u32 e = w.entity();
    GameWorld& g = ref<GameWorld>(ref<Entity>(e).world);
    g.nextRecordNumber = 7;
    EXPECT_EQ(text_of(lo32(f_0017fa34(e, 1, 0, 0, sp()))), u"entity_7");
    EXPECT_EQ(g.nextRecordNumber, 8);
    EXPECT_EQ(text_of(lo32(f_0017fa34(e, 1, 0, 0, sp()))), u"entity_7") << "a name is made once";
}

// What each record operation does before it reaches the save store, or that it does nothing.
TEST(EntityPersistence, RecordOperationsReachTheSaveStoreOnlyWhenTheyShould) {
    const struct {
        const char* what;
        u32 flags;
        bool named, placed, owned;
        fn_t op;
        const char* stop;  // nullptr: nothing is asked
    } rows[] = {
        {"gone, unplaced and unnamed", 0, false, false, false, f_0017fb08, nullptr},
        {"gone, unplaced and named", 0, true, false, false, f_0017fb08, "f_001b0fd0"},
        {"gone, placed", 0, false, true, false, f_0017fb08, "f_001b1068"},
        {"save, persistent only", EF_PERSISTENT, true, false, false, f_0017fc70, nullptr},
        {"save, pending only", EF_SAVE_PENDING, true, false, false, f_0017fc70, nullptr},
        {"save, pending and persistent", EF_SAVE_PENDING | EF_PERSISTENT, true, false, false, f_0017fc70,
         "f_001b1068"},
        {"restore, not persistent", 0, true, false, false, f_0017fcf8, nullptr},
        {"restore, persistent", EF_PERSISTENT, true, false, false, f_0017fcf8, "f_001b1068"},
        {"owner, none", 0, true, false, false, f_0017fe2c, nullptr},
        {"owner, held", 0, true, false, true, f_0017fe2c, "f_001b1068"},
        {"owner restore", 0, true, false, false, f_00180448, "f_001b1068"},
        {"delete", 0, true, false, false, f_0017fa9c, "f_001b0fd0"},
    };
    for (const auto& row : rows) {
        const auto r = cvtest::run_in_child([&row] {
            TestWorld& w = *new TestWorld;  // left for the exit
            const u32 e = w.built(row.flags);
            static Placement p;
            p.name(u"door_a");
            if (row.named) cu::wstr_literal(ref<Entity>(e).name, u"crate_7", sp());
            if (row.placed) ref<Entity>(e).placement.ptr.obj = p.addr();
            if (row.owned) ref<Entity>(e).owner.ptr.obj = w.entity();
            row.op(e, 0, 0, 0, sp());
        });
        SCOPED_TRACE(row.what);
        if (!row.stop) {
            EXPECT_EQ(r.status, 0) << r.err;
        } else {
            EXPECT_EQ(r.status, 3);
            EXPECT_NE(r.err.find(row.stop), std::string::npos) << r.err;
        }
    }
}

TEST(EntityPersistence, PropertyTestNeedsKeyAndValue) {
    TestWorld w;
    const u32 e = w.entity();
    Placement p;
    p.list(208, {{u"locked", u"yes", 0}, {u"colour", u"red", 0}, {u"colour", u"blue", 0}});
    cu::LocalText colour(u"colour", sp()), blue(u"blue", sp()), green(u"green", sp()),
        locked(u"locked", sp()), yes(u"yes", sp());
    EXPECT_EQ(lo32(f_0017c7a8(e, colour.addr(), blue.addr(), 0, sp())), 0u);  // no placement
    const SharedPtr none = ref<Entity>(e).placement.ptr;
    ref<Entity>(e).placement.ptr.obj = p.addr();
    EXPECT_EQ(lo32(f_0017c7a8(e, colour.addr(), blue.addr(), 0, sp())), 1u);
    EXPECT_EQ(lo32(f_0017c7a8(e, colour.addr(), green.addr(), 0, sp())), 0u);
    EXPECT_EQ(lo32(f_0017c7a8(e, locked.addr(), yes.addr(), 0, sp())), 1u);
    EXPECT_EQ(lo32(f_0017c7a8(e, yes.addr(), locked.addr(), 0, sp())), 0u);
    ref<Entity>(e).placement.ptr = none;
}

// Keys alone: a property of the key in any entry; links: at least one whole entry.
TEST(EntityPersistence, PropertyKeyAndLinkPresence) {
    TestWorld w;
    const u32 e = w.entity();
    cu::LocalText colour(u"colour", sp()), col(u"col", sp()), red(u"red", sp());
    EXPECT_EQ(lo32(f_0017b764(e, colour.addr(), 0, 0, sp())), 0u);  // no placement
    EXPECT_EQ(lo32(f_00178328(e, 0, 0, 0, sp())), 0u);
    Placement p;
    const SharedPtr none = ref<Entity>(e).placement.ptr;
    ref<Entity>(e).placement.ptr.obj = p.addr();
    EXPECT_EQ(lo32(f_0017b764(e, colour.addr(), 0, 0, sp())), 0u);  // no properties
    EXPECT_EQ(lo32(f_00178328(e, 0, 0, 0, sp())), 0u);              // no links
    p.list(208, {{u"locked", u"yes", 0}, {u"colour", u"red", 0}});
    EXPECT_EQ(lo32(f_0017b764(e, colour.addr(), 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_0017b764(e, col.addr(), 0, 0, sp())), 0u);  // a prefix is not the key
    EXPECT_EQ(lo32(f_0017b764(e, red.addr(), 0, 0, sp())), 0u);  // a value is not a key
    p.list(272, {{u"opened", u"door_b", 1}});
    EXPECT_EQ(lo32(f_00178328(e, 0, 0, 0, sp())), 1u);
    // Less than one whole entry counts as none.
    auto& links = ref<ObjectVector>(p.addr() + 272);
    links.end = links.begin + 8;
    EXPECT_EQ(lo32(f_00178328(e, 0, 0, 0, sp())), 0u);
    ref<Entity>(e).placement.ptr = none;
}

// Links of the key go to the world with the caller's reference (filled with this entity first
// when it holds none); without a placement or a matching link nothing is asked.
TEST(EntityPersistence, LinksOfTheKeyGoToTheWorld) {
    TestWorld w;
    const u32 e = w.entity();
    cu::LocalText opened(u"opened", sp());
    SharedPtr sender{0, 0};
    f_0017d5f0(e, opened.addr(), gaddr(&sender), 0, sp());  // no placement
    Placement p;
    p.list(272, {{u"closed", u"door_b", 1}});
    const SharedPtr none = ref<Entity>(e).placement.ptr;
    ref<Entity>(e).placement.ptr.obj = p.addr();
    f_0017d5f0(e, opened.addr(), gaddr(&sender), 0, sp());  // no link of that key
    ref<Entity>(e).placement.ptr = none;
    for (u32 held : {0u, 1u}) {
        const auto r = cvtest::run_in_child([held] {
            TestWorld& w2 = *new TestWorld;
            const u32 e2 = w2.entity();
            static Placement p2;
            p2.list(272, {{u"opened", u"door_b", 1}, {u"opened", u"lamp", 2}});
            ref<Entity>(e2).placement.ptr.obj = p2.addr();
            static ktest::FakeObject other("sender");
            static SharedPtr reference{held ? other.addr() : 0, 0};
            cu::LocalText key(u"opened", sp());
            f_0017d5f0(e2, key.addr(), gaddr(&reference), 0, sp());
        });
        EXPECT_EQ(r.status, 3);
        EXPECT_NE(r.err.find(held ? "f_00228e44" : "f_00224750"), std::string::npos) << r.err;
    }
}

}  // namespace
