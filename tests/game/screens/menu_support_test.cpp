// The menu's callables and ownership helpers: the stored member call's manager and invokers,
// the control blocks' dispose, the shared-reference assignment and the reference-vector insertion.
#include "runtime/host.h"
#include "screen_test_util.h"

using namespace screentest;

namespace {

struct MemberCall {
    u32 function, adjustment, target;
};

struct Seen {
    u32 self, arg;
    int calls;
} g_seen;
uint64_t member(uint32_t self, uint32_t arg, uint32_t, uint32_t, uint32_t) {
    g_seen = {self, arg, g_seen.calls + 1};
    return 7;
}

class MenuSupportTest : public UiTest {};

TEST_F(MenuSupportTest, ManagerCopiesOnCloneAndMoveOnly) {
    MemberCall src{1, 2, 3}, dst{0, 0, 0};
    for (fn_t manager : {f_000c6d04, f_000c6d70}) {
        for (u32 op : {0u, 1u}) {
            dst = {0, 0, 0};
            manager(gaddr(&src), gaddr(&dst), op, 0, s());
            EXPECT_EQ(dst.target, 3u) << op;
        }
        dst = {0, 0, 0};
        manager(gaddr(&src), gaddr(&dst), 2, 0, s());
        EXPECT_EQ(dst.function, 0u) << "destroy copies nothing";
        const u64 r = manager(gaddr(&src), 0, 0, 0, s());
        EXPECT_EQ(lo32(r), gaddr(&src));
        EXPECT_EQ(u32(r >> 32), 0u) << "a null destination is left alone";
    }
}

TEST_F(MenuSupportTest, InvokersAdjustTheTargetAndCallThroughTheTableWhenVirtual) {
    const u32 code = make_stub("member", member);
    u32 table[4] = {0, 0, code, 0};
    u32 object[4] = {0, gaddr(table), 0, 0};  // the second word is the table of the adjusted object
    // Plain: target + (adjustment >> 1).
    MemberCall plain{code, 4 << 1, gaddr(object)};
    g_seen = {0, 0, 0};
    f_000c6d40(gaddr(&plain), 0, 0, 0, s());
    EXPECT_EQ(g_seen.self, gaddr(object) + 4);
    f_000c6dac(gaddr(&plain), 99, 0, 0, s());
    EXPECT_EQ(g_seen.arg, 99u);
    // Virtual: the function word is a byte offset into the adjusted object's table.
    MemberCall virt{8, (4 << 1) | 1, gaddr(object)};
    f_000c6dac(gaddr(&virt), 5, 0, 0, s());
    EXPECT_EQ(g_seen.calls, 3);
    EXPECT_EQ(g_seen.self, gaddr(object) + 4);
    EXPECT_EQ(g_seen.arg, 5u);
    // A negative adjustment moves the target back (the shift keeps the sign), for the menu's
    // invokers and for the in-game units' that share them.
    MemberCall back{code, u32(-4 << 1), gaddr(object) + 4};
    for (fn_t invoker : {f_000c6d40, f_000c6dac, f_000af160, f_000af1cc, f_000b2030}) {
        g_seen.self = 0;
        invoker(gaddr(&back), 0, 0, 0, s());
        EXPECT_EQ(g_seen.self, gaddr(object));
    }
}

TEST_F(MenuSupportTest, AssignmentToItselfChangesNoCount) {
    Tree t = tree(u"x");
    SharedPtr a;
    shared_copy(a, t.box);
    const s32 before = uses(t.box);
    f_000c738c(gaddr(&a), gaddr(&a), 0, 0, s());
    EXPECT_EQ(uses(t.box), before);
    SharedPtr b{0, 0};
    f_000c7cac(gaddr(&b), 0, 0, 0, s());
    ASSERT_NE(b.ctrl, 0u);
    EXPECT_EQ(ref<SharedControlBlock>(b.ctrl).size, 16);
    f_000c738c(gaddr(&b), gaddr(&a), 0, 0, s());
    EXPECT_EQ(b.obj, t.box.obj);
    EXPECT_EQ(uses(t.box), before + 1);
}

TEST_F(MenuSupportTest, InsertionGrowsFromOneSlotAndKeepsOrder) {
    Tree a = tree(u"a"), b = tree(u"b"), c = tree(u"c");
    ObjectVector v{0, 0, 0, 0};
    f_000c95b4(gaddr(&v), v.end, gaddr(&b.box), 0, s());
    EXPECT_EQ(v.cap_end - v.begin, 12u) << "one slot for the first";
    f_000c95b4(gaddr(&v), v.begin, gaddr(&a.box), 0, s());
    f_000c95b4(gaddr(&v), v.end, gaddr(&c.box), 0, s());
    ASSERT_EQ((v.end - v.begin) / 12, 3u);
    EXPECT_EQ(ref<SharedPtr>(v.begin).obj, a.box.obj);
    EXPECT_EQ(ref<SharedPtr>(v.begin + 12).obj, b.box.obj);
    EXPECT_EQ(ref<SharedPtr>(v.begin + 24).obj, c.box.obj);
    // With room left: an insertion in the middle moves the rest up.
    const s32 before = uses(a.box);
    f_000c95b4(gaddr(&v), v.begin + 12, gaddr(&a.box), 0, s());
    EXPECT_EQ(ref<SharedPtr>(v.begin + 12).obj, a.box.obj);
    EXPECT_EQ(ref<SharedPtr>(v.begin + 36).obj, c.box.obj);
    EXPECT_EQ(uses(a.box), before + 1);
    EXPECT_EQ(uses(b.box), 2) << "the moved slot holds one reference, the tree the other";
}

TEST_F(MenuSupportTest, DisposeDeletesTheHeldObjectOnce) {
    static int deleted;
    deleted = 0;
    const u32 del = make_stub("deleted", [](u32 r0, u32, u32, u32, u32) -> u64 {
        ++deleted;
        return r0;
    });
    u32 table[2] = {0, del};
    u32 object[1] = {gaddr(table)};
    u32 block[5] = {0, 1, 1, 0x8014, gaddr(object)};
    f_000c6e10(gaddr(block), 0, 0, 0, s());
    f_000c6e10(gaddr(block), 0, 0, 0, s());
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(block[4], 0u);
}

}  // namespace
