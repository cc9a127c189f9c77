// Type-erased callables: the holder protocol (copy, destroy, invoke) as the binding classes use
// it, bound member calls (direct, through the vtable, with an object adjustment), the heap and
// one-word managers, the variable accessors and the control blocks that own bindings.
#include "game/ui_toolkit/callbacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "../core/kernel_test_util.h"
#include "game/ui_toolkit/bindings_layout.h"

namespace {

class Callbacks : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        ktest::clear_calls();
        g_ops.clear();
    }
    static u32 sp() { return ktest::gsp(); }

    // A callable kind whose manager records every operation (and clones by copying word 0).
    struct Op {
        u32 source, destination, op;
    };
    static inline std::vector<Op> g_ops;
    static uint64_t recording_manager(u32 source, u32 destination, u32 op, u32, u32) {
        g_ops.push_back({source, destination, op});
        if (op == CallbackOp::Clone) ref<u32>(destination) = ref<u32>(source) + 1;
        return 0;
    }
    static uint64_t echo_invoker(u32 storage, u32 a, u32 b, u32, u32) {
        return ret(ref<u32>(storage) + a + b);
    }
    u32* recording_table() {
        table_[0] = ktest::stub_of("test_recording_manager", recording_manager);
        table_[1] = ktest::stub_of("test_echo_invoker", echo_invoker);
        return table_;
    }
    u32 table_[2] = {};
};

// The holder protocol, seen through the boolean property: its constructor copies both holders,
// its destructor destroys them.
TEST_F(Callbacks, HoldersAreCopiedAndDestroyedByTheProtocol) {
    const u32 table = gaddr(recording_table());
    struct Case {
        const char* what;
        CallbackHolder holder;
        std::vector<u32> ops;  // manager operations on copy and destroy
        CallbackHolder copy;   // what the binding holds
    } cases[] = {
        {"empty", {0, {7, 8, 9}}, {}, {0, {0, 0, 0}}},
        {"plain data", {table | 1, {7, 8, 9}}, {}, {table | 1, {7, 8, 9}}},
        {"managed", {table, {7, 8, 9}}, {CallbackOp::Clone, CallbackOp::Destroy}, {table, {8, 0, 0}}},
    };
    for (const Case& c : cases) {
        g_ops.clear();
        alignas(8) PropertyBinding b{};
        CallbackHolder none{};
        f_0037c5c4(gaddr(&b), gaddr(&c.holder), gaddr(&none), 0, sp());
        EXPECT_EQ(b.getter.manager, c.copy.manager) << c.what;
        EXPECT_EQ(b.getter.storage[0], c.copy.storage[0]) << c.what;
        if (c.holder.manager & 1) EXPECT_EQ(b.getter.storage[2], 9u) << c.what << ": all three words";
        f_0037c520(gaddr(&b), 0, 0, 0, sp());
        EXPECT_EQ(b.getter.manager, 0u) << c.what << ": the manager word is 0 after destruction";
        std::vector<u32> ops;
        for (const Op& o : g_ops) ops.push_back(o.op);
        EXPECT_EQ(ops, c.ops) << c.what;
        if (c.ops.size() == 2) {
            EXPECT_EQ(g_ops[0].source, gaddr(c.holder.storage)) << "clone from the source's storage";
            EXPECT_EQ(g_ops[0].destination, gaddr(b.getter.storage));
            EXPECT_EQ(g_ops[1].source, gaddr(b.getter.storage)) << "destroy on the copy's own storage";
            EXPECT_EQ(g_ops[1].destination, gaddr(b.getter.storage));
        }
    }
}

