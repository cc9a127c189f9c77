// The upgrade station entity: what construction sets, the kind names and label keys, which kinds
// are usable, the range and use tests against the player's place and facing, the opening and
// closing fade, input routing, and the upgrade page's kind markers.
#include <cmath>

#include "../widget_test_util.h"
#include "game/ui_widgets/stations/station_blocks.h"
#include "station_fixture.h"
#include "test_support.h"

using namespace stationtest;

namespace {

// Returns a live reference into the record that f_0022f7b8 yields, at a byte offset. A value
// written here stays for later calls, so a test sets the fields it relies on before using them.
float& tuning(u32 offset) { return ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + offset); }

// The text is copied into a host string before s goes to f_00048dc4, so the result doesn't depend
// on the guest string any more.
std::u16string literal(fn_t fn, u32 arg) {
    WString s{};
    fn(gaddr(&s), arg, 0, 0, sp());
    std::u16string out = str(s);
    f_00048dc4(gaddr(&s), 0, 0, 0, sp());
    return out;
}

}  // namespace

TEST(UpgradeStation, ConstructionSetsTheStationsFields) {
    wtest::environment();
    Rig r;
    UpgradeStation& s = r.s();
    EXPECT_EQ(s.base.base.collisionGroup, 16u);
    EXPECT_EQ(s.base.base.collisionMask, 0xFEE0u);
    EXPECT_NE(s.base.base.flags & 0x80, 0u);
    EXPECT_EQ(s.kind, 0);
    EXPECT_EQ(s.pending.begin, 0u);
    EXPECT_EQ(s.state, 0);
    EXPECT_EQ(s.currentPage, 0u);
    for (u32 t : s.trees) EXPECT_EQ(t, 0u);
    for (s32 c : s.pendingCount) EXPECT_EQ(c, 0);
    // A freshly built slot has a null object but already owns a control block. The block check is
    // an ASSERT because the next line reads 12 bytes into it, and a zero pointer there would make
    // that read meaningless.
    const SharedSlot* members[] = {&s.pageTransition, &s.confirmTransition, &s.fadeGroup};
    for (const SharedSlot* m : members) {
        EXPECT_EQ(m->ptr.obj, 0u);
        ASSERT_NE(m->ptr.ctrl, 0u);
        EXPECT_EQ(load16(m->ptr.ctrl + 12), widgetshared::PLAIN_BLOCK_WORD);
    }
    EXPECT_NE(ref<u32>(s.pageTransition.ptr.ctrl), ref<u32>(s.fadeGroup.ptr.ctrl)) << "one block type each";
    EXPECT_EQ(s.screen.kind, 0);
    // The destructor frees names still pending (their effects stay).
    r.s().kind = 5;
    // Adding a name applies its effect at once: the level reads 2 after two calls with no commit
    // in between. Both names are still pending when r goes out of scope, which is what exercises
    // the destructor.
    f_0008eebc(r.station, r.text(u"energy_1"), 0, 0, sp());
    f_0008eebc(r.station, r.text(u"energy_2"), 0, 0, sp());
    EXPECT_EQ(r.p().secondUpgradeLevel, 2u);
}

TEST(UpgradeStation, KindNamesAndStatLabelKeysAreDistinctWithOneForAnyOtherValue) {
    wtest::environment();
    std::vector<std::u16string> kinds, stats;
    // The last index of each loop, 6 for kinds and 11 for labels, collects the text given for any
    // other value, so the pairwise checks also prove that the fallback differs from the real
    // entries.
    for (u32 k = 0; k < 7; k++) kinds.push_back(literal(f_00090c98, k));
    for (u32 k = 0; k < 12; k++) stats.push_back(literal(f_00083dd4, k));
    for (size_t i = 0; i < kinds.size(); i++)
        for (size_t j = i + 1; j < kinds.size(); j++) EXPECT_NE(kinds[i], kinds[j]);
    for (size_t i = 0; i < stats.size(); i++)
        for (size_t j = i + 1; j < stats.size(); j++) EXPECT_NE(stats[i], stats[j]);
    // 0xFFFFFFFF is -1 when read as signed, so this covers values below the range as well as above
    // it.
    for (u32 other : {7u, 100u, 0xFFFFFFFFu}) EXPECT_EQ(literal(f_00090c98, other), kinds[6]);
    for (u32 other : {12u, 0x80000000u}) EXPECT_EQ(literal(f_00083dd4, other), stats[11]);
}

