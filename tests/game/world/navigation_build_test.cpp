// The navigation graph build: it starts by clearing the graph, and a world without a level
// definition then has nothing to add.
#include "../shell/child_stop.h"
#include "world_test_util.h"

namespace {

using namespace worldtest;

TEST(NavigationBuild, StartsByClearingTheGraph) {
    ensure_environment();
    auto r = childstop::run([] {
        static BareWorld w;
        const u32 graph = gaddr(w.g->navGraph);
        for (u32 head : {graph, graph + 12}) ref<u32>(head) = ref<u32>(head + 4) = head;
        f_00222404(w.addr(), 0, 0, 0, sp());
        std::printf("empty=%d\n", ref<u32>(graph) == graph && ref<u32>(graph + 12) == graph + 12);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("empty=1"), std::string::npos) << r.out;
}

}  // namespace
