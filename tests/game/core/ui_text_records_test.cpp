// Text-holding records of the user-interface layer: freeing their texts, the bound callback
// path, and the text reader's refusal of other value types.
#include <gtest/gtest.h>

#include "game/core/heap.h"
#include "game/system/platform/allocation.h"
#include "kernel_test_util.h"

namespace {

// Drives two destructors, two callback invokers and a text reader on plain arrays of 32-bit words
// used as the objects. The fixture swaps the default allocator for a counting one, so the number
// of live blocks tells whether a text's storage was taken and given back. The callback test puts a
// stub behind a hand-made manager record and compares the arguments that reach it.
class KernelUiTextRecords : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        // The heap must exist before its allocator is saved, or TearDown would put back null.
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        saved = g_default_allocator;
        g_default_allocator = alloc.addr();
    }
    void TearDown() override { g_default_allocator = saved; }
    static u32 sp() { return ktest::gsp(); }
    // An object with a WString in words 2 to 6.
    void set_text(u32* object, const std::u16string& t) {
        f_00348210(gaddr(&object[5]), 0, 0, 0, sp());
        f_0003dbb0(gaddr(&object[2]), gaddr(t.data()), gaddr(t.data() + t.size()), 0, sp());
    }

    ktest::CountingAllocator alloc;
    u32 saved = 0;
};

TEST_F(KernelUiTextRecords, DestructorsFreeOwnedTextsOnly) {
    u32 owned[8] = {}, empty[8] = {};
    set_text(owned, u"label");
    set_text(empty, u"");
    // Only the five-letter text takes a block; the empty one takes none, so the count is 1 and not
    // 2.
    EXPECT_EQ(alloc.live.load(), 1);
    f_0034520c(gaddr(owned), 0, 0, 0, sp());
    f_00346c78(gaddr(empty), 0, 0, 0, sp());
    EXPECT_EQ(alloc.live.load(), 0) << "the text's storage went back; the shared empty buffer did not";
    EXPECT_NE(owned[0], 0u) << "the class's vtable is set";
    EXPECT_NE(owned[0], empty[0]);
}

namespace {
std::vector<std::array<u32, 3>> g_invoked;
uint64_t invoker(u32 storage, u32 argument, u32 item, u32, u32) {
    g_invoked.push_back({storage, argument, item});
    return 0x5A;
}
}  // namespace

TEST_F(KernelUiTextRecords, ABoundCallbackIsInvokedWithItsStorage) {
    g_invoked.clear();
    u32 object[40] = {};
    u32 manager[2] = {0, ktest::stub_of("test_invoker", invoker)};
    object[26] = gaddr(manager) | 1;  // bit 0 is cleared to find the manager record
    EXPECT_EQ(lo32(f_003450ec(gaddr(object), 0x77, 0, 0, sp())), 0x5Au);
    ASSERT_EQ(g_invoked.size(), 1u);
    EXPECT_EQ(g_invoked[0][0], gaddr(&object[27]));
    EXPECT_EQ(g_invoked[0][1], 0x77u);
    // Here bit 0 is clear, so both forms of the manager word are covered. The storage is again the
    // next word: 30 after 29, as 27 after 26.
    object[29] = gaddr(manager);
    object[23] = 0x88;
    f_00346b44(gaddr(object), 0, 0, 0, sp());
    ASSERT_EQ(g_invoked.size(), 2u);
    EXPECT_EQ(g_invoked[1][0], gaddr(&object[30]));
    EXPECT_EQ(g_invoked[1][1], 0x88u) << "the object's own argument word";
}

TEST_F(KernelUiTextRecords, TheTextReaderTakesOnlyTextValues) {
    u32 type = 12, target[5] = {};
    u16 index = 0;
    // The type and the target travel as stack arguments, in that order.
    EXPECT_EQ(lo32(f_00344d98(0, 0, 0, gaddr(&index), StackArgs(sp(), {gaddr(&type), gaddr(target)}).sp)),
              0u);
    EXPECT_EQ(target[0], 0u) << "the target is left alone";
}

}  // namespace