TEST(UpgradeStation, WeaponKindsNeedAReadyWeaponThePlayersKindIsAlwaysUsable) {
    wtest::environment();
    Rig r;
    FakeWeapon ready, unready;
    // Slot and kind numbers line up: kind 1 has a ready weapon, kind 3 has one that isn't ready,
    // and 0, 2 and 4 have none. Kind 5 passes without a weapon, while 6 and 0xFFFFFFFF fall
    // outside the kinds.
    r.arm(1, ready, true);
    r.arm(3, unready, false);
    struct Case {
        u32 kind;
        bool usable;
    } cases[] = {{0, false}, {1, true}, {2, false}, {3, false},
                 {4, false}, {5, true}, {6, false}, {0xFFFFFFFF, false}};
    for (const Case& c : cases)
        EXPECT_EQ(lo32(f_0008307c(r.station, c.kind, 0, 0, sp())) & 0xFF, c.usable ? 1u : 0u) << c.kind;
}

TEST(UpgradeStation, RangeAndUseTestsWantThePlayerCloseSquarelyInFrontAndFacingIt) {
    wtest::environment();
    Rig r;
    // The cases below pin what these three bound: 3580 the reach in front (1.9 passes, 2 fails),
    // 3584 the offset to the side (0.4 passes, 0.6 fails), 3588 the radius kept free of hostiles.
    tuning(3580) = 2.0f;
    tuning(3584) = 0.5f;
    tuning(3588) = 3.0f;
    // Must come before the transform is set, since that call goes through the station's body.
    f_00126348(r.station, 0, 0, 0, sp());  // the base's build gives the station its body
    const GuestTransform here = enttest::at(0, 0, 0);
    body_set_transform(r.s().base.base.body.ptr.obj, gaddr(&here));
    const float pi = 3.14159265f;
    struct Case {
        float x, z, turn;
        bool in_range;
    } cases[] = {
        {0, 1, pi, true},       // in front, facing the station
        {0, 1.9f, pi, true},    // just inside the reach
        {0, 2, pi, false},      // exactly at the reach
        {0, 1, 0, false},       // looking the same way as the station
        {0.4f, 1, pi, true},    // a little to the side
        {0.6f, 1, pi, false},   // too far to the side
        {0, 1, pi / 2, false},  // facing across (the dot product is 0)
    };
    for (const Case& c : cases) {
        const GuestTransform t = enttest::rotated(0, 1, 0, c.turn, c.x, 0, c.z);
        body_set_transform(ref<Entity>(r.player).body.ptr.obj, gaddr(&t));
        EXPECT_EQ(lo32(f_00083590(r.station, 0, 0, 0, sp())) & 0xFF, c.in_range ? 1u : 0u)
            << c.x << " " << c.z;
    }
    // Same place and facing as the first case, which passed, so only the NaN can cause the
    // refusal. Every ordered comparison with NaN is false, so the test must accept on "closer
    // than" rather than reject on "not closer".
    tuning(3580) = NAN;
    const GuestTransform front = enttest::rotated(0, 1, 0, pi, 0, 0, 1);
    body_set_transform(ref<Entity>(r.player).body.ptr.obj, gaddr(&front));
    EXPECT_EQ(lo32(f_00083590(r.station, 0, 0, 0, sp())) & 0xFF, 0u) << "NaN fails";
    // The use tests below need the reach back, and they also rely on the player still standing at
    // z = 1 facing the station.
    tuning(3580) = 2.0f;

    // The use test: opening or open, in range, no hostile within the radius.
    for (s32 st : {0, 1, 2, 3, 6, 9}) {
        r.s().state = st;
        EXPECT_EQ(lo32(f_000836f4(r.station, 0, 0, 0, sp())) & 0xFF, st == 1 || st == 2 ? 1u : 0u) << st;
    }
    const u32 hostile = r.world.built();
    r.world.test_slots(hostile);
    r.world.list(hostile);
    u32* t = ptr<u32>(ref<Entity>(hostile).vtable);
    const u32 yes = ktest::stub_of("station_test_yes", [](u32, u32, u32, u32, u32) { return ret(1); });
    // With both entries answering 1 for this entity, its distance is the only thing that differs
    // between the two passes.
    t[68] = t[13] = yes;
    // The radius of 3 is measured from the station at the origin, not from the player: at 3.5 the
    // hostile is only 2.5 away from the player, yet use is allowed.
    for (float z : {2.5f, 3.5f}) {
        const GuestTransform at = enttest::at(0, 0, z);
        body_set_transform(ref<Entity>(hostile).body.ptr.obj, gaddr(&at));
        r.s().state = 2;
        EXPECT_EQ(lo32(f_000836f4(r.station, 0, 0, 0, sp())) & 0xFF, z > 3 ? 1u : 0u) << z;
    }
}

