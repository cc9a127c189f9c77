// The out-of-line parts of the trigger fixture.
#include "trigger_fixture.h"

#include "game/core/heap.h"

namespace trigtest {

AppFirst::AppFirst() {
    ktest::ensure_loaded();
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
    f_00207ee8(0, 0, 0, 0, sp());
}

void node_tags(enttest::TestWorld& w) { f_000434ac(gaddr(w.game().nodeTagHelpers), 0, 0, 0, sp()); }

}  // namespace trigtest
