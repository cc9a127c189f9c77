// The navigation graph build: it starts by clearing the graph of the navigation code, which is
// not translated yet, so the build is run in a child process up to that call.
#include "../shell/child_stop.h"
#include "world_test_util.h"

namespace {

using namespace worldtest;

TEST(NavigationBuild, StartsByClearingTheGraph) {
    ensure_environment();
    auto r = childstop::run([] {
        static BareWorld w;
        f_00222404(w.addr(), 0, 0, 0, sp());
    });
    EXPECT_TRUE(childstop::stopped_at(r, "f_001a1280")) << r.err;
}

}  // namespace
