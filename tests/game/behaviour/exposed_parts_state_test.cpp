// The exposed-parts state: its first phase switches the creature's exposed parts, a creature
// operation, before anything else (the phases after it need the creature classes).
#include "../shell/child_stop.h"
#include "behaviour_fixture.h"

using namespace btest;

namespace {

TEST(ExposedPartsState, FirstPhaseSwitchesTheExposedParts) {
    const auto r = childstop::run([] {
        static Fixture fx;
        const u32 st = beh::alloc_state(sizeof(ExposedPartsState), sp());
        f_0013cf14(st, fx.machine, 1, 0, sp());
    });
    EXPECT_TRUE(childstop::stopped_at(r, "f_001620e8")) << r.err;
}

}  // namespace
