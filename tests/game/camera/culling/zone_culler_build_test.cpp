// Building the zone culler: placement of records by centre and by overlap, nested zones merged
// (and freed), named portals linked to the zones they touch or dropped to the unzoned records
// (and freed), one automatic portal per overlapping pair, the zone-control descriptions (attach,
// merge once, the late pass of a second build), zones by name, record removal and destruction
// with nothing left behind.
#include "culling_test_util.h"

namespace {

using namespace culltest;

// A level node description whose parameter block holds a zone-control kind and two names.
struct ControlDescription {
    // The word at offset 288 is the last of the 292 bytes and holds the address of the parameters.
    alignas(8) u8 body[292] = {};
    WString params[3];
    SharedControlBlock block{};
    ControlDescription(const std::u16string& kind, const std::u16string& first,
                       const std::u16string& second) {
        params[0] = text(kind);
        params[1] = text(first);
        params[2] = text(second);
        // The body now points into this same object, so a copied or moved description would still
        // refer to the strings of the old one. Keep it where it was built.
        ref<u32>(gaddr(body) + 288) = gaddr(params);
        // The use count starts at 100, so the culler taking and dropping its copy never brings it
        // to zero and never tries to free memory that belongs to the test.
        block = {0, 100, 100, 16, 0, 0};
    }
    ~ControlDescription() {
        for (WString& w : params) f_00048dc4(gaddr(&w), 0, 0, 0, sp());
    }
    // The pointer pair is a temporary; what lasts is the copy the culler makes, which raises the
    // use count in block. This description must therefore outlive the culler.
    void hand_to(u32 culler) {
        SharedPtr p{gaddr(body), gaddr(&block)};
        f_00044880(culler, gaddr(&p), 0, 0, sp());
    }
};

class ZoneCullerBuild : public ::testing::Test {
protected:
    void SetUp() override {
        scenetest::ensure_environment();
        // The counter has to exist before the culler, or the culler's first allocations would
        // escape the count.
        counting_ = std::make_unique<scenetest::CountingDefault>();
        culler_ = std::make_unique<Culler>();
    }
    void TearDown() override {
        // The culler goes first, so that the live count covers what its destruction left. When a
        // test has already reset it, this second reset does nothing.
        culler_.reset();
        EXPECT_EQ(counting_->live(), 0) << "everything the culler owned was freed";
        counting_.reset();
    }
    Culler& c() { return *culler_; }
    std::unique_ptr<scenetest::CountingDefault> counting_;
    std::unique_ptr<Culler> culler_;
};

TEST_F(ZoneCullerBuild, AnEmptyCullerHasEmptyListsAndItsOwner) {
    EXPECT_EQ(c().c.world, c().world.addr());
    EXPECT_EQ(c().c.currentZone, 0u);
    EXPECT_EQ(c().c.built, 0);
    for (const PointerList* l :
         {&c().c.unzoned, &c().c.records, &c().c.controls, &c().c.switchGroup, &c().c.fadeGroup})
        EXPECT_TRUE(cull::list_empty(*l));
}

TEST_F(ZoneCullerBuild, ObjectsAreMembersOfEveryZoneHoldingTheirCentre) {
    const u32 a = c().add_zone(cube(0, 0, 0, 10, 10, 10));
    const u32 b = c().add_zone(cube(5, 0, 0, 15, 10, 10));
    // No build runs in this test: an object gets its zones while it is being added, from its
    // centre. Here that is x = 7, inside both 0 to 10 and 5 to 15.
    const u32 both = c().add_object(cube(6, 1, 1, 8, 2, 2));
    const u32 only_a = c().add_object(cube(1, 1, 1, 2, 2, 2));
    const u32 none = c().add_object(cube(30, 1, 1, 31, 2, 2));
    EXPECT_TRUE(has(list(zone(a).members), both));
    EXPECT_TRUE(has(list(zone(b).members), both));
    EXPECT_EQ(rec(both).zone, b) << "the zone that added it last";
    EXPECT_TRUE(has(list(zone(a).members), only_a));
    EXPECT_FALSE(has(list(zone(b).members), only_a));
    EXPECT_EQ(c().unzoned(), std::vector<u32>{none});
    // Placing the same record again finds no zone for its centre at x = 30.5 and must leave the
    // single entry in the unzoned list as it is.
    f_000457a0(c().addr(), none, 0, 0, sp());
    EXPECT_EQ(c().unzoned().size(), 1u) << "not listed twice";
}

TEST_F(ZoneCullerBuild, ANestedZoneIsMergedIntoTheOneAroundIt) {
    // The inner zone is added before the outer one, so the merge cannot lean on the larger zone
    // coming first.
    const u32 inner = c().add_zone(cube(2, 2, 2, 4, 4, 4), u"closet_zone");
    const u32 outer = c().add_zone(cube(0, 0, 0, 10, 10, 10), u"house_zone");
    // Read before the build, because the merge frees the inner zone and its address must not be
    // followed afterwards. The record survives as a member of the outer zone.
    const u32 inner_record = zone(inner).record;
    const u32 thing = record(cube(2.5f, 2.5f, 2.5f, 3, 3, 3));
    f_000463bc(inner, thing, 0, 0, sp());
    // A record made by hand is unknown to the culler until it is listed here; from then on the
    // culler owns it and frees it.
    cull::list_append(c().c.records, thing, sp());
    c().build();
    EXPECT_EQ(c().zones(), std::vector<u32>{outer});
    const auto members = list(zone(outer).members);
    EXPECT_TRUE(has(members, inner_record));
    EXPECT_TRUE(has(members, thing));
    EXPECT_EQ(rec(inner_record).zone, outer);
    EXPECT_EQ(rec(thing).zone, outer);
    EXPECT_EQ(c().c.built, 1);
}

TEST_F(ZoneCullerBuild, OverlappingZonesGetExactlyOneOpenAutomaticPortal) {
    const u32 a = c().add_zone(cube(0, 0, 0, 10, 10, 10));
    const u32 b = c().add_zone(cube(10.2f, 0, 0, 20, 10, 10));  // apart, but within the margins
    const u32 far = c().add_zone(cube(50, 0, 0, 60, 10, 10));
    c().build();
    ASSERT_EQ(c().portals().size(), 1u);
    const u32 p = c().portals()[0];
    EXPECT_EQ(portal(p).open, 1);
    // Which zone of the pair becomes zoneA is left open, so both orders are accepted.
    EXPECT_TRUE((portal(p).zoneA == a && portal(p).zoneB == b) ||
                (portal(p).zoneA == b && portal(p).zoneB == a));
    EXPECT_TRUE(has(list(c().c.records), portal(p).record)) << "its record belongs to the culler";
    EXPECT_EQ(words(zone(a).portals), std::vector<u32>{p});
    EXPECT_EQ(words(zone(b).portals), std::vector<u32>{p});
    EXPECT_TRUE(words(zone(far).portals).empty());
    // The portal grows both zones to its centre: the gap is now inside both.
    const Vec4 gap{10.1f, 5, 5, 0};
    // The point at x = 10.1 lies past the first zone's old end at 10 and before the second zone's
    // old start at 10.2, so it is inside both only after they have grown.
    EXPECT_EQ(lo32(f_00046074(a, gaddr(&gap), 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_00046074(b, gaddr(&gap), 0, 0, sp())), 1u);
}

TEST_F(ZoneCullerBuild, ANamedPortalLinksTheZonesItTouchesAndNeedsNoAutomaticOne) {
    const u32 a = c().add_zone(cube(0, 0, 0, 10, 10, 10));
    const u32 b = c().add_zone(cube(10, 0, 0, 20, 10, 10));
    // The door spans 9.9 to 10.1 and so straddles the shared face at x = 10, touching both zones.
    const u32 door = c().add_portal(cube(9.9f, 2, 2, 10.1f, 8, 8));
    c().build();
    EXPECT_EQ(c().portals(), std::vector<u32>{door}) << "no automatic portal beside the named one";
    EXPECT_EQ(portal(door).zoneA, a);
    EXPECT_EQ(portal(door).zoneB, b);
    // A named portal keeps the closed state it was added with, whereas an automatic one starts
    // open.
    EXPECT_EQ(portal(door).open, 0);
}

TEST_F(ZoneCullerBuild, APortalTouchingOneZoneBecomesAnUnzonedObject) {
    c().add_zone(cube(0, 0, 0, 10, 10, 10));
    c().add_zone(cube(30, 0, 0, 40, 10, 10));
    const u32 lonely = c().add_portal(cube(-0.1f, 2, 2, 0.1f, 8, 8));
    // The record's address is taken now because the build frees the portal that holds it.
    const u32 lonely_record = portal(lonely).record;
    const u32 nowhere = c().add_portal(cube(100, 0, 0, 101, 1, 1));
    const u32 nowhere_record = portal(nowhere).record;
    c().build();
    EXPECT_TRUE(c().portals().empty());
    // The overlap pass puts the first into the zone it touches; the second stays unzoned.
    EXPECT_TRUE(has(list(zone(c().zones()[0]).members), lonely_record));
    EXPECT_EQ(c().unzoned(), std::vector<u32>{nowhere_record});
    EXPECT_TRUE(has(list(c().c.records), nowhere_record)) << "the record stays the culler's";
}

TEST_F(ZoneCullerBuild, WithoutZonesEveryObjectStaysUnzoned) {
    const u32 o1 = c().add_object(cube(0, 0, 0, 1, 1, 1));
    const u32 o2 = c().add_object(cube(5, 0, 0, 6, 1, 1));
    c().build();
    // The comparison is of whole lists, so the order in which the objects were added must be kept
    // too.
    EXPECT_EQ(c().unzoned(), (std::vector<u32>{o1, o2}));
}

TEST_F(ZoneCullerBuild, UnzonedRecordsAreTakenByOverlapOrByAMembersBox) {
    const u32 z = c().add_zone(cube(0, 0, 0, 10, 10, 10));
    // The centre is at x = 10.5, past the zone's end at 10, while the box begins at 9, so only the
    // overlap pass can place it.
    const u32 edge = c().add_object(cube(9, 0, 0, 12, 1, 1));     // centre outside, box overlapping
    const u32 member = c().add_object(cube(8, 8, 8, 9, 9, 9));    // inside
    // Widened only after the record has been placed: the new box has its centre at x = 11.5 and
    // would not have been taken in by it.
    rec(member).box = cube(8, 8, 8, 15, 9, 9);                    // reaching out of the zone
    // It starts at x = 14, beyond the zone's end at 10 but inside the member's widened box, which
    // reaches 15.
    const u32 beside = c().add_object(cube(14, 8, 8, 16, 9, 9));  // overlaps only that member
    c().build();
    EXPECT_TRUE(c().unzoned().empty());
    const auto members = list(zone(z).members);
    EXPECT_TRUE(has(members, edge));
    EXPECT_TRUE(has(members, beside));
}

TEST_F(ZoneCullerBuild, ZoneControlAttachesRecordsAndMergesZonesOnce) {
    const u32 hall = c().add_zone(cube(0, 0, 0, 10, 10, 10), u"hall");
    c().add_zone(cube(50, 0, 0, 60, 10, 10), u"annex");
    // The lamp stands at x = 100, far from both zones, so nothing but the attach description can
    // bring it into one.
    const u32 lamp = record(cube(100, 0, 0, 101, 1, 1), u"lamp");
    // The 1 is a mere non-zero mark, not the address of a node.
    rec(lamp).node = 1;  // attach looks for records that have a node
    cull::list_append(c().c.records, lamp, sp());
    cull::list_append(c().c.unzoned, lamp, sp());
    ControlDescription attach(u"attach", u"lamp", u"annex");
    ControlDescription merge(u"merge", u"annex", u"hall");
    ControlDescription again(u"merge", u"annex", u"hall");
    ControlDescription other(u"ignore", u"hall", u"annex");
    // The order of handing over matters: the lamp joins the annex first and then moves to the hall
    // with it. The second merge finds no annex zone left to merge.
    for (auto* d : {&attach, &merge, &again, &other}) d->hand_to(c().addr());
    u32 held = 0;
    // The list is circular, so the walk ends when it comes back to the list head, not at a null
    // link.
    for (u32 n = c().c.controls.first; n != gaddr(&c().c.controls); n = ref<ControlListNode>(n).next) held++;
    EXPECT_EQ(held, 4u);
    EXPECT_EQ(attach.block.use_count, 101u) << "a counted copy";
    c().build();
    EXPECT_EQ(c().zones(), std::vector<u32>{hall}) << "merged once, the first into the second";
    EXPECT_TRUE(has(list(zone(hall).members), lamp)) << "attached to the annex, merged with it";
    EXPECT_FALSE(has(c().unzoned(), lamp));
    EXPECT_EQ(lo32(f_00044180(c().addr(), gaddr(&merge.params[1]), 0, 0, sp())), hall)
        << "the annex's name now finds the zone its record belongs to";
    // The mark is cleared before the culler is destroyed, so that its destruction does not meet 1
    // as a node address.
    rec(lamp).node = 0;
    // The descriptions are locals and die at the end of the test body, before TearDown, so waiting
    // for the reset there would be too late for the use counts.
    culler_.reset();  // before the descriptions it holds copies of
}

TEST_F(ZoneCullerBuild, ALaterBuildRunsOnlyTheLateAttachPass) {
    const u32 hall = c().add_zone(cube(0, 0, 0, 10, 10, 10), u"hall");
    c().add_zone(cube(2, 2, 2, 3, 3, 3), u"closet");
    c().build();
    ASSERT_EQ(c().zones(), std::vector<u32>{hall});
    // Both records share one box far from the hall and differ only in name, so the different
    // outcome can come only from the name.
    const u32 early = record(cube(100, 0, 0, 101, 1, 1), u"crate");
    const u32 late = record(cube(100, 0, 0, 101, 1, 1), u"crate_late");
    for (u32 r : {early, late}) {
        rec(r).node = 1;
        cull::list_append(c().c.records, r, sp());
    }
    ControlDescription a(u"attach", u"crate", u"hall"), b(u"attach", u"crate_late", u"hall");
    a.hand_to(c().addr());
    b.hand_to(c().addr());
    c().add_zone(cube(200, 0, 0, 210, 10, 10), u"new");  // a later zone is not merged or linked
    c().build();
    EXPECT_TRUE(has(list(zone(hall).members), late));
    EXPECT_FALSE(has(list(zone(hall).members), early)) << "without the filter tag it waits";
    // The two are the hall and the new zone; the closet went into the hall in the first build.
    EXPECT_EQ(c().zones().size(), 2u);
    rec(early).node = rec(late).node = 0;
    culler_.reset();  // before the descriptions it holds copies of
}

TEST_F(ZoneCullerBuild, ZonesByNameAndRecordRemoval) {
    const u32 hall = c().add_zone(cube(0, 0, 0, 10, 10, 10), u"hall");
    const u32 chair = c().add_object(cube(1, 1, 1, 2, 2, 2), u"chair");
    WString name = text(u"hall"), thing = text(u"chair"), missing = text(u"attic");
    EXPECT_EQ(lo32(f_00044180(c().addr(), gaddr(&name), 0, 0, sp())), hall);
    EXPECT_EQ(lo32(f_00044180(c().addr(), gaddr(&thing), 0, 0, sp())), hall)
        << "the zone of the named record";
    EXPECT_EQ(lo32(f_00044180(c().addr(), gaddr(&missing), 0, 0, sp())), 0u);
    // The chair now sits in three lists, the records, the hall's members and this group, and a
    // single removal has to clear them all.
    cull::list_append(c().c.fadeGroup, chair, sp());
    f_0004508c(c().addr(), chair, 0, 0, sp());
    // From here on the chair's address is only compared, never followed.
    EXPECT_FALSE(has(list(c().c.records), chair));
    EXPECT_FALSE(has(list(zone(hall).members), chair));
    EXPECT_TRUE(cull::list_empty(c().c.fadeGroup));
    for (WString* w : {&name, &thing, &missing}) f_00048dc4(gaddr(w), 0, 0, 0, sp());
}

TEST_F(ZoneCullerBuild, TheFirstHalfOfTheDestructionLeavesAnUnbuiltCuller) {
    c().add_zone(cube(0, 0, 0, 10, 10, 10));
    c().add_object(cube(1, 1, 1, 2, 2, 2));
    c().build();
    // Set by hand, since no walk has run, so that the check below can see it being cleared.
    c().c.currentZone = c().zones()[0];
    // TearDown still destroys the culler after this, so the full destruction must also cope with
    // lists that are already empty.
    f_00043d80(c().addr(), 0, 0, 0, sp());
    EXPECT_TRUE(c().zones().empty());
    EXPECT_TRUE(cull::list_empty(c().c.records));
    EXPECT_EQ(c().c.currentZone, 0u);
    EXPECT_EQ(c().c.built, 0);
}

TEST(ZoneCullerScanner, ANodeWithAnIgnoreTagGetsNoRecord) {
    scenetest::ensure_environment();
    Culler c;
    for (const char16_t* tags : {u"crate_nocull_zone", u"x_editor", u"_marker_portal"}) {
        WString t = text(tags), n = text(u"n");
        EXPECT_EQ(lo32(f_00045ab4(c.addr(), gaddr(&t), gaddr(&n), 0, sp())), 0u);
        f_00048dc4(gaddr(&t), 0, 0, 0, sp());
        f_00048dc4(gaddr(&n), 0, 0, 0, sp());
    }
    EXPECT_TRUE(cull::list_empty(c.c.records));
}

}  // namespace
