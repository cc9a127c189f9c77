// The loot container: its class test, its build (markers that need sight, facing and the
// corridor at the tuning range), and its opening, automatic opening and load, which reach the
// save store (not available to these tests) after what the container decides itself.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "entity_fixture.h"
#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/gamedata/profile_layout.h"

using namespace enttest;

namespace {

TEST(LootContainer, ClassTestAnswersForItselfTheHotspotAndTheEntity) {
    ktest::ensure_loaded();
    const struct {
        u32 id, answer;
    } rows[] = {{882014, 1}, {882011, 1}, {882000, 1}, {882015, 0}, {882013, 0}};
    for (const auto& row : rows) EXPECT_EQ(lo32(f_0012c6a4(0, row.id, 0, 0, sp())), row.answer) << row.id;
}

const HotspotEntity* g_box = nullptr;
void report_box() {
    std::printf("markers=%d sight=%d facing=%d corridor=%d range=%g group=%d mask=%x nearOnly=%d\n",
                g_box->markersEnabled, g_box->needsSight, g_box->facingTest, g_box->corridorTest,
                g_box->range, g_box->base.collisionGroup, g_box->base.collisionMask,
                (g_box->base.flags & EF_UPDATE_NEAR_ONLY) ? 1 : 0);
    std::fflush(stdout);
}

// A named container on the fixture world, reporting its marker state when the child stops.
u32 child_container() {
    TestWorld& w = *new TestWorld;
    const u32 e = gaddr(std::calloc(1, HOTSPOT_SIZE));
    f_0012c7fc(e, w.addr(), 10, 0, sp());
    cu::wstr_literal(ref<Entity>(e).name, u"crate_1", sp());
    // The position comes from the body, as the tests' entities have it.
    static u32 table[HOTSPOT_PRIMARY_SLOTS];
    std::memcpy(table, ptr<u32>(ref<Entity>(e).vtable), sizeof table);
    table[EntitySlot::GetBody] = ktest::stub_of("entity_test_body", test_get_body);
    table[EntitySlot::GetPosition] = ktest::stub_of("entity_test_position", test_get_position);
    ref<Entity>(e).vtable = gaddr(table);
    f_0017f5f8(e, 0, 0, 0, sp());
    g_box = &ref<HotspotEntity>(e);
    std::atexit(report_box);
    return e;
}

TEST(LootContainer, BuildUsesAllThreeMarkerTestsAtTheTuningRange) {
    const auto r = cvtest::run_in_child([] {
        const u32 e = child_container();
        const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
        ref<float>(tuning + 3364) = 4.25f;
        vcall(e, EntitySlot::Build, 0, 0, 0, sp());
        report_box();
    });
    EXPECT_EQ(r.status, 0) << "the build runs through, its touch handler included: " << r.err;
    EXPECT_EQ(r.out, "markers=1 sight=1 facing=1 corridor=1 range=4.25 group=16 mask=fee0 nearOnly=1\n");
}

// The clip a container plays, reported with its markers; the child ends there, before the item
// is chosen and spawned (the world's spawn of the item is beyond these tests).
// The play-clip operation takes the clip name's terminated UTF-16 units.
uint64_t report_clip(u32 e, u32 clip, u32, u32, u32) {
    const std::u16string name(ptr<char16_t>(clip));
    std::printf("clip=%s markers=%d\n", std::string(name.begin(), name.end()).c_str(),
                ref<HotspotEntity>(e).markersEnabled);
    std::fflush(stdout);
    std::_Exit(0);
}

// Without a save slot nothing is saved or read: the load leaves the markers on, and the
// automatic opening does nothing without an item definition; a tap turns the markers off before
// it plays the opening clip.
TEST(LootContainer, WithoutASaveSlotLoadAndAutomaticOpeningLeaveItClosed) {
    const auto r = cvtest::run_in_child([] {
        const u32 e = child_container();
        vcall(e, EntitySlot::Load, 0, 0, 0, sp());
        vcall(e, 26, 0, 0, 0, sp());
        report_box();
        ptr<u32>(ref<Entity>(e).vtable)[EntitySlot::PlayClip] = ktest::stub_of("loot_test_clip", report_clip);
        vcall(e, HotspotSlot::TapReaction, 0, 0, 0, sp());
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("markers=1 ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nclip=open markers=0\n"), std::string::npos) << r.out << r.err;
}

}  // namespace
