// Per-frame culling over three zones in a row (A, B, C along the camera's view, A-B open, B-C
// closed): what the walk from the viewpoint's zone shows, through open portals only, with the
// openings themselves shown, groups kept hidden, zones joined both ways walked once, and a
// viewpoint outside every zone showing nothing; the zone search, the portal at a point, dynamic
// entity registration, the entity pass of the walk, and the fade and switch groups.
#include "game/camera/culling/zone_culling.h"

#include "../../core/kernel_test_util.h"
#include "culling_test_util.h"

namespace {

using namespace culltest;
using viewtest::AppViewport;
using viewtest::DisplayWords;
using viewtest::FakeRig;

// The answer is one byte of the returned register, so the bits above it are masked off before the
// test.
bool shown(u32 record) { return (lo32(f_00042e38(record, 0, 0, 0, sp())) & 0xFF) != 0; }

// An entity as the walk sees it: a scene node under its model holder, the base position (the
// graphics transform's origin, without a body) and either the base bounds, which give nothing
// without a body, or a box of the test's.
struct WalkEntity {
    // It must stay the first member: given_bounds receives the entity's address and reads it as
    // that of the whole WalkEntity.
    alignas(16) Entity e{};
    BoundingBox given{};
    u32 holder[4] = {};
    u32 node = 0;

    WalkEntity(bool has_box, Vec4 at, u32 flags = 0) {
        // One table for each kind, shared by its entities. With a single table, building an entity
        // of the other kind would change the bounds function of those already alive.
        static u32 base_table[64], boxed_table[64];
        u32* table = has_box ? boxed_table : base_table;
        table[EntitySlot::GetPosition] = g_base + guest_addr_of(f_0017ee84);
        table[EntitySlot::Bounds] = has_box ? ktest::stub_of("test_walk_entity_bounds", given_bounds)
                                            : g_base + guest_addr_of(f_001791a8);
        e.vtable = gaddr(table);
        e.flags = flags;
        e.graphicsTransform.m[12] = at.x, e.graphicsTransform.m[13] = at.y, e.graphicsTransform.m[14] = at.z;
        node = scenetest::new_node();
        f_003674c0(node, 0, 0, 0, sp());  // as the frame's entity update leaves it
        // The chain runs from the entity's model to holder and from its third word to the node. As
        // the entity points into its own object, a WalkEntity must not be copied or moved.
        holder[2] = node;
        e.model.ptr.obj = gaddr(holder);
    }
    // The entity has to be out of its zone by now, since the zone keeps only its address.
    ~WalkEntity() { scenetest::drop(node); }
    u32 addr() { return gaddr(&e); }
    bool drawn() const { return ref<Node>(node).rendering_enabled != 0; }
    bool marked() const { return (e.flags & EF_VISIBLE) != 0; }

