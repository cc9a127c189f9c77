// Every test leaves the process's default allocator as it found it, or as the game's own start-up
// sets it. A test that lends the process an allocator of its own and lets it go with the test
// leaves every later test of the process, and every object the game made meanwhile, an allocator
// that is no longer there (its memory then holds whatever the next test puts there). Such a test
// fails here, and the allocator it found is put back.
#include <gtest/gtest.h>

#include <string>

#include "game/core/heap.h"

namespace {

class DefaultAllocatorGuard : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override { found_ = g_default_allocator; }
    void OnTestEnd(const testing::TestInfo& info) override {
        const u32 left = g_default_allocator;
        if (left == found_ || left == 0 || left == gaddr(&g_static_heap_allocator)) return;
        g_default_allocator = found_;
        ADD_FAILURE() << info.test_suite_name() << "." << info.name()
                      << " left the process's default allocator at one of its own; a test that lends "
                         "the process an allocator puts the one it found back when it ends";
    }

private:
    u32 found_ = 0;
};

}  // namespace

// Every test executable links this unit (its listener checks each test).
extern "C" const int cv_default_allocator_guard_anchor = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new DefaultAllocatorGuard);
    return 1;
}();
