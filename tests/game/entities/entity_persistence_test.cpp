// The persistent key and record paths of an entity in the world's save slot, its placement's
// properties and links. The world's named links and name counter are not available to these
// tests: paths that reach them run in a child that stops there, after what the entity itself
// decides.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "entity_fixture.h"
#include "game/camera/utility_support.h"
#include "game/gamedata/profile_support.h"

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

// What each record operation leaves in the world's save slot: the record it makes (with its
// member), marks or removes, or that it leaves the slot alone.
TEST(EntityPersistence, RecordOperationsReachTheSaveStoreOnlyWhenTheyShould) {
    const struct {
        const char* what;
        u32 flags;
        bool named, placed, owned, recorded;  // recorded: the entity's record exists before
        fn_t op;
        const char16_t* key;     // the record looked at afterwards
        const char16_t* member;  // nullptr: the record must be absent; u"": present
    } rows[] = {
        {"gone, unplaced and unnamed", 0, false, false, false, false, f_0017fb08, u"crate_7", nullptr},
        {"gone, unplaced and named", 0, true, false, false, true, f_0017fb08, u"crate_7", nullptr},
        {"gone, placed", 0, false, true, false, false, f_0017fb08, u"door_a", u"gone"},
        {"save, persistent only", EF_PERSISTENT, true, false, false, false, f_0017fc70, u"crate_7", nullptr},
        {"save, pending only", EF_SAVE_PENDING, true, false, false, false, f_0017fc70, u"crate_7", nullptr},
        {"save, pending and persistent", EF_SAVE_PENDING | EF_PERSISTENT, true, false, false, false,
         f_0017fc70, u"crate_7", u"transform"},
        {"restore, not persistent", 0, true, false, false, false, f_0017fcf8, u"crate_7", nullptr},
        {"restore, persistent", EF_PERSISTENT, true, false, false, false, f_0017fcf8, u"crate_7", nullptr},
        {"owner, none", 0, true, false, false, false, f_0017fe2c, u"crate_7", nullptr},
        {"owner, held", 0, true, false, true, false, f_0017fe2c, u"crate_7", u"owner"},
        {"owner restore", 0, true, false, false, false, f_00180448, u"crate_7", nullptr},
        {"delete", 0, true, false, false, true, f_0017fa9c, u"crate_7", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TestWorld w;
        TestSaveSlot slot;
        w.game().saveSlot.ptr.obj = slot.addr();
        const u32 e = w.built(row.flags);
        Placement p;
        p.name(u"door_a");
        if (row.named) cu::wstr_literal(ref<Entity>(e).name, u"crate_7", sp());
        if (row.placed) ref<Entity>(e).placement.ptr.obj = p.addr();
        const u32 owner = w.entity();
        cu::wstr_literal(ref<Entity>(owner).name, u"lamp_2", sp());
        if (row.owned) ref<Entity>(e).owner.ptr.obj = owner;
        if (row.recorded) slot.record(u"crate_7", true);
        row.op(e, 0, 0, 0, sp());
        const DocCursor record = slot.record(row.key);
        if (!row.member) {
            EXPECT_FALSE(ps::valid(record));
        } else {
            ASSERT_TRUE(ps::valid(record));
            if (*row.member) EXPECT_TRUE(ps::has_member(record, row.member, sp()));
        }
        if (row.member && std::u16string(row.member) == u"gone")
            EXPECT_TRUE(ps::read_bool(record, u"gone", false, sp()));
        ref<Entity>(e).owner.ptr.obj = 0;
        ref<Entity>(e).placement.ptr.obj = 0;
        w.game().saveSlot.ptr.obj = 0;
    }
}

// The saved transform and owner link come back on restore: the body's pose and the listed
// entity of the saved owner key.
TEST(EntityPersistence, SavedTransformAndOwnerComeBack) {
    TestWorld w;
    TestSaveSlot slot;
    w.game().saveSlot.ptr.obj = slot.addr();
    const u32 e = w.built(EF_SAVE_PENDING | EF_PERSISTENT), owner = w.entity();
    cu::wstr_literal(ref<Entity>(e).name, u"crate_7", sp());
    cu::wstr_literal(ref<Entity>(owner).name, u"lamp_2", sp());
    w.list(owner);
    const u32 body = ref<Entity>(e).body.ptr.obj;
    const GuestTransform saved = rotated(0, 1, 0, 0.5f, 1, 2, 3), moved = at(7, 7, 7);
    body_set_transform(body, gaddr(&saved));
    f_0017c39c(e, owner, 0, 0, sp());
    f_0017fc70(e, 0, 0, 0, sp());
    f_0017fe2c(e, 0, 0, 0, sp());
    WString key{};
    ps::read_text(key, slot.record(u"crate_7"), u"owner", sp());
    EXPECT_EQ(text_of(gaddr(&key)), u"lamp_2");
    cu::wstr_free(key, sp());

    body_set_transform(body, gaddr(&moved));
    f_0017c39c(e, 0, 0, 0, sp());
    f_0017fcf8(e, 0, 0, 0, sp());
    f_00180448(e, 0, 0, 0, sp());
    GuestTransform now{};
    body_transform(body, gaddr(&now));
    EXPECT_LT(difference(bt(now), bt(saved)), 1e-5f);
    EXPECT_EQ(ref<Entity>(e).owner.ptr.obj, owner);
    f_0017c39c(e, 0, 0, 0, sp());
    w.game().saveSlot.ptr.obj = 0;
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

// Links of the key go to the world with the caller's reference (filled with this entity's entry
// of the world's list first when it holds none); without a placement or a matching link nothing
// is asked.
const SharedPtr* g_reference = nullptr;
u32 g_sender = 0;
void report_reference() {
    std::printf("sender=%d\n", g_reference->obj == g_sender ? 1 : 0);
    std::fflush(stdout);
}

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
    EXPECT_EQ(sender.obj, 0u);
    for (u32 held : {0u, 1u}) {
        const auto r = cvtest::run_in_child([held] {
            TestWorld& w2 = *new TestWorld;
            const u32 e2 = w2.entity();
            w2.list(e2);
            static Placement p2;
            p2.list(272, {{u"opened", u"door_b", 1}, {u"opened", u"lamp", 2}});
            ref<Entity>(e2).placement.ptr.obj = p2.addr();
            static ktest::FakeObject other("sender");
            static SharedPtr reference{held ? other.addr() : 0, 0};
            g_reference = &reference;
            g_sender = held ? other.addr() : e2;
            std::atexit(report_reference);
            cu::LocalText key(u"opened", sp());
            f_0017d5f0(e2, key.addr(), gaddr(&reference), 0, sp());
            std::exit(0);  // the report runs at exit
        });
        EXPECT_EQ(r.status, 0) << held << ": " << r.err;
        EXPECT_EQ(r.out, "sender=1\n") << held;
    }
}

}  // namespace
