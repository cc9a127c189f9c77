// Counted framework objects: plain and atomic counting, interface queries, allocation behind an
// allocator header and counted-pointer members.
#include "log_test_util.h"

using namespace logtest;

namespace {

// A counted object double: plain counting in its fourth word through its slots 0 and 1, room for
// the count words the other entries use, and deleting destructor slots (3 and 8) that record
// every call.
struct Counted {
    // Static because on_destroy is a plain table entry with no access to the C++ object; tests
    // clear the list between doubles.
    static inline std::vector<u32> destroyed;
    static inline s32 count_seen_in_destructor = -99;
    static inline fn_t extra_in_destructor = nullptr;
    StubObject obj{"counted", {{0, f_00295680}, {1, f_00295694}, {3, &on_destroy}, {8, &on_destroy}}};

    // Nothing is freed here, so the double stays readable after its destruction and a test can
    // inspect the count or release it once more.
    static uint64_t on_destroy(u32 r0, u32, u32, u32, u32 sp) {
        destroyed.push_back(r0);
        count_seen_in_destructor = s32(ref<u32>(r0 + 12));
        if (extra_in_destructor) extra_in_destructor(r0, 0, 0, 0, sp);
        return r0;
    }
    u32 addr() { return obj.addr(); }
    s32& word(u32 byte_offset) { return ref<s32>(addr() + byte_offset); }
};

class CountedObjects : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_environment(); }
    void SetUp() override {
        Counted::destroyed.clear();
        Counted::extra_in_destructor = nullptr;
    }
};

TEST_F(CountedObjects, PlainCountsDestroyOnceAtZero) {
    struct Row {
        fn_t add, release;
        u32 at;
    };
    // The fourth pair keeps its count at byte 20, the other three at byte 12.
    for (auto [add, release, at] : {Row{f_00295680, f_00295694, 12}, Row{f_0029570c, f_00295720, 12},
                                    Row{f_002957b0, f_002957c4, 12}, Row{f_002958d4, f_002958e8, 20}}) {
        Counted c;
        // SetUp runs once per test, not once per row, so the list is cleared by hand.
        Counted::destroyed.clear();
        EXPECT_EQ(lo32(add(c.addr(), 0, 0, 0, SP())), 1u);
        EXPECT_EQ(lo32(add(c.addr(), 0, 0, 0, SP())), 2u);
        EXPECT_EQ(lo32(release(c.addr(), 0, 0, 0, SP())), 1u);
        EXPECT_TRUE(Counted::destroyed.empty());
        EXPECT_EQ(lo32(release(c.addr(), 0, 0, 0, SP())), 0u);
        EXPECT_EQ(Counted::destroyed, std::vector<u32>{c.addr()});
        EXPECT_EQ(c.word(at), 0);
        // A release of the released object does not destroy it a second time.
        EXPECT_EQ(lo32(release(c.addr(), 0, 0, 0, SP())), 0u);
        EXPECT_EQ(Counted::destroyed.size(), 1u);
        EXPECT_EQ(c.word(at), 0);
    }
}

TEST_F(CountedObjects, PlainReleaseFromInsideTheDestructorDoesNotDestroyAgain) {
    Counted c;
    // By now the count has dropped from 1 to 0. The inner release must leave it there, or the
    // destructor would be entered again from inside itself.
    Counted::extra_in_destructor = [](u32 obj, u32, u32, u32, u32 sp) -> uint64_t {
        return f_00295694(obj, 0, 0, 0, sp);
    };
    f_00295680(c.addr(), 0, 0, 0, SP());
    f_00295694(c.addr(), 0, 0, 0, SP());
    EXPECT_EQ(Counted::destroyed.size(), 1u);
}

