// The scope token and the world's static record initialiser.
#include "game/world/scope_token.h"

#include <gtest/gtest.h>

#include "../core/kernel_test_util.h"
#include "game/core/heap.h"
#include "host.h"

namespace {

u32 sp() { return ktest::gsp(); }

TEST(ScopeTokenTest, ConstructAndDestroyTouchOnlyTheTokenWord) {
    ktest::ensure_loaded();
    u32 words[3] = {0x11111111, 0x22222222, 0x33333333};
    // The name argument is never read: an address that cannot be read would end the test.
    EXPECT_EQ(lo32(f_001a3570(gaddr(&words[1]), 4, 0, 0, sp())), gaddr(&words[1]));
    const u32 vtable = words[1];
    EXPECT_NE(vtable, 0x22222222u);
    EXPECT_EQ(words[0], 0x11111111u);
    EXPECT_EQ(words[2], 0x33333333u);
    // Slot 0 destroys in place and leaves the word; slot 1 also frees a token made with new.
    EXPECT_EQ(lo32(vcall(gaddr(&words[1]), 0)), gaddr(&words[1]));
    EXPECT_EQ(words[1], vtable);
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
    const u32 heap_token = lo32(f_0027e8e8(4, 0, 0, 0, sp()));
    ASSERT_NE(heap_token, 0u);
    f_001a3570(heap_token, 4, 0, 0, sp());
    EXPECT_EQ(lo32(vcall(heap_token, 1, 0, 0, 0, sp())), heap_token);
}

TEST(ScopeTokenTest, StaticRecordInitialiser) {
    ktest::ensure_loaded();
    const s32 want[6] = {0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0};
    bool listed = false;
    for (u32 i = 0; i < n_init; i++) listed |= init_fns[i] == g_base + guest_addr_of(f_0021b664);
    EXPECT_TRUE(listed) << "the image runs it at load";
    for (s32& w : g_extent_record) w = -5;
    f_0021b664(0, 0, 0, 0, sp());
    for (int i = 0; i < 6; i++) EXPECT_EQ(g_extent_record[i], want[i]) << i;
}

}  // namespace
