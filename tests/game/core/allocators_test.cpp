// Global new and delete, the allocator implementations, the default allocator and the
// ContainerAllocator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/core/global_new.h"
#include "heap_check.h"
#include "libc.h"

using namespace coretest;
using heap::C;

namespace {

u32 gnew(u32 n) { return lo32(f_0027e8e8(n, 0, 0, 0, SP())); }
void gdelete(u32 p) { f_0027e660(p, 0, 0, 0, SP()); }

class GlobalNew : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_environment(); }
};

TEST_F(GlobalNew, FirstNewCreatesTheHeapAndServesAfterTheWarmUpBlock) {
    cvtest::RunResult r = cvtest::run_in_child([] {
        g_global_heap = 0;  // a process where the start-up initialiser has not run
        u32 brk = lo32(imp_sbrk(0, 0, 0, 0, SP()));
        u32 p = gnew(10);
        Heap& h = global_heap_object();
        if (g_global_heap != gaddr(&h)) std::exit(10);
        if (h.debug_flags != 0xFFFFFFFFu || h.call_debug_flags != 0) std::exit(11);
        u32 seg = h.segments.next;
        if (seg != brk || ref<SegmentRecord>(seg).size != 0x1001000 ||
            ref<SegmentRecord>(seg).next != gaddr(&h.segments))
            std::exit(12);
        if (p != ref<SegmentRecord>(seg).first_chunk + 8) std::exit(13);  // the warm-up chunk, reused
        if (h.mutex != gaddr(&h.mutex_rec)) std::exit(14);
        if (!check_heap(h).empty()) std::exit(15);
    });
    EXPECT_EQ(r.status, 0) << r.err;
}

// On the global heap as the process starts it: a free chunk that earlier tests left could serve
// an allocation whole.
TEST_F(GlobalNew, NewAndDeleteForms) {
    if (!cvtest::first_in_process()) return;
    Heap& h = ref<Heap>(g_global_heap);
    u32 z = gnew(0);
    ASSERT_NE(z, 0u);
    EXPECT_EQ(csize(z - 8), 16u);
    gdelete(0);  // nothing
    fn_t deletes[] = {f_0027e660, f_0027e644, f_0027e60c, f_0027e628};
    for (fn_t d : deletes) {
        u32 p = gnew(40);
        d(p, 0x1111, 0x2222, 0x3333, SP());
        d(0, 0, 0, 0, SP());
        EXPECT_EQ(gnew(40), p);  // the freed chunk comes straight back
        gdelete(p);
    }
    static const char name[] = "object";
    u32 named = lo32(f_0027e7c4(100, gaddr(name), AF_HIGH, 0xFF, StackArgs(SP(), {gaddr(name), 3}).sp));
    ASSERT_NE(named, 0u);
    EXPECT_GE(named, h.boundary);       // the flags are used; name, debug flags and place are not
    EXPECT_EQ(csize(named - 8), 104u);  // no debug records
    gdelete(named);
    u32 a16 = lo32(f_0027e768(50, 16, 0, 0, StackArgs(SP(), {0, 0, 0, 0}).sp));
    EXPECT_EQ(a16 % 16, 0u);
    u32 a4 = lo32(f_0027e768(50, 4, 0, 0, StackArgs(SP(), {0, 0, 0, 0}).sp));
    EXPECT_EQ(csize(a4 - 8), 56u);  // a plain allocation
    gdelete(a16);
    gdelete(a4);
    EXPECT_EQ(lo32(f_0036fc4c(0, 0, 0, 0, SP())), 0x1000000u);
    EXPECT_EQ(lo32(f_0027e67c(0, 0, 0, 0, SP())), 1u);  // already there
    EXPECT_EQ(check_heap(h), "");
}

TEST_F(GlobalNew, AllocationFlagLookup) {
    g_alloc_flag_table[2 * 3] = 0x400000;
    g_alloc_flag_index = 3;
    g_alloc_debug_flag_table[2 * 1] = 0x77;
    g_alloc_debug_flag_index = 1;
    u32 a = 0, b = 0;
    u64 r = f_003aa3bc(gaddr(&a), gaddr(&b), 0, 0, SP());
    EXPECT_EQ(a, 0x400000u);
    EXPECT_EQ(b, 0x77u);
    EXPECT_EQ(lo32(r), gaddr(&a));
    EXPECT_EQ(hi32(r), gaddr(&b));
    r = f_003aa3bc(0, gaddr(&b), 0, 0, SP());
    EXPECT_EQ(lo32(r), 0u);
}

// ---- HeapAllocator ----