TEST_F(CountedObjects, AtomicCountsStayAtOneWhileDestroyed) {
    struct Row {
        fn_t add, release;
        u32 at, slot;
    };
    const Row rows[] = {{f_00295df4, f_00295d08, offsetof(DiagnosticsRegistry, count), 3},
                        {f_00295e08, f_00295d58, offsetof(TraceLog, count), 8},
                        {f_00295e28, f_00295da4, offsetof(LogManager, count), 3}};
    for (const Row& r : rows) {
        Counted c;
        Counted::destroyed.clear();
        // A reference taken and dropped by the destructor leaves the object alone.
        static fn_t add_fn, release_fn;
        add_fn = r.add;
        release_fn = r.release;
        Counted::extra_in_destructor = [](u32 obj, u32, u32, u32, u32 sp) -> uint64_t {
            // The count is held at 1 during destruction, so this pair moves it from 1 to 2 and
            // back to 1 without reaching 0. Starting from 0 it would go 0, 1, 0 and destroy the
            // object again.
            add_fn(obj, 0, 0, 0, sp);
            return release_fn(obj, 0, 0, 0, sp);
        };
        EXPECT_EQ(lo32(r.add(c.addr(), 0, 0, 0, SP())), 1u);
        EXPECT_EQ(lo32(r.add(c.addr(), 0, 0, 0, SP())), 2u);
        EXPECT_EQ(lo32(r.release(c.addr(), 0, 0, 0, SP())), 1u);
        EXPECT_TRUE(Counted::destroyed.empty());
        EXPECT_EQ(lo32(r.release(c.addr(), 0, 0, 0, SP())), 0u);
        EXPECT_EQ(Counted::destroyed.size(), 1u) << r.at;
        // The caller was answered 0, but the count word keeps the 1 put there for the destruction.
        EXPECT_EQ(c.word(r.at), 1);
    }
}

TEST_F(CountedObjects, ManagerSecondInterfaceEntriesAdjustThePointer) {
    Counted c;
    // The second interface starts 4 bytes into the object. Its entries take that address and step
    // back by 4, so the count changes in the object proper and the destructor receives the
    // object's start.
    u32 second = c.addr() + 4;
    EXPECT_EQ(lo32(f_00295e20(second, 0, 0, 0, SP())), 1u);
    EXPECT_EQ(c.word(offsetof(LogManager, count)), 1);
    EXPECT_EQ(lo32(f_00295d9c(second, 0, 0, 0, SP())), 0u);
    EXPECT_EQ(Counted::destroyed, std::vector<u32>{c.addr()});
}

TEST_F(CountedObjects, InterfaceQueries) {
    // No object is set up at this address; the queries work out their answer from the pointer and
    // the id.
    const u32 obj = 0x10000;
    struct Row {
        fn_t query;
        std::vector<u32> ids;
    };
    const Row rows[] = {
        {f_0029564c, {IID_COUNTED, IID_LOG_FILTER, IID_FILTER_OBJECT}},
        {f_00296bd4, {IID_REGISTRY, IID_REGISTRY + 0x1F41B940, IID_COUNTED}},
        {f_00296c74, {IID_TAGGED_FORMATTER, IID_TAGGED_FORMATTER + 0x1F41B920, IID_COUNTED}},
        {f_002958b0, {IID_COUNTED, IID_LOG_OUTPUT}},
        {f_00295934, {IID_LOG_MANAGER, IID_LOG_MANAGER - 0x1F41CB77, IID_MANAGER_SINK}},
    };
    for (const Row& r : rows) {
        for (u32 id : r.ids) EXPECT_EQ(lo32(r.query(obj, id, 0, 0, SP())), obj) << std::hex << id;
        EXPECT_EQ(lo32(r.query(obj, 0x12345678, 0, 0, SP())), 0u);
    }
    EXPECT_EQ(lo32(f_00295934(obj, IID_MANAGER_DISPATCH, 0, 0, SP())), obj + 4);
    EXPECT_EQ(lo32(f_0029592c(obj + 4, IID_MANAGER_DISPATCH, 0, 0, SP())), obj + 4);
    // Asked through the second interface, the main one lies 4 bytes back, at `obj`.
    EXPECT_EQ(lo32(f_0029592c(obj + 4, IID_LOG_MANAGER, 0, 0, SP())), obj);
    EXPECT_EQ(lo32(f_00295924(obj, 0, 0, 0, SP())), obj + 4);
}