// Bound member calls: direct, through the called object's vtable (odd adjustment), and with the
// object moved by half the adjustment (a signed offset).
TEST_F(Callbacks, BoundMemberCallsFollowTheMemberPointerRule) {
    static u32 seen[4];
    auto direct = [](u32 r0, u32 r1, u32 r2, u32, u32) -> uint64_t {
        seen[0] = r0, seen[1] = r1, seen[2] = r2;
        return ret(0x11);
    };
    const u32 function = ktest::stub_of("test_member", +direct);
    ktest::FakeObject object("object");
    object.answers[2] = 0x22;
    struct Case {
        u32 function, adjustment;
        u32 called;  // the object the call runs on
        int slot;    // -1: the function word itself is called
    } cases[] = {
        {function, 0, object.addr(), -1},
        {function, 8, object.addr() + 4, -1},
        {function, u32(-8), object.addr() - 4, -1},  // a negative adjustment moves the object back
        {8, 1, object.addr(), 2},  // adjustment 1, member word 8: the object's slot 2
    };
    for (const Case& c : cases) {
        ktest::clear_calls();
        seen[0] = seen[1] = seen[2] = 0;
        u32 record[5] = {};
        CallbackHolder h{};
        StackArgs args(sp(), {0xA1, 0xA2});
        f_003089b0(gaddr(record), c.function, c.adjustment, object.addr(), args.sp);
        f_003090dc(gaddr(&h), record[0], record[1], record[2], StackArgs(sp(), {record[3], record[4]}).sp);
        ASSERT_NE(h.manager, 0u);
        EXPECT_EQ(h.manager & 1, 0u) << "a heap record is not plain data";
        const u64 result = callback_invoke(h, 0x5, 0x6, 0, sp());
        if (c.slot < 0) {
            EXPECT_EQ(lo32(result), 0x11u);
            EXPECT_EQ(seen[0], c.called);
            EXPECT_EQ(seen[1], 0xA1u) << "the bound arguments, not the invocation's";
            EXPECT_EQ(seen[2], 0xA2u);
        } else {
            EXPECT_EQ(lo32(result), 0x22u);
            const auto got = ktest::calls_of(c.called, c.slot);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].a, 0xA1u);
            EXPECT_EQ(got[0].b, 0xA2u);
        }
        callback_destroy(h, sp());
    }
}

// The one-argument heap call (16 bytes) and its manager: clone makes a separate copy, move hands
// the record over, destroy frees and clears; operations 3 and 4 change nothing.
TEST_F(Callbacks, HeapRecordManagersCloneMoveAndDestroy) {
    for (fn_t manager : {f_0030939c, f_0030929c, f_0030931c}) {
        const u32 size = manager == f_0030939c ? 16 : 20;
        u32 source_record = lo32(f_0027e8e8(size, 0, 0, 0, sp()));
        for (u32 i = 0; i < size / 4; i++) ref<u32>(source_record + 4 * i) = 100 + i;
        u32 source[3] = {source_record, 0, 0}, destination[3] = {0, 0, 0};

        manager(gaddr(source), gaddr(destination), CallbackOp::Clone, 0, sp());
        ASSERT_NE(destination[0], 0u);
        EXPECT_NE(destination[0], source_record) << "a copy of its own";
        EXPECT_EQ(std::memcmp(ptr<void>(destination[0]), ptr<void>(source_record), size), 0);

        for (u32 op : {3u, 4u}) {
            const u32 before[2] = {source[0], destination[0]};
            manager(gaddr(source), gaddr(destination), op, 0, sp());
            EXPECT_EQ(source[0], before[0]);
            EXPECT_EQ(destination[0], before[1]);
        }

        u32 moved[3] = {};
        manager(gaddr(destination), gaddr(moved), CallbackOp::Move, 0, sp());
        EXPECT_EQ(destination[0], 0u) << "the source of a move is left cleared";
        EXPECT_NE(moved[0], 0u);

        manager(gaddr(moved), gaddr(moved), CallbackOp::Destroy, 0, sp());
        manager(gaddr(source), gaddr(source), CallbackOp::Destroy, 0, sp());
        EXPECT_EQ(moved[0], 0u);
        EXPECT_EQ(source[0], 0u);
    }
}