TEST(UpgradeStation, DrawingFadesTheGroupInWhilePagesAppearAndOutWhileLeaving) {
    wtest::environment();
    Rig r;
    SharedPtr group = uitest::new_layout(u"station_group");
    widgetshared::copy(r.s().fadeGroup.ptr, group);
    auto fade = [&] { return uielem::layout(group.obj).opacity; };
    // The fade runs over 500 ms and is clamped: state 4 gives timer / 500, state 9 gives 1 - timer
    // / 500, so 250 is 0.5 in both. The timer counts as unsigned: 0x80000000 read as negative
    // would clamp to 0, not 1.
    struct Case {
        s32 state;
        u32 timer;
        float want;
    } cases[] = {
        {4, 0, 0.0f}, {4, 250, 0.5f}, {4, 500, 1.0f}, {4, 900, 1.0f},
        {9, 0, 1.0f}, {9, 250, 0.5f}, {9, 900, 0.0f}, {4, 0x80000000u, 1.0f},
    };
    for (const Case& c : cases) {
        // -7 lies outside the clamped range, so a draw that failed to write the opacity can't pass
        // by leaving an old value behind.
        uielem::layout(group.obj).opacity = -7.0f;
        r.s().state = c.state;
        r.s().timer = c.timer;
        f_00083748(r.station, 0, 0, 0, sp());
        EXPECT_FLOAT_EQ(fade(), c.want) << c.state << " " << c.timer;
    }
    // Other states leave the fade alone; 1 and 3 draw nothing at all.
    for (s32 st : {1, 2, 3, 6, 7}) {
        uielem::layout(group.obj).opacity = -7.0f;
        r.s().state = st;
        f_00083748(r.station, 0, 0, 0, sp());
        EXPECT_EQ(fade(), -7.0f) << st;
    }
    uitest::release(group);
}

TEST(UpgradeStation, InputOutsideTheInteractiveStatesIsRefused) {
    wtest::environment();
    Rig r;
    // Apart from its kind the event is all zeros, and it is the same for each state, so the
    // refusal is tied to the state.
    UiInputEvent e{0, UiEventKind::Named, 0, 0, 0, 0};
    UiInputEvent down{0, UiEventKind::Down, 10, 10, 0, 0};
    for (s32 st : {0, 2, 5, 8, 9}) {
        r.s().state = st;
        EXPECT_EQ(lo32(f_00083868(r.station, gaddr(&e), 0, 0, sp())), 0u) << st;
    }
    // In an interactive state without a page there is nobody to take a touch.
    r.s().state = 6;
    // State 6 does accept events, but currentPage is still zero from construction, so the touch at
    // 10, 10 must come back unhandled.
    EXPECT_EQ(lo32(f_00083868(r.station, gaddr(&down), 0, 0, sp())) & 0xFF, 0u);
}

TEST(UpgradeStation, OpeningTheUpgradePageShowsOnlyTheMarkerOfTheKind) {
    wtest::environment();
    Rig r;
    SharedPtr root = uitest::new_layout(u"page_b");
    u32 markers[6];
    for (int k = 0; k < 6; k++) {
        std::u16string name = u"upg_marker_";
        name += char16_t(u'0' + k);
        markers[k] = uitest::add(root, uitest::Kind::Plain, name);
        // All six start visible, so the page has to hide five markers and not merely show one.
        ref<UiElement>(markers[k]).visible = 1;
    }
    widgetshared::copy(r.s().pageB.root.ptr, root);
    // Counted after the root is placed in pageB, so the slot's own use is included and only a
    // reference left behind by opening the page would change it.
    const s32 uses_before = uitest::uses(root);
    r.s().kind = 3;
    f_000844ac(r.station, 0, 0, 0, sp());
    // The current page is the address of a member inside the station, not a separately allocated
    // object.
    EXPECT_EQ(r.s().currentPage, r.station + offsetof(UpgradeStation, pageB));
    for (int k = 0; k < 6; k++) EXPECT_EQ(ref<UiElement>(markers[k]).visible, k == 3 ? 1 : 0) << k;
    EXPECT_EQ(uitest::uses(root), uses_before) << "the page's root is copied only for the duration";
    // A kind outside the six shows none of them.
    f_000844a4(r.station, 9, 0, 0, sp());
    // The kind is stored as given, with no clamping, so code that picks something by kind has to
    // cope with values such as 9.
    EXPECT_EQ(r.s().kind, 9);
    f_000844ac(r.station, 0, 0, 0, sp());
    // Marker 3 was left visible by the first opening, so this also shows that opening again clears
    // the earlier choice.
    for (int k = 0; k < 6; k++) EXPECT_EQ(ref<UiElement>(markers[k]).visible, 0) << k;
    uitest::release(root);
}
