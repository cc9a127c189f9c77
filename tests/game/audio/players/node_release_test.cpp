// Voice node release: blocks go back to the engine's allocator, and a registered node's list
// element leaves its voice list (or is handed to the engine while it is being played).
#include "../engine_test_util.h"

using namespace enginetest;

namespace {

// Mirrors a list element as the release code reads it, four words in a row: next at +0, prev at
// +4, owner at +8 and flagged at +12. Reordering the fields breaks the tests, because the code
// under test gets nothing but the address from a().
struct Element {
    u32 next = 0, prev = 0, owner = 0, flagged = 0;
    u32 a() { return gaddr(this); }
};

// Voice groups start this far into the engine, 32 bytes apart, so group(1) is engine + 192. Within
// a group the tests use +0 as the head of the spare elements, +4 as the head of a linked list, +8
// as a second list word and +12 as the element count.
constexpr u32 kGroups = 160;

struct Fixture {
    CountingAllocator alloc;
    u32 engine;
    int live_at_start;
    std::vector<uint8_t> node = std::vector<uint8_t>(1200, 0);
    Fixture() {
        engine = make_engine(alloc);
        // Counted after the engine has made its own allocations, so a test that ends at this
        // number has given back exactly the blocks it took through block().
        live_at_start = alloc.live;
        store32(n() + kInstEngine, engine);
    }
    u32 n() { return gaddr(node.data()); }
    u32 block() { return gallocator_aligned(alloc.addr(), 64, 0, 0, 16, 0, gsp()); }
    u32 group(u32 g) { return engine + kGroups + 32 * g; }
};

// Layout of f_002eb1ac's node.
constexpr u32 kBlock = 312, kRegistered = 656, kElement = 360, kGroup = 384, kCleared = 376;

TEST(NodeRelease, UnlinksTheElementFromItsListAndFreesTheBlock) {
    ensure_environment();
    for (u32 position = 0; position < 3; position++) {  // first, middle, last of the list
        Fixture f;
        Element els[3];
        const u32 g = f.group(1);
        for (auto& e : els) e.flagged = 1;
        els[0].next = els[1].a();
        els[1].prev = els[0].a();
        els[1].next = els[2].a();
        els[2].prev = els[1].a();
        store32(g + 4, els[0].a());
        // The spare list starts out non-empty, so the test can tell that the released element is
        // pushed in front of what was there and linked to it.
        Element spare;
        store32(g + 0, spare.a());
        store32(g + 12, 3);
        Element& mine = els[position];
        mine.owner = f.n();
        store32(f.n() + kBlock, f.block());
        ref<u8>(f.n() + kRegistered) = 1;
        store32(f.n() + kElement, mine.a());
        ref<u8>(f.n() + kGroup) = 1;
        // Arbitrary non-zero values, here and in the registration fields, so that the zeros
        // expected after the release must have been written by it.
        store32(f.n() + kCleared, 0x99);
        store32(f.n() + kInstRegistrations, 0x55);
        ref<u8>(f.n() + kInstRegistrationCount) = 2;
        f_002eb1ac(f.n(), 0, 0, 0, sp());
        EXPECT_EQ(f.alloc.live, f.live_at_start);
        EXPECT_EQ(load32(f.n() + kBlock), 0u);
        EXPECT_EQ(load32(f.n() + kElement), 0u);
        EXPECT_EQ(mine.owner, 0u);
        // 3 is the group value of a node that is in no list; a later test starts from it and
        // expects no unlinking.
        EXPECT_EQ(ref<u8>(f.n() + kGroup), 3);
        EXPECT_EQ(load32(f.n() + kCleared), 0u);
        EXPECT_EQ(load32(f.n() + kInstRegistrations), 0u);
        EXPECT_EQ(ref<u8>(f.n() + kInstRegistrationCount), 0);
        EXPECT_EQ(load32(g + 12), 2u);
        EXPECT_EQ(load32(g + 0), mine.a());
        EXPECT_EQ(mine.next, spare.a());
        // The remaining two stay linked both ways, in order.
        std::vector<u32> seen;
        // Checks prev at each step as well as next. For position 0 the new head is els[1], whose
        // prev has to become 0.
        for (u32 e = load32(g + 4), prev = 0; e; prev = e, e = ref<Element>(e).next) {
            EXPECT_EQ(ref<Element>(e).prev, prev);
            seen.push_back(e);
        }
        std::vector<u32> want;
        for (u32 k = 0; k < 3; k++)
            if (k != position) want.push_back(els[k].a());
        EXPECT_EQ(seen, want) << "position " << position;
        EXPECT_EQ(load32(g + 8), 0u);
    }
}

TEST(NodeRelease, ElementBeingPlayedIsHandedToTheEngine) {
    ensure_environment();
    Fixture f;
    Element e;
    e.owner = f.n();
    const u32 g = f.group(2);
    store32(g + 8, e.a());
    store32(g + 12, 1);
    ref<u8>(f.n() + kRegistered) = 1;
    store32(f.n() + kElement, e.a());
    ref<u8>(f.n() + kGroup) = 2;
    // What marks the element as being played is the address of the node's own element field, not
    // the element's address. The release then leaves the element at engine + 224 and its group
    // number at engine + 220 instead of unlinking it.
    store32(f.engine + 216, f.n() + kElement);
    f_002eb1ac(f.n(), 0, 0, 0, sp());
    EXPECT_EQ(load32(f.engine + 224), e.a());
    EXPECT_EQ(load32(f.engine + 220), 2u);
    EXPECT_EQ(e.owner, 0u);
    EXPECT_EQ(load32(f.n() + kElement), 0u);
    EXPECT_EQ(load32(g + 8), e.a());  // the lists are untouched
    EXPECT_EQ(load32(g + 12), 1u);
    EXPECT_EQ(ref<u8>(f.n() + kGroup), 3);
    // The word points into this fixture's node, which is about to be destroyed.
    store32(f.engine + 216, 0);
}

TEST(NodeRelease, UnlistedNodesOnlyFreeTheirBlocks) {
    ensure_environment();
    // Neither 3 nor 200 selects a list, so the node keeps its element pointer and the count of 5
    // planted in group 0 must survive.
    for (u8 group : {u8(3), u8(200)}) {
        Fixture f;
        Element e;
        store32(f.group(0) + 12, 5);
        ref<u8>(f.n() + kRegistered) = 1;
        store32(f.n() + kElement, e.a());
        ref<u8>(f.n() + kGroup) = group;
        store32(f.n() + kBlock, f.block());
        f_002eb1ac(f.n(), 0, 0, 0, sp());
        EXPECT_EQ(f.alloc.live, f.live_at_start);
        EXPECT_EQ(load32(f.n() + kElement), e.a());
        EXPECT_EQ(load32(f.group(0) + 12), 5u);
        EXPECT_EQ(ref<u8>(f.n() + kGroup), 3);
    }
}

TEST(NodeRelease, FamilyMembersFreeEveryBlockTheyHold) {
    ensure_environment();
    Fixture f;
    const u32 saved = g_audio_track_bridge.engine;
    g_audio_track_bridge.engine = f.engine;
    using Fn = uint64_t (*)(u32, u32, u32, u32, u32);
    for (auto [fn, at] : {std::pair<Fn, u32>{f_002eb648, 304}, {f_002eb90c, 296}, {f_002eb798, 108}}) {
        std::fill(f.node.begin(), f.node.end(), 0);
        store32(f.n() + kInstEngine, f.engine);
        store32(f.n() + at, f.block());
        // Fills the three words after the block pointer. The routine whose block is at 108 also
        // clears the first of them; the other two routines leave it alone.
        for (u32 k = 1; k < 4; k++) store32(f.n() + at + 4 * k, 0x77);
        fn(f.n(), 0, 0, 0, sp());
        EXPECT_EQ(f.alloc.live, f.live_at_start) << at;
        EXPECT_EQ(load32(f.n() + at), 0u);
        EXPECT_EQ(load32(f.n() + at + 4), at == 108 ? 0u : 0x77u);
    }
    // Six fixed records and a counted run; a count past the run's room frees only what fits.
    std::fill(f.node.begin(), f.node.end(), 0);
    // The run at 152 has room for nine records of 60 bytes: the ninth is at 632, and a tenth at
    // 692 would run into the fixed records at 708. Trusting the count of 250 would reach offset
    // 15092, far past the 1200-byte node.
    for (u32 k = 0; k < 6; k++) store32(f.n() + 708 + 60 * k, f.block());
    for (u32 k = 0; k < 9; k++) store32(f.n() + 152 + 60 * k, f.block());
    ref<u8>(f.n() + 1097) = 250;
    f_002eb2fc(f.n(), 0, 0, 0, sp());
    EXPECT_EQ(f.alloc.live, f.live_at_start);
    for (u32 k = 0; k < 6; k++) EXPECT_EQ(load32(f.n() + 708 + 60 * k), 0u);
    g_audio_track_bridge.engine = saved;
}

}  // namespace