    // The result comes back through memory: r0 is where the box is written and r1 is the entity.
    // The box is read at each call, so a test may set it after construction.
    static u64 given_bounds(u32 r0, u32 r1, u32, u32, u32) {
        ref<BoundingBox>(r0) = ptr<WalkEntity>(r1)->given;
        return ret(r0);
    }
};

// Three zones share faces at z = 10 and z = -10, and the camera at z = 25 looks along -z through
// all of them. The culler is declared first because the camera lives in its world, so it is
// destroyed last.
class ZoneCulling : public ::testing::Test {
protected:
    void SetUp() override {
        viewport_ = std::make_unique<AppViewport>(400, 300);
        display_ = std::make_unique<DisplayWords>(400, 300);
        cam_ = std::make_unique<viewtest::TestCamera>(culler_.world.addr());
        f_0003dd14(cam_->addr, fbits(400.0f / 300.0f), 0, 0, sp());
        // The far plane falls at z = 25 - 200 = -175, well past the end of C at -30, so distance
        // never hides a record here.
        f_0003dd7c(cam_->addr, fbits(0.5f), fbits(200.0f), 0, sp());
        FakeRig r;
        r.view() = viewtest::view_of({0, 5, 25, 0}, {0, 5, 0, 0}, {0, 1, 0, 0});
        f_0003e378(cam_->addr, r.addr(), 0, 0, sp());
        // The walk takes the address of a word that holds the camera's address, not the camera's
        // address itself, so this word has to last as long as the fixture.
        holder_ = cam_->addr;

        a_ = culler_.add_zone(cube(-10, 0, 10, 10, 10, 30), u"A");
        b_ = culler_.add_zone(cube(-10, 0, -10, 10, 10, 10), u"B");
        c_ = culler_.add_zone(cube(-10, 0, -30, 10, 10, -10), u"C");
        // Each opening is 0.2 thick and straddles a shared face, here z = 10, so that it touches
        // exactly the two zones it should join.
        ab_ = culler_.add_portal(cube(-2, 0, 9.9f, 2, 4, 10.1f), true);
        bc_ = culler_.add_portal(cube(-2, 0, -10.1f, 2, 4, -9.9f), false);
        in_a_ = culler_.add_object(cube(-1, 1, 19, 1, 2, 21));
        in_b_ = culler_.add_object(cube(-1, 1, -1, 1, 2, 1));
        in_c_ = culler_.add_object(cube(-1, 1, -21, 1, 2, -19));
        behind_b_ = culler_.add_object(cube(8, 8, -9, 9, 9, 9));  // in B, but wide of the view
        // The box is moved only after the record has been placed in B by its centre; at x = 200
        // from the start it would have belonged to no zone.
        rec(behind_b_).box = cube(200, 8, -9, 201, 9, 9);
        // The portals are linked to their zones only here, so everything the walk is to find must
        // be added before.
        culler_.build();
    }
    void TearDown() override {
        cam_.reset();
        display_.reset();
        viewport_.reset();
    }
    void frame(Vec4 viewpoint) {
        // Every record is reset before the walk, so what shown() reports afterwards comes from
        // this frame alone and not from an earlier one.
        cull::list_each(culler_.c.records, [](u32 r) { f_00042f1c(r, 0, 0, 0, sp()); });
        zone_culler_walk(culler_.addr(), gaddr(&holder_), viewpoint, sp());
    }
    // The viewpoint at z = 20 picks the starting zone, while the camera at z = 25 decides what is
    // in view.
    const Vec4 in_a{0, 5, 20, 1};

