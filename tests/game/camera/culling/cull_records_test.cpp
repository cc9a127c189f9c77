// The culler's records, portals and zones: records from boxes and their visible state, the tag
// search and the extension test, closed and automatic portals and their other side, zone
// membership with extension records, the zone point test, neighbours through open portals, the
// entity vector and the merge of one zone into another.
#include "culling_test_util.h"

namespace {

using namespace culltest;

// The box is compared byte for byte, so its w words, centre and radius must be copied along with
// the corners. With no node, the visible state is read from and written to the record's own byte.
TEST(CullRecords, ARecordFromABoxHasNoNameNoNodeAndItsOwnVisibleByte) {
    scenetest::ensure_environment();
    const BoundingBox b = cube(0, 0, 0, 1, 2, 3);
    const u32 r = record(b);
    EXPECT_EQ(rec(r).zone, 0u);
    EXPECT_EQ(wstring_length(rec(r).name), 0u);
    EXPECT_EQ(std::memcmp(&rec(r).box, &b, sizeof b), 0);
    EXPECT_EQ(rec(r).node, 0u);
    EXPECT_EQ(rec(r).hidden, 0);
    EXPECT_EQ(lo32(f_00042e38(r, 0, 0, 0, sp())), 0u);
    f_00042f1c(r, 1, 0, 0, sp());
    EXPECT_EQ(rec(r).visible, 1);
    EXPECT_EQ(lo32(f_00042e38(r, 0, 0, 0, sp())), 1u);
}

TEST(CullRecords, WithANodeTheVisibleStateIsTheNodesRenderingSwitch) {
    scenetest::ensure_environment();
    const u32 r = record(cube(0, 0, 0, 1, 1, 1));
    const u32 node = scenetest::new_node();
    // Writing the field directly takes no reference, so the node must stay alive until the last
    // call that uses the record.
    rec(r).node = node;
    f_00042f1c(r, 0, 0, 0, sp());
    EXPECT_EQ(ref<Node>(node).rendering_enabled, 0);
    // Only the low byte of the result is compared here.
    EXPECT_EQ(lo32(f_00042e38(r, 0, 0, 0, sp())) & 0xFF, 0u);
    f_00042f1c(r, 1, 0, 0, sp());
    EXPECT_EQ(ref<Node>(node).rendering_enabled, 1);
    EXPECT_EQ(rec(r).visible, 0) << "the byte is for records without a node";
    scenetest::drop(node);
}

TEST(CullRecords, BoxOperationsOnTheRecord) {
    scenetest::ensure_environment();
    const u32 r = record(cube(0, 0, 0, 1, 1, 1));
    const Vec4 p{3, 0.5f, 0.5f, 0};
    f_00042f3c(r, gaddr(&p), 0, 0, sp());
    EXPECT_EQ(rec(r).box.max.x, 3.0f);
    const BoundingBox o = cube(-2, 0, 0, 0, 0, 0);
    f_00042f34(r, gaddr(&o), 0, 0, sp());
    EXPECT_EQ(rec(r).box.min.x, -2.0f);
    const Vec4 a{5, 5, 5, 0}, b{4, 4, 4, 0};
    // This call replaces the box instead of growing it: growing would have kept min.x at -2. The
    // corners are given high first and still come out sorted.
    f_00042f44(r, gaddr(&a), gaddr(&b), 0, sp());
    EXPECT_EQ(rec(r).box.min.x, 4.0f);
    EXPECT_EQ(rec(r).box.max.x, 5.0f);
}

TEST(CullRecords, TagsAreFoundAsSubstringsAndTheExtensionTestHonoursItsExclusion) {
    scenetest::ensure_environment();
    WString w = text(u"hall_zone_ext");
    // The tag's length is passed in UTF-16 units, and the result is the index of the match: the
    // underscore of "_zone" is unit 4 of "hall_zone_ext". A missing tag gives -1, hence the signed
    // cast.
    EXPECT_EQ(s32(lo32(f_00043010(gaddr(&w), gaddr(u"_zone"), 5, 0, sp()))), 4);
    EXPECT_EQ(s32(lo32(f_00043010(gaddr(&w), gaddr(u"_room"), 5, 0, sp()))), -1);
    EXPECT_EQ(s32(lo32(f_00043010(gaddr(&w), gaddr(u""), 0, 0, sp()))), 0) << "an empty tag is found at 0";
    // "wing_ext_noext" does contain "_ext", so only the exclusion turns it down. "wing_noext"
    // fails even without it, as "_ext" is not a substring, and "_EXT" shows that case matters.
    const struct {
        std::u16string name;
        u32 extension;
    } cases[] = {
        {u"wing_ext", 1}, {u"wing", 0}, {u"wing_ext_noext", 0}, {u"wing_noext", 0}, {u"_EXT", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lo32(f_00043070(record(cube(0, 0, 0, 1, 1, 1), c.name), 0, 0, 0, sp())), c.extension)
            << std::string(c.name.begin(), c.name.end());
}

TEST(CullPortals, ClosedAndAutomaticPortalsAndTheirOtherSide) {
    scenetest::ensure_environment();
    const u32 a = new_zone(record(cube(0, 0, 0, 4, 4, 4)));
    const u32 b = new_zone(record(cube(4, 0, 0, 8, 4, 4)));
    const u32 own = record(cube(3.9f, 1, 1, 4.1f, 3, 3));
    const u32 p = allocate(sizeof(CullPortal));
    // A portal made around an existing record starts closed and without zones; joining it to two
    // zones is a separate step.
    f_00043344(p, own, 0, 0, sp());
    EXPECT_EQ(portal(p).open, 0);
    EXPECT_EQ(portal(p).record, own);
    EXPECT_EQ(portal(p).zoneA, 0u);
    EXPECT_EQ(lo32(f_000433a8(p, 0, 0, 0, sp())), 0u) << "without two zones nothing grows";
    // Joining sets both sides of the portal and appends it to the portal vector of each zone.
    f_000433fc(p, a, b, 0, sp());
    EXPECT_EQ(words(zone(a).portals), std::vector<u32>{p});
    EXPECT_EQ(words(zone(b).portals), std::vector<u32>{p});
    EXPECT_EQ(lo32(f_00043364(p, a, 0, 0, sp())), b);
    EXPECT_EQ(lo32(f_00043364(p, b, 0, 0, sp())), a);
    f_0004335c(p, 1, 0, 0, sp());
    EXPECT_EQ(portal(p).open, 1);

    const BoundingBox opening = cube(3, 0, 0, 5, 4, 4);
    const u32 q = allocate(sizeof(CullPortal));
    // This form does it all in one call: it makes a record from the box, joins the zones and
    // leaves the portal open.
    f_00043428(q, gaddr(&opening), a, a, sp());
    EXPECT_EQ(portal(q).open, 1);
    ASSERT_NE(portal(q).record, 0u);
    EXPECT_EQ(std::memcmp(&rec(portal(q).record).box, &opening, sizeof opening), 0);
    EXPECT_EQ(lo32(f_00043364(q, a, 0, 0, sp())), a) << "a portal between a zone and itself leads back";
    // The three entries are p once and q twice, because nothing filters out a duplicate when both
    // sides are the same zone.
    EXPECT_EQ(words(zone(a).portals).size(), 3u) << "appended to both sides, here the same zone";

    // Growing: each zone's box takes in the centre of the portal's box.
    const u32 c = new_zone(record(cube(10, 0, 0, 12, 2, 2)));
    const u32 d = new_zone(record(cube(20, 0, 0, 22, 2, 2)));
    const u32 far = allocate(sizeof(CullPortal));
    // The portal's box spans 15 to 17 on x, so its centre is 16: zone c grows from 12 up to 16 and
    // zone d from 20 down to 16. The portal was never opened, so growing does not depend on that.
    f_00043344(far, record(cube(15, 0, 0, 17, 2, 2)), 0, 0, sp());
    f_000433fc(far, c, d, 0, sp());
    EXPECT_EQ(lo32(f_000433a8(far, 0, 0, 0, sp())), 1u);
    EXPECT_EQ(rec(zone(c).record).box.max.x, 16.0f);
    EXPECT_EQ(rec(zone(d).record).box.min.x, 16.0f);
}

TEST(CullZones, MembersExtensionsAndThePointTest) {
    scenetest::ensure_environment();
    const u32 z = new_zone(record(cube(0, 0, 0, 4, 4, 4), u"hall_zone"));
    const u32 plain = record(cube(1, 1, 1, 2, 2, 2), u"chair");
    const u32 ext = record(cube(4, 0, 0, 6, 4, 4), u"alcove_ext");
    f_000463bc(z, plain, 0, 0, sp());
    // The "_ext" in its name puts this record on the extension list as well as the member list.
    f_000463bc(z, ext, 0, 0, sp());
    EXPECT_EQ(list(zone(z).members), (std::vector<u32>{plain, ext}));
    EXPECT_EQ(list(zone(z).extensions), std::vector<u32>{ext});
    EXPECT_EQ(rec(plain).zone, z);
    // The point at x = 5 is outside the zone's own box, which ends at 4, and counts as inside only
    // through the alcove's box, 4 to 6. The corner (4, 4, 4) shows that boundaries are included.
    const struct {
        Vec4 p;
        u32 inside;
    } points[] = {
        {{2, 2, 2, 0}, 1}, {{4, 4, 4, 0}, 1}, {{5, 2, 2, 0}, 1}, {{7, 2, 2, 0}, 0}, {{2, 5, 2, 0}, 0}};
    for (const auto& c : points)
        EXPECT_EQ(lo32(f_00046074(z, gaddr(&c.p), 0, 0, sp())), c.inside) << c.p.x << "," << c.p.y;

    // Removal from a zone that is not the record's own keeps its owner.
    const u32 other = new_zone(record(cube(10, 0, 0, 11, 1, 1)));
    // Adding a record to a second zone makes that zone its owner.
    f_000463bc(other, plain, 0, 0, sp());
    EXPECT_EQ(rec(plain).zone, other);
    f_00046150(z, plain, 0, 0, sp());
    EXPECT_EQ(list(zone(z).members), std::vector<u32>{ext});
    EXPECT_EQ(rec(plain).zone, other);
    // Removal from the owning zone does clear the record's zone.
    f_00046150(other, plain, 0, 0, sp());
    EXPECT_EQ(rec(plain).zone, 0u);
    // A single removal has to take an extension off both lists.
    f_00046150(z, ext, 0, 0, sp());
    EXPECT_TRUE(list(zone(z).extensions).empty());
}

TEST(CullZones, NeighboursJoinedAndEntities) {
    scenetest::ensure_environment();
    const u32 a = new_zone(record(cube(0, 0, 0, 1, 1, 1)));
    const u32 b = new_zone(record(cube(1, 0, 0, 2, 1, 1)));
    const u32 c = new_zone(record(cube(2, 0, 0, 3, 1, 1)));
    ObjectVector out{0, 0, 0, 0};
    f_000466fc(a, gaddr(&out), 0, 0, sp());
    EXPECT_TRUE(words(out).empty()) << "no portals, no neighbours";
    const u32 ab = allocate(sizeof(CullPortal)), ac = allocate(sizeof(CullPortal));
    f_00043344(ab, record(cube(0, 0, 0, 1, 1, 1)), 0, 0, sp());
    f_00043344(ac, record(cube(0, 0, 0, 1, 1, 1)), 0, 0, sp());
    f_000433fc(ab, a, b, 0, sp());
    // Zone a is the second side here and the first side of ab, so the search must find the
    // neighbour from either side.
    f_000433fc(ac, c, a, 0, sp());
    f_0004335c(ab, 1, 0, 0, sp());
    f_000466fc(a, gaddr(&out), 0, 0, sp());
    EXPECT_EQ(words(out), (std::vector<u32>{b, c}));
    // The vector still held b and c from the previous call; getting b alone shows that the call
    // starts the result afresh and does not append.
    f_000466fc(a, gaddr(&out), 1, 0, sp());
    EXPECT_EQ(words(out), std::vector<u32>{b}) << "open portals only";
    cull::vec_free(out, sp());
    // The portal between a and c is closed, so this test asks only whether a portal joins them.
    // Zones b and c merely share the neighbour a, which does not count.
    EXPECT_EQ(lo32(f_000460d0(a, c, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_000460d0(b, c, 0, 0, sp())), 0u);
    const u32 extra = allocate(sizeof(CullPortal));
    // Unlike joining, this appends the portal to one zone only. The new portal has no zones set
    // up, so it comes after the neighbour checks.
    f_0004621c(b, extra, 0, 0, sp());
    EXPECT_EQ(words(zone(b).portals).back(), extra);

    // The entities are plain numbers here, as the test only compares them.
    for (u32 e : {11u, 22u, 33u}) f_00046374(a, e, 0, 0, sp());
    // Removal fills the gap with the last element, so 11, 22, 33 becomes 33, 22: the order of
    // entities is not kept.
    f_00045fd4(a, 11, 0, 0, sp());
    EXPECT_EQ(words(zone(a).entities), (std::vector<u32>{33, 22})) << "the last one takes the place";
    // Removing an entity that is not there changes nothing.
    f_00045fd4(a, 99, 0, 0, sp());
    EXPECT_EQ(words(zone(a).entities).size(), 2u);
}

// Zone b's own record becomes an ordinary member of a, which gives three members: m1, m2 and rb.
// Zone a's own record ra is not among them.
TEST(CullZones, MergingMovesTheOtherZonesRecordAndMembersIn) {
    scenetest::ensure_environment();
    const u32 ra = record(cube(0, 0, 0, 4, 4, 4), u"a_zone");
    const u32 rb = record(cube(1, 1, 1, 6, 2, 2), u"b_zone_ext");
    const u32 a = new_zone(ra), b = new_zone(rb);
    const u32 m1 = record(cube(0, 0, 0, 1, 1, 1), u"m1");
    const u32 m2 = record(cube(5, 1, 1, 6, 2, 2), u"m2_ext");
    f_000463bc(a, m1, 0, 0, sp());
    f_000463bc(b, m2, 0, 0, sp());
    f_00046474(a, b, 0, 0, sp());
    const auto members = list(zone(a).members);
    EXPECT_EQ(members.size(), 3u);
    for (u32 r : {m1, m2, rb}) EXPECT_TRUE(has(members, r));
    const auto ext = list(zone(a).extensions);
    // Both names contain "_ext", so the moved records must show up as extensions of a too.
    EXPECT_TRUE(has(ext, m2) && has(ext, rb));
    EXPECT_TRUE(list(zone(b).members).empty());
    EXPECT_TRUE(list(zone(b).extensions).empty());
    // Each moved record must name a as its zone, or a later removal would not treat a as the
    // owner.
    for (u32 r : {m1, m2, rb}) EXPECT_EQ(rec(r).zone, a);
    EXPECT_EQ(rec(ra).box.max.x, 6.0f) << "A's box takes in B's";
}

}  // namespace
