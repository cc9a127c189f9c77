// The exposed-parts state: its construction switches the creature's exposed parts (on a creature
// without a rig there are none to switch) and opens, playing its opening clip at the rate of its
// variant's tuning word.
#include "behaviour_fixture.h"
#include "game/world/world_support.h"

using namespace btest;

namespace {

TEST(ExposedPartsState, FirstPhaseSwitchesTheExposedParts) {
    struct Case {
        s32 variant;
        float rate;
    };
    for (const Case& c : {Case{1, 0.25f}, Case{2, 0.75f}}) {
        Fixture fx;
        fx.animate({Fixture::clip("exposed_open", 0, 60), Fixture::clip("exposed_close", 0, 30)});
        for (u32 e : {fx.owner, fx.target}) {
            cu::wstr_empty(ref<Entity>(e).soundName, sp());
            cu::shared_empty(ref<Entity>(e).sound.ptr, sp());
        }
        // The rates of the first and the second variant.
        ref<float>(world::tuning(sp()) + 4 * 501) = 0.25f;
        ref<float>(world::tuning(sp()) + 4 * 502) = 0.75f;
        const u32 st = beh::alloc_state(sizeof(ExposedPartsState), sp());
        f_0013cf14(st, fx.machine, u32(c.variant), 0, sp());
        EXPECT_EQ(ref<ExposedPartsState>(st).phase, 0) << c.variant;
        EXPECT_EQ(units(fx.player.p.currentClip), u"exposed_open") << c.variant;
        EXPECT_FLOAT_EQ(fx.player.p.speed, c.rate) << c.variant;
        beh::destroy_state(st, sp());
    }
}

}  // namespace