u32 g_release_calls, g_release_args[3];
uint64_t release_cb(u32 r0, u32 r1, u32 r2, u32, u32) {
    g_release_calls++;
    g_release_args[0] = r0, g_release_args[1] = r1, g_release_args[2] = r2;
    return 0;
}

TEST_F(GlobalNew, HeapAllocatorOperations) {
    u32 a = gaddr(&g_static_heap_allocator);
    EXPECT_EQ(lo32(f_0029ae4c(g_global_heap, DEBUG_HEAP_TAG, 0, 0, SP())), g_global_heap);
    EXPECT_EQ(lo32(f_0029ae4c(g_global_heap, 5, 0, 0, SP())), 0u);
    static const char name[] = "list";
    u32 p = lo32(vcall(a, ALLOC_ALLOCATE, 64, gaddr(name), 0, SP()));
    ASSERT_NE(p, 0u);
    char text[8] = {};
    u32 len = 0;
    f_0029ca70(g_global_heap, p, DR_NAME, gaddr(text), StackArgs(SP(), {8, gaddr(&len), 2}).sp);
    EXPECT_STREQ(text, "list");
    u32 q = lo32(vcall(a, ALLOC_ALIGNED, 64, 0, 0, StackArgs(SP(), {64, 8}).sp));
    EXPECT_EQ((q + 8) % 64, 0u);
    vcall(a, ALLOC_FREE, p, 0, 0, SP());
    vcall(a, ALLOC_FREE, q, 12345, 0, SP());
    vcall(a, ALLOC_FREE, 0, 0, 0, SP());
    EXPECT_EQ(check_heap(ref<Heap>(g_global_heap)), "");
}

TEST_F(GlobalNew, HeapAllocatorDestruction) {
    // Owning a heap without a callback: the heap is shut down and deleted.
    u32 heap = gnew(sizeof(Heap));
    std::vector<u8> core(64 * 1024 + 4096);
    u32 core_addr = (gaddr(core.data()) + 4095) & ~4095u;
    f_0029dd10(heap, core_addr, 64 * 1024, 0, StackArgs(SP(), {0, 0, 0}).sp);
    u32 obj = gnew(sizeof(HeapAllocator));
    ref<HeapAllocator>(obj) = {0, heap, 1, 0, 0};
    EXPECT_EQ(lo32(f_0029add0(obj, 0, 0, 0, SP())), obj);
    // Shut down before it was given back (its first words now hold the free chunk's links).
    EXPECT_EQ(ref<Heap>(heap).mutex, 0u);
    EXPECT_EQ(ref<Heap>(heap).top, bin_hdr(ref<Heap>(heap), 1));
    EXPECT_EQ(gnew(sizeof(Heap)), heap);  // and its memory is free again
    gdelete(heap);

    // Owning with a callback: only the callback runs.
    HeapAllocator owner = {0, 0x1000, 1, make_stub("test_heap_release", release_cb), 0x42};
    g_release_calls = 0;
    EXPECT_EQ(lo32(f_0029ab64(gaddr(&owner), 0, 0, 0, SP())), gaddr(&owner));
    EXPECT_EQ(owner.vtable, gaddr(vt_HeapAllocator));
    EXPECT_EQ(g_release_calls, 1u);
    EXPECT_EQ(g_release_args[0], gaddr(&owner));
    EXPECT_EQ(g_release_args[1], 0x1000u);
    EXPECT_EQ(g_release_args[2], 0x42u);

    // Not owning, or owning nothing: nothing happens to any heap.
    HeapAllocator user = {0, g_global_heap, 0, 0, 0};
    f_0029ab64(gaddr(&user), 0, 0, 0, SP());
    HeapAllocator empty = {0, 0, 1, 0, 0};
    f_0029ab64(gaddr(&empty), 0, 0, 0, SP());
    EXPECT_EQ(ref<Heap>(g_global_heap).initialised, 1);
    EXPECT_EQ(empty.vtable, gaddr(vt_HeapAllocator));
}