    Culler culler_;
    std::unique_ptr<AppViewport> viewport_;
    std::unique_ptr<DisplayWords> display_;
    std::unique_ptr<viewtest::TestCamera> cam_;
    u32 holder_ = 0;
    u32 a_ = 0, b_ = 0, c_ = 0, ab_ = 0, bc_ = 0, in_a_ = 0, in_b_ = 0, in_c_ = 0, behind_b_ = 0;
};

TEST_F(ZoneCulling, TheBuildMadeThreeZonesAndTheirTwoPortals) {
    EXPECT_EQ(culler_.zones(), (std::vector<u32>{a_, b_, c_}));
    EXPECT_EQ(culler_.portals(), (std::vector<u32>{ab_, bc_}));
    EXPECT_EQ(portal(ab_).zoneA, a_);
    EXPECT_EQ(portal(ab_).zoneB, b_);
    EXPECT_EQ(portal(bc_).zoneA, b_);
    EXPECT_EQ(portal(bc_).zoneB, c_);
}

TEST_F(ZoneCulling, SeenFromAZoneWhatLiesBehindAnOpenPortalIsShownAndBehindAClosedOneNot) {
    frame(in_a);
    EXPECT_EQ(culler_.c.currentZone, a_);
    EXPECT_TRUE(shown(in_a_));
    EXPECT_TRUE(shown(in_b_)) << "through the open portal";
    EXPECT_FALSE(shown(in_c_)) << "behind the closed portal";
    EXPECT_FALSE(shown(behind_b_)) << "in a walked zone but out of view";
    EXPECT_TRUE(shown(portal(bc_).record)) << "the closed opening itself is drawn";
    EXPECT_TRUE(shown(zone(b_).record));
    EXPECT_FALSE(shown(zone(c_).record));

    // Opening the portal is enough: the next frame follows it without a new build.
    f_0004335c(bc_, 1, 0, 0, sp());
    frame(in_a);
    EXPECT_TRUE(shown(in_c_)) << "the portal opened";
    EXPECT_TRUE(shown(zone(c_).record));
}

TEST_F(ZoneCulling, AViewpointOutsideEveryZoneShowsNothingAndForgetsTheZone) {
    const u32 loose = record(cube(-1, 1, 4, 1, 2, 6));
    // Listed by hand, which skips the placement: its centre at z = 5 lies inside B, and adding it
    // the usual way would have made it a member there.
    cull::list_append(culler_.c.records, loose, sp());
    cull::list_append(culler_.c.unzoned, loose, sp());
    frame(in_a);
    EXPECT_TRUE(shown(loose)) << "an unzoned record in view";
    // With no zone to start from, even the unzoned record that was in view a frame earlier must
    // stay hidden.
    frame({500, 500, 500, 1});
    EXPECT_EQ(culler_.c.currentZone, 0u);
    cull::list_each(culler_.c.records, [](u32 r) { EXPECT_FALSE(shown(r)); });
    frame(in_a);
    EXPECT_EQ(culler_.c.currentZone, a_) << "the next frame searches all zones";
}

TEST_F(ZoneCulling, HiddenRecordsStayOutOfTheWalk) {
    // The hidden byte is separate from the shown state that frame() resets, so it holds over any
    // number of frames until something clears it.
    rec(in_b_).hidden = 1;
    frame(in_a);
    EXPECT_FALSE(shown(in_b_));
    rec(zone(b_).record).hidden = 1;
    frame(in_a);
    EXPECT_FALSE(shown(in_b_));
    EXPECT_FALSE(shown(zone(b_).record)) << "a hidden zone record keeps the walk out of the zone";
}

TEST_F(ZoneCulling, ZonesJoinedBothWaysAreWalkedOnce) {
    // Made by hand because the build has already run: construct it, list its record, link it from
    // B to A, open it, then add it to the portals. A now leads to B and B back to A, and a walk
    // that did not notice this would go round for ever.
    const u32 back = allocate(sizeof(CullPortal));
    f_00043344(back, record(cube(-2, 0, 9, 2, 4, 11)), 0, 0, sp());
    cull::list_append(culler_.c.records, portal(back).record, sp());
    f_000433fc(back, b_, a_, 0, sp());
    f_0004335c(back, 1, 0, 0, sp());
    cull::vec_append(culler_.c.portals, back, sp());
    frame(in_a);
    EXPECT_TRUE(shown(in_b_));
    EXPECT_FALSE(shown(in_c_));
}

TEST_F(ZoneCulling, TheZoneSearchStartsFromTheCurrentZoneAndItsOpenNeighbours) {
    const auto search = [&](u32 start, Vec4 p) {
        return lo32(f_00044d10(culler_.addr(), start, gaddr(&p), 0, sp()));
    };
    // A start of 0 means no current zone, so the search goes through all of them.
    EXPECT_EQ(search(0, {0, 5, 0, 1}), b_);
    EXPECT_EQ(search(a_, {0, 5, 20, 1}), a_);
    EXPECT_EQ(search(a_, {0, 5, 0, 1}), b_) << "through the open portal";
    // C is not next to A, and the portal in front of it is closed, so neither the start zone nor
    // its open neighbours can give this answer.
    EXPECT_EQ(search(a_, {0, 5, -20, 1}), c_) << "then every zone";
    // At y = 50 the point is above every zone, and 0 stands for none.
    EXPECT_EQ(search(b_, {0, 50, 0, 1}), 0u);
}

TEST_F(ZoneCulling, ThePortalAtAPointUsesTheThickenedOpening) {
    const auto at = [&](Vec4 p) { return lo32(f_00043720(culler_.addr(), gaddr(&p), 0, 0, sp())); };
    EXPECT_EQ(at({0, 2, 10, 1}), ab_);
    // The opening ends at z = 10.1, so this point is 0.4 outside the box and is found only because
    // of the thickening.
    EXPECT_EQ(at({0, 2, 10.5f, 1}), ab_) << "within the margin";
    EXPECT_EQ(at({0, 2, -10, 1}), bc_);
    EXPECT_EQ(at({0, 2, 0, 1}), 0u);
}

TEST_F(ZoneCulling, GroupsSetTheHiddenByteOfTheirRecords) {
    cull::list_append(culler_.c.fadeGroup, in_a_, sp());
    cull::list_append(culler_.c.switchGroup, in_b_, sp());
    // The two groups have separate calls, and each must leave the other's records alone: after
    // this one only the fade group's record is hidden.
    f_00043d40(culler_.addr(), 1, fbits(0.5f), 0, sp());
    EXPECT_EQ(rec(in_a_).hidden, 1);
    EXPECT_EQ(rec(in_b_).hidden, 0);
    f_00043fd8(culler_.addr(), 1, fbits(1.0f), 0, sp());
    EXPECT_EQ(rec(in_b_).hidden, 1);
    frame(in_a);
    EXPECT_FALSE(shown(in_a_));
    EXPECT_FALSE(shown(in_b_));
    // A 0 clears the byte again, but the record appears only after another walk.
    f_00043fd8(culler_.addr(), 0, fbits(0.0f), 0, sp());
    frame(in_a);
    EXPECT_TRUE(shown(in_b_));
}

TEST_F(ZoneCulling, DynamicEntitiesAreRegisteredAndUnregistered) {
    // Plain numbers serve as the entities here, as registering only stores the address and does
    // not follow it.
    f_00043c84(culler_.addr(), 0x100, 0, 0, sp());
    f_00043c84(culler_.addr(), 0x200, 0, 0, sp());
    f_0004379c(culler_.addr(), 0x999, 0, 0, sp());  // never registered: nothing changes
    EXPECT_EQ(words(culler_.c.dynamicEntities, 8), (std::vector<u32>{0x100, 0x200}));
    // Entries are 8 bytes apart, so this is the second one. Both sides are set, the entry's zone
    // and the zone's own list, because unregistering uses the first to clean up the second.
    ref<DynamicEntity>(culler_.c.dynamicEntities.begin + 8).zone = b_;
    f_00046374(b_, 0x200, 0, 0, sp());
    f_0004379c(culler_.addr(), 0x200, 0, 0, sp());
    EXPECT_EQ(words(culler_.c.dynamicEntities, 8), std::vector<u32>{0x100});
    EXPECT_TRUE(words(zone(b_).entities).empty()) << "it left its zone";
    // With tracking off the update leaves them alone.
    g_cull_entity_tracking = 0;
    f_00044e04(culler_.addr(), 0, 0, 0, sp());
    // The switch is global, so it is turned back on at once for the tests that follow.
    g_cull_entity_tracking = 1;
    EXPECT_EQ(ref<DynamicEntity>(culler_.c.dynamicEntities.begin).zone, 0u);
}

TEST_F(ZoneCulling, EntitiesOfAWalkedZoneAreShownByTheirBoxOrWithoutOneByTheirPosition) {
    const Vec4 in_view{0, 1.5f, 0, 1}, wide{200, 8, 0, 1};
    struct Case {
        const char* what;
        bool has_box;
        Vec4 at;
        BoundingBox box;
        u32 flags;
        // The last two cases set the box against the position, which shows that the box decides
        // whenever there is one.
        bool seen;
    } cases[] = {
        {"no body, in view", false, in_view, {}, 0, true},
        {"no body, wide of the view", false, wide, {}, 0, false},
        {"never shown", false, in_view, {}, EF_HIDDEN, false},
        {"its box in view, its position not", true, wide, cube(-1, 1, -1, 1, 2, 1), 0, true},
        {"its position in view, its box not", true, in_view, cube(200, 8, -1, 201, 9, 1), 0, false},
    };
    for (const Case& c : cases) {
        // A new entity for each case, so no drawn or marked state is carried over from the one
        // before.
        WalkEntity en(c.has_box, c.at, c.flags);
        en.given = c.box;
        f_00046374(b_, en.addr(), 0, 0, sp());
        frame(in_a);
        // Proves that the walk did reach B; without this an entity that was never examined would
        // pass for one found out of view.
        EXPECT_TRUE(shown(zone(b_).record)) << c.what;
        EXPECT_EQ(en.drawn(), c.seen) << c.what;
        EXPECT_EQ(en.marked(), c.seen) << c.what;
        // Taken out before the entity goes out of scope, or the zone would be left with the
        // address of a dead local for the next frame.
        f_00045fd4(b_, en.addr(), 0, 0, sp());
    }
    // With entity culling off the walk leaves them alone.
    WalkEntity en(false, in_view);
    f_00046374(b_, en.addr(), 0, 0, sp());
    g_cull_entity_culling = 0;
    frame(in_a);
    g_cull_entity_culling = 1;
    EXPECT_FALSE(en.drawn());
    f_00045fd4(b_, en.addr(), 0, 0, sp());
}

TEST_F(ZoneCulling, WithoutAPlayerTheUpdateHidesEverything) {
    // Something must be showing first, or the check that everything is hidden would hold without
    // the update doing anything.
    frame(in_a);
    f_00044f0c(culler_.addr(), gaddr(&holder_), 0, 0, sp());
    cull::list_each(culler_.c.records, [](u32 r) { EXPECT_FALSE(shown(r)); });
    EXPECT_EQ(culler_.c.currentZone, 0u);
}

}  // namespace
