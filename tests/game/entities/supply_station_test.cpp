// The supply station: its class test, its build (near-only updates, a facing marker of the
// tuning range) and its tap, which hands over to the player's supply step.
#include <cstdio>
#include <string>

#include "entity_fixture.h"
#include "game/entities/hotspot/hotspot_layout.h"

using namespace enttest;

namespace {

TEST(SupplyStation, ClassTestAnswersForItselfTheHotspotAndTheEntity) {
    ktest::ensure_loaded();
    const struct {
        u32 id, answer;
    } rows[] = {{882015, 1}, {882011, 1}, {882000, 1}, {882014, 0}, {882016, 0}};
    for (const auto& row : rows) EXPECT_EQ(lo32(f_0012d0b0(0, row.id, 0, 0, sp())), row.answer) << row.id;
}

const HotspotEntity* g_station = nullptr;
void report_station() {
    std::printf("nearOnly=%d facing=%d sight=%d corridor=%d range=%g mask=%x\n",
                (g_station->base.flags & EF_UPDATE_NEAR_ONLY) ? 1 : 0, g_station->facingTest,
                g_station->needsSight, g_station->corridorTest, g_station->range,
                g_station->base.collisionMask);
    std::fflush(stdout);
}

// The build runs through, the touch handler of the in-game controls included.
TEST(SupplyStation, BuildMakesAFacingMarkerOfTheTuningRange) {
    const auto r = cvtest::run_in_child([] {
        TestWorld& w = *new TestWorld;
        const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
        ref<float>(tuning + 3372) = 7.5f;
        const u32 e = gaddr(std::calloc(1, HOTSPOT_SIZE));
        f_0012d19c(e, w.addr(), 19, 0, sp());
        g_station = &ref<HotspotEntity>(e);
        std::atexit(report_station);
        vcall(e, EntitySlot::Build, 0, 0, 0, sp());
        report_station();
    });
    EXPECT_EQ(r.status, 0) << "the build runs through, its touch handler included: " << r.err;
    EXPECT_EQ(r.out, "nearOnly=1 facing=1 sight=0 corridor=0 range=7.5 mask=fee0\n");
}

TEST(SupplyStation, TapGoesToThePlayersSupplyStepOnlyWithAPlayer) {
    TestWorld w;
    const u32 e = gaddr(std::calloc(1, HOTSPOT_SIZE));
    f_0012d19c(e, w.addr(), 19, 0, sp());
    EXPECT_EQ(lo32(vcall(e, HotspotSlot::TapReaction, 0, 0, 0, sp())), 0u) << "no player, no supply";
    const auto r = cvtest::run_in_child([&w, e] {
        w.game().target.ptr.obj = w.built();
        vcall(e, HotspotSlot::TapReaction, 0, 0, 0, sp());
    });
    // The player's refill request answers false outside the meter's draining phase.
    EXPECT_EQ(r.status, 0) << r.err;
    // The group's own destructor belongs to the in-game controls: nothing for the block to dispose.
    HotspotEntity& h = ref<HotspotEntity>(e);
    ref<cu::OwningBlock>(h.group.ptr.ctrl).object = 0;
    vcall(e, EntitySlot::Destructor, 0, 0, 0, sp());
    std::free(ptr<void>(e));
}

}  // namespace
