// Entity records through a real save file: what the fixture's entities save into the profile
// store's slot is written as the slot's file image, read back into the slot and restored by a new
// set of entities; and a table of damaged records, each restored the way the world restores a
// level.
#include <cmath>
#include <limits>

#include "../gamedata/save_slot_access.h"
#include "entity_fixture.h"
#include "game/entities/entity_support.h"
#include "game/gamedata/profile_support.h"

using namespace enttest;

namespace {

// The slot's image before any test saved into it.
const std::vector<uint8_t>& empty_image() {
    static const std::vector<uint8_t> image = [] {
        saveaccess::environment();
        return saveaccess::file_of_slot(saveaccess::slot());
    }();
    return image;
}

// A level's entities on a fixture world that saves into the store's slot: a placed crate with a
// box body, a lamp in the world's list (the crate's owner), an entity whose name the world's
// counter gives, and a placed door without body.
struct Level {
    TestWorld world;
    Placement crate_place, door_place;
    u32 crate, lamp, unnamed, door;

    Level() {
        world.game().saveSlot.ptr.obj = saveaccess::slot();
        const u32 kept = EF_SAVE_PENDING | EF_PERSISTENT;
        crate = world.built(kept);
        world.solid(crate, 0.5f, 2.0f);
        crate_place.name(u"crate_7");
        ref<Entity>(crate).placement.ptr.obj = crate_place.addr();
        lamp = world.built(kept);
        cu::wstr_literal(ref<Entity>(lamp).name, u"lamp_2", sp());
        world.list(lamp);
        unnamed = world.built(kept);
        door = world.entity(7, EF_PERSISTENT | EF_NO_BODY | EF_NO_MODEL);
        door_place.name(u"door_1");
        ref<Entity>(door).placement.ptr.obj = door_place.addr();
    }
    ~Level() {
        for (u32 e : {crate, lamp, unnamed, door}) f_0017c39c(e, 0, 0, 0, sp());
        for (u32 e : {crate, door}) ref<Entity>(e).placement.ptr = {0, 0};
        world.game().saveSlot.ptr.obj = 0;
    }
    GuestTransform pose(u32 e) const {
        GuestTransform t{};
        body_transform(ref<Entity>(e).body.ptr.obj, gaddr(&t));
        return t;
    }
    void place(u32 e, const GuestTransform& t) { body_set_transform(ref<Entity>(e).body.ptr.obj, gaddr(&t)); }
    DocCursor record(u32 e) {
        DocCursor c{};
        f_0017fbdc(gaddr(&c), e, 0, 0, sp());
        return c;
    }
    // The world's restore: every entity loads, then takes its owner back.
    void restore() {
        for (u32 e : {crate, lamp, unnamed, door}) {
            vcall(e, EntitySlot::Load, 0, 0, 0, sp());
            f_00180448(e, 0, 0, 0, sp());
        }
    }
};

class EntityRecordFile : public testing::Test {
protected:
    void SetUp() override {
        const auto& empty = empty_image();
        ASSERT_TRUE(saveaccess::bind(saveaccess::slot(), empty.data(), empty.size()));
    }
};

TEST_F(EntityRecordFile, SavedKeysGoneMarkTransformsAndOwnerComeBackFromTheFile) {
    const GuestTransform crate_at = rotated(1, 0, 0, 0.25f, -4, 0.5f, 9), unnamed_at = rotated(0, 0, 1, 1.5f, 3, 2, 1);
    std::vector<uint8_t> image;
    std::u16string generated;
    {
        Level saved;
        saved.place(saved.crate, crate_at);
        saved.place(saved.unnamed, unnamed_at);
        f_0017c39c(saved.crate, saved.lamp, 0, 0, sp());
        f_0017fc70(saved.crate, 0, 0, 0, sp());
        f_0017fe2c(saved.crate, 0, 0, 0, sp());
        f_0017fc70(saved.unnamed, 0, 0, 0, sp());
        f_0017fb08(saved.door, 0, 0, 0, sp());
        const WString& name = ref<Entity>(saved.unnamed).name;
        generated.assign(ptr<char16_t>(name.begin), wstring_length(name));
        image = saveaccess::file_of_slot(saveaccess::slot());
    }
    EXPECT_EQ(generated.rfind(u"entity_", 0), 0u);
    const auto& empty = empty_image();
    ASSERT_TRUE(saveaccess::bind(saveaccess::slot(), empty.data(), empty.size()));
    ASSERT_TRUE(saveaccess::bind(saveaccess::slot(), image.data(), image.size()));

    Level loaded;
    const GuestTransform moved = at(20, 20, 20);
    loaded.place(loaded.crate, moved);
    loaded.place(loaded.unnamed, moved);
    loaded.place(loaded.lamp, moved);
    loaded.restore();
    EXPECT_LT(difference(bt(loaded.pose(loaded.crate)), bt(crate_at)), 1e-6f);
    EXPECT_LT(difference(bt(loaded.pose(loaded.unnamed)), bt(unnamed_at)), 1e-6f);
    // Same spawn order, same counter: the generated name is the saved one.
    const WString& name = ref<Entity>(loaded.unnamed).name;
    EXPECT_EQ(std::u16string(ptr<char16_t>(name.begin), wstring_length(name)), generated);
    EXPECT_LT(difference(bt(loaded.pose(loaded.lamp)), bt(moved)), 1e-6f);  // it saved nothing
    EXPECT_EQ(ref<Entity>(loaded.crate).owner.ptr.obj, loaded.lamp);
    EXPECT_EQ(ref<Entity>(loaded.unnamed).owner.ptr.obj, 0u);
    EXPECT_TRUE(ps::read_bool(loaded.record(loaded.door), ENTITY_GONE_KEY, false, sp()));
    EXPECT_FALSE(ps::valid(loaded.record(loaded.lamp)));
}

// Records as a damaged or foreign save leaves them: the crate (its owner the lamp before the
// restore) restores what the record says where it can, keeps its pose where the saved one is
// not numbers, and the door's gone mark is written over what the member held.
TEST_F(EntityRecordFile, DamagedRecordsRestoreOrKeepWhatTheEntityHad) {
    enum class Pose { kept, saved, identity };
    enum class Owner { lamp, none };
    const struct Case {
        const char* what;
        void (*damage)(const DocCursor& crate);
        Pose pose;
        Owner owner;
    } cases[] = {
        {"no members", [](const DocCursor&) {}, Pose::kept, Owner::lamp},
        {"origin not a number",
         [](const DocCursor& c) {
             GuestTransform t = at(1, 2, 3);
             t.origin[1] = std::numeric_limits<float>::quiet_NaN();
             cu::LocalText k(u"transform", sp());
             f_001adca4(gaddr(&c), k.addr(), gaddr(&t), 0, sp());
         },
         Pose::kept, Owner::lamp},
        {"infinite basis",
         [](const DocCursor& c) {
             GuestTransform t = at(1, 2, 3);
             t.rows[0][0] = std::numeric_limits<float>::infinity();
             cu::LocalText k(u"transform", sp());
             f_001adca4(gaddr(&c), k.addr(), gaddr(&t), 0, sp());
         },
         Pose::kept, Owner::lamp},
        {"sound transform",
         [](const DocCursor& c) {
             const GuestTransform t = rotated(0, 1, 0, 0.5f, 1, 2, 3);
             cu::LocalText k(u"transform", sp());
             f_001adca4(gaddr(&c), k.addr(), gaddr(&t), 0, sp());
         },
         Pose::saved, Owner::lamp},
        {"transform stored as a number", [](const DocCursor& c) { ps::write_int(c, u"transform", 5, sp()); },
         Pose::identity, Owner::lamp},
        {"owner nobody listed",
         [](const DocCursor& c) {
             cu::LocalText t(u"nobody", sp());
             ps::write_text(c, u"owner", t.s, sp());
         },
         Pose::kept, Owner::none},
        {"owner stored as a number", [](const DocCursor& c) { ps::write_int(c, u"owner", 2, sp()); }, Pose::kept,
         Owner::none},
        {"owner the lamp again",
         [](const DocCursor& c) {
             cu::LocalText t(u"lamp_2", sp());
             ps::write_text(c, u"owner", t.s, sp());
         },
         Pose::kept, Owner::lamp},
    };
    const GuestTransform before = at(7, 8, 9), sound = rotated(0, 1, 0, 0.5f, 1, 2, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto& empty = empty_image();
        ASSERT_TRUE(saveaccess::bind(saveaccess::slot(), empty.data(), empty.size()));
        Level level;
        DocCursor crate{};
        f_0017fbdc(gaddr(&crate), level.crate, 1, 0, sp());
        ASSERT_TRUE(ps::valid(crate));
        c.damage(crate);
        DocCursor door{};
        f_0017fbdc(gaddr(&door), level.door, 1, 0, sp());
        ps::write_float(door, ENTITY_GONE_KEY, 0.25f, sp());
        // Through the file, as a level load reads it.
        const std::vector<uint8_t> image = saveaccess::file_of_slot(saveaccess::slot());
        ASSERT_TRUE(saveaccess::bind(saveaccess::slot(), image.data(), image.size()));

        level.place(level.crate, before);
        f_0017c39c(level.crate, level.lamp, 0, 0, sp());
        level.restore();
        const GuestTransform want = c.pose == Pose::kept ? before : c.pose == Pose::saved ? sound : identity();
        EXPECT_LT(difference(bt(level.pose(level.crate)), bt(want)), 1e-6f);
        EXPECT_EQ(ref<Entity>(level.crate).owner.ptr.obj, c.owner == Owner::lamp ? level.lamp : 0u);
        f_0017fb08(level.door, 0, 0, 0, sp());
        EXPECT_TRUE(ps::read_bool(level.record(level.door), ENTITY_GONE_KEY, false, sp()));
        level.world.step(1);  // the world steps whatever the crate took
    }
}

}  // namespace