// The chunk sizes are read on the global heap as the process starts it.
TEST_F(GlobalNew, NewDeleteAllocatorAndPlainFunctions) {
    if (!cvtest::first_in_process()) return;
    u32 dummy = 0;
    u32 p = lo32(f_0029ac98(gaddr(&dummy), 30, 0, 0, SP()));
    ASSERT_NE(p, 0u);
    EXPECT_EQ(csize(p - 8), 40u);  // global new: no debug records
    u32 q = lo32(f_0029ac48(gaddr(&dummy), 30, 0, 0, StackArgs(SP(), {32, 0}).sp));
    EXPECT_EQ(q % 32, 0u);
    EXPECT_EQ(lo32(f_0029ac3c(gaddr(&dummy), 0, 0, 0, SP())), 0u);
    f_0029ac3c(gaddr(&dummy), p, 30, 0, SP());
    f_0029ac3c(gaddr(&dummy), q, 0, 0, SP());

    u32 got = 0xFFFF;
    u32 b = lo32(f_0029e930(100, gaddr(&got), 0, 0, SP()));
    ASSERT_NE(b, 0u);
    EXPECT_EQ(got, 100u);
    f_0029f120(b, 0, 100, 0, SP());
    EXPECT_EQ(lo32(f_0029e930(0xFFFFFFF0u, gaddr(&got), 0, 0, SP())), 0u);
    EXPECT_EQ(got, 0u);
    EXPECT_NE(lo32(f_0029e930(8, 0, 0, 0, SP())), 0u);
    EXPECT_EQ(check_heap(ref<Heap>(g_global_heap)), "");
}

// ---- ContainerAllocator over a recording default allocator ----

struct Call {
    u32 slot, a, b, c;
};
std::vector<Call> g_calls;
uint64_t fake_allocate(u32, u32 size, u32 name, u32 flags, u32) {
    g_calls.push_back({2, size, name, flags});
    return ret(0x5000);
}
uint64_t fake_free(u32, u32 block, u32 size, u32, u32) {
    g_calls.push_back({4, block, size, 0});
    return 0;
}

TEST_F(GlobalNew, ContainerAllocatorGoesToTheCurrentDefaultAllocator) {
    static u32 table[5];
    table[2] = make_stub("test_fake_allocate", fake_allocate);
    table[4] = make_stub("test_fake_free", fake_free);
    u32 fake = gaddr(table);
    u32 fake_obj = gaddr(&fake);
    u32 saved = g_default_allocator;
    g_default_allocator = fake_obj;
    g_calls.clear();

    ContainerAllocator one = {1, 2}, two = {0, 0};
    f_00348210(gaddr(&one), 0, 0, 0, SP());
    EXPECT_NE(one.item0, 1u);
    EXPECT_NE(one.item1, 2u);
    EXPECT_EQ(lo32(f_00348298(gaddr(&one), 24, 0, 0, SP())), 0x5000u);
    EXPECT_EQ(lo32(f_00348298(gaddr(&two), 8, 0, 0, SP())), 0x5000u);
    f_00348290(gaddr(&one), 0x5000, 24, 0, SP());
    f_00348290(gaddr(&one), 0, 24, 0, SP());  // nothing for null
    f_0034825c(0, 40, 7, 0, SP());
    f_00348234(0, 0x6000, 40, 0, SP());
    g_default_allocator = saved;

    ASSERT_EQ(g_calls.size(), 5u);
    EXPECT_EQ(g_calls[0].slot, 2u);
    EXPECT_EQ(g_calls[0].a, 24u);
    EXPECT_NE(g_calls[0].b, 0u);  // the fixed name text
    EXPECT_EQ(g_calls[0].c, 0u);
    EXPECT_EQ(g_calls[1].a, 8u);
    EXPECT_EQ(g_calls[1].b, g_calls[0].b);
    EXPECT_EQ(g_calls[2].slot, 4u);
    EXPECT_EQ(g_calls[2].a, 0x5000u);
    EXPECT_EQ(g_calls[2].b, 0u);  // the byte count is dropped
    EXPECT_EQ(g_calls[3].slot, 2u);
    EXPECT_EQ(g_calls[3].a, 40u);
    EXPECT_NE(g_calls[3].b, g_calls[0].b);  // the second name text
    EXPECT_EQ(g_calls[3].c, 7u);
    EXPECT_EQ(g_calls[4].slot, 4u);
    EXPECT_EQ(g_calls[4].a, 0x6000u);
    EXPECT_EQ(g_calls[4].b, 40u);  // sized free passes the count
    EXPECT_EQ(lo32(f_00350930(0x99, 0, 0, 0, SP())), saved);
}

TEST_F(GlobalNew, ContainerAllocatorOnTheRealDefault) {
    ContainerAllocator c;
    f_00348210(gaddr(&c), 0, 0, 0, SP());
    u32 p = lo32(f_00348298(gaddr(&c), 100, 0, 0, SP()));
    ASSERT_NE(p, 0u);
    std::memset(ptr<void>(p), 1, 100);
    f_00348290(gaddr(&c), p, 7, 0, SP());
    EXPECT_EQ(check_heap(ref<Heap>(g_global_heap)), "");
}

}  // namespace