TEST_F(Callbacks, OneWordManagersAndTheFunctionInvoker) {
    u32 source[3] = {0x1234, 0, 0}, destination[3] = {0, 0, 0};
    // Plain word: clone and move copy; destroy leaves it; a null destination is not written.
    f_00308ab0(gaddr(source), gaddr(destination), CallbackOp::Move, 0, sp());
    EXPECT_EQ(source[0], 0x1234u);
    EXPECT_EQ(destination[0], 0x1234u);
    f_00308ab0(gaddr(source), 0, CallbackOp::Clone, 0, sp());
    f_00308ab0(gaddr(destination), gaddr(destination), CallbackOp::Destroy, 0, sp());
    EXPECT_EQ(destination[0], 0x1234u);
    // Owned word: move clears the source, destroy clears the destination.
    destination[0] = 0;
    f_0030eae0(gaddr(source), gaddr(destination), CallbackOp::Move, 0, sp());
    EXPECT_EQ(source[0], 0u);
    EXPECT_EQ(destination[0], 0x1234u);
    f_0030eae0(gaddr(destination), gaddr(destination), CallbackOp::Destroy, 0, sp());
    EXPECT_EQ(destination[0], 0u);

    static u32 seen[3];
    auto fn = [](u32 r0, u32 r1, u32 r2, u32, u32) -> uint64_t {
        seen[0] = r0, seen[1] = r1, seen[2] = r2;
        return ret(77);
    };
    u32 storage[3] = {ktest::stub_of("test_plain_fn", +fn), 0, 0};
    EXPECT_EQ(lo32(f_0030eb28(gaddr(storage), 5, 6, 7, sp())), 77u);
    EXPECT_EQ(seen[0], 5u) << "r0 is the invocation's first argument";
    EXPECT_EQ(seen[1], 5u);
    EXPECT_EQ(seen[2], 6u);
}

TEST_F(Callbacks, VariableAccessorsReadAndWriteThroughTheAddress) {
    s8 byte = -1;
    u32 storage[3] = {gaddr(&byte), 0, 0};
    EXPECT_EQ(s32(lo32(f_00313f34(gaddr(storage), 0, 0, 0, sp()))), -1) << "0xFF reads as -1";
    f_00313f60(gaddr(storage), 0x101, 0, 0, sp());
    EXPECT_EQ(byte, 1) << "the low byte of the value";
    EXPECT_EQ(lo32(f_00313f34(gaddr(storage), 0, 0, 0, sp())), 1u);

    s32 integer = -7;
    storage[0] = gaddr(&integer);
    EXPECT_EQ(asf(lo32(f_00313fe4(gaddr(storage), 0, 0, 0, sp()))), -7.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct {
        float in;
        s32 out;
    } conversions[] = {{3.9f, 3}, {-3.9f, -3}, {3e9f, 2147483647}, {-3e9f, s32(0x80000000u)}, {nan, 0}};
    for (const auto& c : conversions) {
        f_00314018(gaddr(storage), fbits(c.in), 0, 0, sp());
        EXPECT_EQ(integer, c.out) << c.in;
    }

    u32 word = 0;
    storage[0] = gaddr(&word);
    f_00313fb8(gaddr(storage), fbits(2.5f), 0, 0, sp());
    EXPECT_EQ(asf(lo32(f_00313f8c(gaddr(storage), 0, 0, 0, sp()))), 2.5f)
        << "a float's 32 bits move unchanged";

    // Cloning an accessor copies only the variable's address; destroying frees nothing.
    u32 copy[3] = {};
    for (fn_t m : {f_00313f14, f_00313f40, f_00313f6c, f_00313f98, f_00313fc4, f_00313ff8}) {
        copy[0] = 0;
        m(gaddr(storage), gaddr(copy), CallbackOp::Clone, 0, sp());
        EXPECT_EQ(copy[0], gaddr(&word));
        m(gaddr(copy), gaddr(copy), CallbackOp::Destroy, 0, sp());
        EXPECT_EQ(copy[0], gaddr(&word));
        m(gaddr(storage), 0, CallbackOp::Move, 0, sp());  // no destination: nothing written
    }
}

TEST_F(Callbacks, ControlBlocksDisposeOfTheirObjectOnce) {
    ktest::FakeObject binding("binding");
    u32 block[5] = {0, 1, 1, 0x8014, binding.addr()};
    struct Case {
        fn_t dispose;
        int slot;
    } cases[] = {{f_00314034, BindingSlot::DeletingDestructor},
                 {f_00314064, BindingSlot::DeletingDestructor},
                 {f_00314acc, 1}};
    for (const Case& c : cases) {
        ktest::clear_calls();
        block[4] = binding.addr();
        c.dispose(gaddr(block), 0, 0, 0, sp());
        EXPECT_EQ(ktest::calls_of(binding.addr()).size(), 1u);
        EXPECT_EQ(ktest::calls_of(binding.addr(), c.slot).size(), 1u);
        EXPECT_EQ(block[4], 0u);
        c.dispose(gaddr(block), 0, 0, 0, sp());
        EXPECT_EQ(ktest::calls_of(binding.addr()).size(), 1u) << "an object already disposed is not called";
    }
}

}  // namespace