TEST_F(CountedObjects, AllocationBehindAHeader) {
    TestAllocator a;
    static const char tag[] = "Tagged";
    u32 obj = lo32(f_002988cc(40, a.addr(), gaddr(tag), 0, SP()));
    ASSERT_NE(obj, 0u);
    // The 8 bytes before the object are a header that starts with the allocator's address, which
    // is how f_00297d70 can free the block when given nothing but the object pointer.
    EXPECT_EQ(ref<u32>(obj - 8), a.addr());
    EXPECT_EQ(a.aligned_args, (std::vector<u32>{4, 8}));
    EXPECT_EQ(a.names.back(), "Tagged");
    f_00297d70(obj, 0, 0, 0, SP());
    EXPECT_EQ(a.frees, 1u);
    EXPECT_EQ(a.live(), 0u);
    // Freeing 0 is allowed and reaches no allocator, so the number of frees stays at 1.
    f_00297d70(0, 0, 0, 0, SP());
    EXPECT_EQ(a.frees, 1u);

    // Destroying a trivial object puts back the base table before freeing.
    obj = lo32(f_002988cc(8, a.addr(), 0, 0, SP()));
    ref<u32>(obj) = 0x1234;
    EXPECT_EQ(lo32(f_00297d9c(obj, 0, 0, 0, SP())), obj);
    EXPECT_EQ(a.live(), 0u);

    // With the limit at the current count the next allocation fails; the answer must then be 0
    // itself, not 0 plus the header size.
    a.fail_after = a.allocations;
    EXPECT_EQ(lo32(f_002988cc(40, a.addr(), 0, 0, SP())), 0u);

    // Without an allocator: the system layer's allocator, recorded in the header.
    u32 sys = lo32(f_002988cc(16, 0, 0, 0, SP()));
    ASSERT_NE(sys, 0u);
    EXPECT_EQ(ref<u32>(sys - 8), lo32(f_0027e560(0, 0, 0, 0, SP())));
    f_00297d70(sys, 0, 0, 0, SP());
}

TEST_F(CountedObjects, CountedPointerMembers) {
    Counted held1, held2;
    // Sixteen words are enough for the highest member set below, word 14.
    u32 holder[16] = {};
    auto count = [](Counted& c) { return c.word(12); };
    struct Setter {
        fn_t set;
        u32 word;
    };
    for (Setter s :
         {Setter{f_002980dc, 2}, Setter{f_0029817c, 3}, Setter{f_0029808c, 13}, Setter{f_0029812c, 14}}) {
        s.set(gaddr(holder), held1.addr(), 0, 0, SP());
        EXPECT_EQ(holder[s.word], held1.addr());
        EXPECT_EQ(count(held1), 1);
        s.set(gaddr(holder), held1.addr(), 0, 0, SP());  // the same value: no counting
        EXPECT_EQ(count(held1), 1);
        // Replacing the value drops held1 to 0, which runs its recording destructor. As that frees
        // nothing, both doubles can serve the next setter too.
        s.set(gaddr(holder), held2.addr(), 0, 0, SP());
        EXPECT_EQ(count(held1), 0);
        EXPECT_EQ(count(held2), 1);
        s.set(gaddr(holder), 0, 0, 0, SP());
        EXPECT_EQ(count(held2), 0);
        EXPECT_EQ(holder[s.word], 0u);
    }
}

TEST_F(CountedObjects, ReleaseHeldAndDelete) {
    static u32 released;
    released = 0;
    // Only slot 1, the release entry, is filled in, as that is the one the holder is expected to
    // call.
    StubObject held("held", {{1, [](u32 r0, u32, u32, u32, u32) -> uint64_t {
                                  released = r0;
                                  return 0;
                              }}});
    u32 holder = held.addr();
    EXPECT_EQ(lo32(f_00295ab0(gaddr(&holder), 0, 0, 0, SP())), gaddr(&holder));
    EXPECT_EQ(released, held.addr());
    holder = 0;
    released = 0;
    f_00295adc(gaddr(&holder), 0, 0, 0, SP());
    EXPECT_EQ(released, 0u);

    Counted c;
    // No reference was added before this: the call goes to the destructor without needing a count
    // to reach zero, and it accepts 0 as nothing to do.
    f_00295a18(c.addr(), 0, 0, 0, SP());
    f_00295a18(0, 0, 0, 0, SP());
    EXPECT_EQ(Counted::destroyed, std::vector<u32>{c.addr()});
}

}  // namespace
