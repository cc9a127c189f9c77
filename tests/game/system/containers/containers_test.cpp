// The system layer's vectors and listener lists, its AllocatorRef strings (growth, trims,
// conversions), the 536-byte inline UTF-16 string, and the run time's tree operations.
#include <algorithm>
#include <random>
#include <set>

#include "../platform_test_util.h"
#include "game/system/containers/ordered_map.h"

using ktest::FakeObject;
using ptest::sp;

namespace {

// An allocator that hands out host blocks and records the sizes asked for.
struct SizedAllocator {
    // Guest virtual calls on this object arrive in the hook below with their slot number and
    // arguments.
    FakeObject obj{"allocator"};
    std::vector<u32> sizes;
    int live = 0;
    SizedAllocator() {
        // The hook captures this, so the allocator must stay at one address while guest code can
        // call it. Slots other than allocate and free answer 0.
        obj.hook = [this](u32 slot, u32 a, u32, u32, u32) -> u64 {
            if (slot == ALLOC_SLOT_ALLOCATE) {
                sizes.push_back(a);
                live++;
                return ret(gaddr(std::calloc(1, a)));
            }
            // Freeing address 0 is ignored and not counted, so live remains the number of blocks
            // handed out and not yet returned.
            if (slot == ALLOC_SLOT_FREE && a) {
                live--;
                std::free(ptr<void>(a));
            }
            return 0;
        };
    }
    u32 addr() { return obj.addr(); }
};

class Containers : public testing::Test {
protected:
    void SetUp() override { ptest::ensure_environment(); }
    SizedAllocator alloc;
};

// Copies the elements between begin and end; spare capacity up to cap is left out.
std::vector<u32> words(const WordVector& v) { return std::vector<u32>(ptr<u32>(v.begin), ptr<u32>(v.end)); }

TEST_F(Containers, AVectorGrowsFromOneElementByDoubling) {
    WordVector v{0, 0, 0, {alloc.addr(), 0}};
    // v.end is read again on each pass because growth moves the elements to a new block, which
    // makes an earlier position stale.
    for (u32 i = 1; i <= 5; i++) f_00280f9c(gaddr(&v), v.end, gaddr(&i), 0, sp());
    // Sizes are in bytes: capacities of 1, 2, 4 and 8 words are taken for elements 1, 2, 3 and 5.
    // Element 4 fits in the 16-byte block and asks for nothing.
    EXPECT_EQ(alloc.sizes, (std::vector<u32>{4, 8, 16, 32}));
    EXPECT_EQ(words(v), (std::vector<u32>{1, 2, 3, 4, 5}));
    const u32 zero = 0;
    f_00281178(gaddr(&v), v.begin, gaddr(&zero), 0, sp());
    EXPECT_EQ(words(v), (std::vector<u32>{0, 1, 2, 3, 4, 5}));
    // Erases the half-open range holding 1 and 2. The answer is the position of the first element
    // after the range, which has moved down to where the range began.
    EXPECT_EQ(lo32(f_00280c9c(gaddr(&v), v.begin + 4, v.begin + 12, 0, sp())), v.begin + 4);
    EXPECT_EQ(words(v), (std::vector<u32>{0, 3, 4, 5}));
    // Nothing destroys this vector, so its block is returned by hand.
    vcall(alloc.addr(), ALLOC_SLOT_FREE, v.begin, 0, 0, sp());
}

TEST_F(Containers, InsertingAVectorsOwnElementStoresItsValueFromBeforeTheInsert) {
    for (u32 capacity : {3u, 8u}) {  // full (reallocates) and with room (moves in place)
        WordVector v{0, 0, 0, {alloc.addr(), 0}};
        v.begin = lo32(f_00280a10(gaddr(&v.alloc), 4 * capacity, 0, 0, sp()));
        v.cap = v.begin + 4 * capacity;
        v.end = v.begin + 12;
        ref<u32>(v.begin) = 10, ref<u32>(v.begin + 4) = 20, ref<u32>(v.begin + 8) = 30;
        // The source points at the vector's own second element, 20. With room to spare, shifting
        // the elements up first puts 10 in that slot, so an insert that read the source afterwards
        // would store 10. When full, the old block must still be readable while the value is
        // taken.
        f_00281334(gaddr(&v), v.begin, v.begin + 4, 0, sp());
        EXPECT_EQ(words(v), (std::vector<u32>{20, 10, 20, 30})) << "capacity " << capacity;
        if (capacity == 3) EXPECT_EQ(v.cap - v.begin, 24u) << "a full vector of 3 doubles to 6";
        vcall(alloc.addr(), ALLOC_SLOT_FREE, v.begin, 0, 0, sp());
    }
}

TEST_F(Containers, CompactionDropsNullsOnlyWhenRemovalsArePending) {
    SysListenerList l{gaddr(vt_SysListenerList), {0, 0, 0, {alloc.addr(), 0}}, 0};
    // The entries are plain numbers rather than addresses of real listeners; a zero marks a
    // removed one.
    for (u32 x : {0xA0u, 0u, 0xB0u, 0u}) f_00281830(gaddr(&l.entries), l.entries.end, gaddr(&x), 0, sp());
    // With pending at 0 the nulls stay, so the count decides whether compaction runs, not the
    // presence of nulls.
    f_00280ad0(gaddr(&l), 0, 0, 0, sp());
    EXPECT_EQ(words(l.entries).size(), 4u);
    // Matches the two zeros inserted above; compaction keeps the order of the survivors and sets
    // the count back to 0.
    l.pending = 2;
    f_00280ad0(gaddr(&l), 0, 0, 0, sp());
    EXPECT_EQ(words(l.entries), (std::vector<u32>{0xA0, 0xB0}));
    EXPECT_EQ(l.pending, 0);
    f_00280c40(gaddr(&l), 0, 0, 0, sp());
    EXPECT_EQ(alloc.live, 0);
}

TEST_F(Containers, ByteStringsGrowByTheGrowthStep) {
    AllocByteString s;
    sysstr::init_bytes(s, alloc.addr());
    const char ten[] = "0123456789";
    // Appends the half-open range of the first nine digits. The string starts on the shared empty
    // buffer, so this is its first allocation.
    f_001aabe0(gaddr(&s), gaddr(ten), gaddr(ten) + 9, 0, sp());
    EXPECT_EQ(alloc.sizes, std::vector<u32>{10}) << "max(8, 9) + 1";
    // Adds the single byte '0' to a full string, which is why the text ends in 780.
    f_001aabe0(gaddr(&s), gaddr(ten), gaddr(ten) + 1, 0, sp());
    EXPECT_EQ(alloc.sizes.back(), 19u) << "capacity 9 full: twice 9, plus the terminator";
    EXPECT_EQ(ptest::bytes(s), "0123456780");
    // Replaces the content instead of appending; the range is the last three digits.
    f_001aad0c(gaddr(&s), gaddr(ten) + 7, gaddr(ten) + 10, 0, sp());
    EXPECT_EQ(ptest::bytes(s), "789");
    f_00284478(gaddr(&s), 0, 0, 0, sp());
    EXPECT_EQ(alloc.live, 0) << "capacity 0 goes back to the shared empty buffer";
    EXPECT_EQ(s.begin, gaddr(g_empty_bytes));
}

TEST_F(Containers, TrimsRemoveOnlyTheirSidesBlanks) {
    const struct {
        const char *in, *right, *left;
    } table[] = {{" \ta b\t ", " \ta b", "a b\t "}, {"ab", "ab", "ab"}, {" \t ", "", ""}, {"", "", ""}};
    for (const auto& row : table) {
        AllocByteString a, b;
        // The trims change the string in place, so each side gets its own copy of the input.
        sysstr::bytes_from_text(a, alloc.addr(), gaddr(row.in), sp());
        sysstr::bytes_from_text(b, alloc.addr(), gaddr(row.in), sp());
        f_002836c0(gaddr(&a), 0, 0, 0, sp());
        f_0028502c(gaddr(&b), 0, 0, 0, sp());
        EXPECT_EQ(ptest::bytes(a), row.right) << "[" << row.in << "]";
        EXPECT_EQ(ptest::bytes(b), row.left) << "[" << row.in << "]";
        // The byte at each new end must be 0; the OR is 0 only if both are.
        EXPECT_EQ(ref<u8>(a.end) | ref<u8>(b.end), 0) << "terminated";
        sysstr::release(sysstr::bytes(gaddr(&a)), sp());
        sysstr::release(sysstr::bytes(gaddr(&b)), sp());
    }
    EXPECT_EQ(alloc.live, 0);
}

TEST_F(Containers, Utf8AndUtf16ConvertIntoExistingStrings) {
    AllocByteString source;
    sysstr::bytes_from_text(source, alloc.addr(), gaddr("h\xC3\xA9llo"), sp());
    // The destination starts on the shared empty text: begin equals end, and the end of storage is
    // one two-byte unit further, the terminator.
    AllocWString w{
        gaddr(g_wstring_empty), gaddr(g_wstring_empty), gaddr(g_wstring_empty) + 2, {alloc.addr(), 0}};
    // The two bytes C3 A9 become the single unit 00E9, so six source bytes give five units.
    EXPECT_EQ(lo32(f_0028611c(gaddr(&source), gaddr(&w), 0, 0, sp())), 1u);
    EXPECT_EQ(ptest::wide(w.begin, w.end), u"h\u00e9llo");
    EXPECT_EQ(ref<u16>(w.end), 0);

    AllocByteString back;
    sysstr::init_bytes(back, alloc.addr());
    EXPECT_EQ(lo32(f_00285a44(gaddr(&w), gaddr(&back), 0, 0, sp())), 1u);
    EXPECT_EQ(ptest::bytes(back), "h\xC3\xA9llo");

    AllocByteString bad;
    // C3 opens a two-byte sequence that never finishes. The destination still holds the previous
    // conversion, so finding it empty shows that the failure cleared it.
    sysstr::bytes_from_text(bad, alloc.addr(), gaddr("ab\xC3"), sp());
    EXPECT_EQ(lo32(f_0028611c(gaddr(&bad), gaddr(&w), 0, 0, sp())), 0u);
    EXPECT_EQ(w.end, w.begin) << "a source that is not UTF-8 leaves the destination empty";

    AllocByteString empty;
    sysstr::init_bytes(empty, alloc.addr());
    // An empty source counts as success, so the return value, not the empty destination, tells it
    // apart from malformed input.
    EXPECT_EQ(lo32(f_0028611c(gaddr(&empty), gaddr(&w), 0, 0, sp())), 1u);
    EXPECT_EQ(w.end, w.begin);
    // The string named empty is not released because initialising it took no block; the final
    // count of 0 confirms that.
    for (u32 s : {gaddr(&source), gaddr(&back), gaddr(&bad)}) sysstr::release(sysstr::bytes(s), sp());
    sysstr::release(sysstr::wide(gaddr(&w)), sp());
    EXPECT_EQ(alloc.live, 0);
}

TEST_F(Containers, AnInlineWideStringUsesItsBufferUntilItOutgrowsIt) {
    InlineWString s;
    f_0027541c(gaddr(&s), 0, 0, 0, sp());
    // Set after initialisation and before the first append that can outgrow the buffer, since that
    // append takes its block from here.
    s.alloc.allocator = alloc.addr();
    const std::u16string text(255, u'x');
    // Positions are byte addresses, so 255 two-byte units span 510 bytes. They fill the inline
    // buffer exactly, leaving room for the terminator.
    sysstr::append(sysstr::inline_wide(gaddr(&s)), gaddr(text.data()), gaddr(text.data()) + 510, sp());
    EXPECT_TRUE(alloc.sizes.empty());
    EXPECT_EQ(s.begin, s.inline_ptr);
    const char16_t one = u'y';
    sysstr::append(sysstr::inline_wide(gaddr(&s)), gaddr(&one), gaddr(&one) + 2, sp());
    EXPECT_EQ(alloc.sizes, std::vector<u32>{2 * (510 + 1)}) << "twice the capacity of 255, plus one unit";
    EXPECT_EQ(ptest::wide(s.begin, s.end), text + u"y");

    InlineWString copy;
    // The copy has 256 units, one more than fits inline, so it needs a heap block of its own, and
    // both strings must be released for the count to reach 0.
    f_00275378(gaddr(&copy), gaddr(&s), 0, 0, sp());
    EXPECT_EQ(copy.alloc.allocator, alloc.addr()) << "a copy keeps the source's allocator";
    EXPECT_EQ(ptest::wide(copy.begin, copy.end), text + u"y");
    sysstr::release(sysstr::inline_wide(gaddr(&copy)), sp());
    sysstr::release(sysstr::inline_wide(gaddr(&s)), sp());
    EXPECT_EQ(alloc.live, 0);
    // Release returns the string to its inline buffer instead of leaving it on the freed block.
    EXPECT_EQ(s.begin, s.inline_ptr);
}

// ---- the run time's tree operations ----

// A tree of int keys over the tree's own node layout (16-byte links, then the key).
struct IntTree {
    // The links come first, so a node's address is also the address of its links, and the tree
    // operations can work without knowing about the key.
    struct Node {
        omap::TreeNode links;
        s32 key;
    };
    // The header's parent is the root, its left the smallest node and its right the largest. An
    // empty tree has parent 0 and both sides pointing at the header itself.
    omap::TreeNode header{};
    // Each node is allocated separately because the links hold raw addresses, which must survive
    // growth of this vector. Erased nodes stay here until the tree is destroyed.
    std::vector<std::unique_ptr<Node>> nodes;
    u32 head() { return gaddr(&header); }
    static s32 key(u32 n) { return ref<Node>(n).key; }

    IntTree() { header.right = header.left = head(); }

    // Descends like an insert-unique, then links through the guest entry point.
    void insert(s32 k) {
        // For an empty tree the loop does not run, and the first node is linked to the left of the
        // header.
        u32 parent = head();
        bool left = true;
        for (u32 x = header.parent; x;) {
            parent = x;
            // An equal key would go right and be linked as a duplicate, so callers must insert
            // only keys that are not yet present.
            left = k < key(x);
            x = left ? omap::node(x).left : omap::node(x).right;
        }
        nodes.push_back(std::make_unique<Node>());
        nodes.back()->key = k;
        // The entry point links the node on the chosen side of the parent and rebalances; the
        // header is passed because the root, smallest and largest may change.
        f_0029383c(left ? 1 : 0, gaddr(nodes.back().get()), parent, head(), sp());
    }
    u32 find(s32 k) {
        for (u32 x = header.parent; x;) {
            if (key(x) == k) return x;
            x = k < key(x) ? omap::node(x).left : omap::node(x).right;
        }
        return 0;
    }
    // Black height of a subtree, or -1 when a rule is broken below it.
    int check(u32 x, u32 parent) {
        // An empty subtree has black height 1, which keeps every valid height above the failure
        // value of -1.
        if (!x) return 1;
        const auto& n = omap::node(x);
        if (n.parent != parent) return -1;
        // Only direct children are compared here; a key misplaced deeper down is caught by the
        // walks in sound.
        if (n.left && key(n.left) >= key(x)) return -1;
        if (n.right && key(n.right) <= key(x)) return -1;
        if (n.colour == omap::RED && ((n.left && omap::node(n.left).colour == omap::RED) ||
                                      (n.right && omap::node(n.right).colour == omap::RED)))
            return -1;
        const int l = check(n.left, x), r = check(n.right, x);
        if (l < 0 || r < 0 || l != r) return -1;
        return l + (n.colour == omap::BLACK ? 1 : 0);
    }
    // Balanced, ordered, with the header's links right, and walks both ways giving `want`.
    ::testing::AssertionResult sound(const std::set<s32>& want) {
        if (header.parent && omap::node(header.parent).colour != omap::BLACK)
            return ::testing::AssertionFailure() << "red root";
        if (check(header.parent, head()) < 0) return ::testing::AssertionFailure() << "tree rules broken";
        std::vector<s32> fwd, back;
        // The size limit lets a walk run at most one node past the expected count, so a cycle in
        // the links ends as a mismatch and not an endless loop.
        for (u32 n = header.left; n != head() && fwd.size() <= want.size();
             n = lo32(f_002933ec(n, 0, 0, 0, sp())))
            fwd.push_back(key(n));
        // Stepping back from the header gives the largest node. The walk stops on reaching the
        // smallest, before asking for a node in front of it.
        for (u32 n = lo32(f_00293460(head(), 0, 0, 0, sp())); n != head() && back.size() <= want.size();
             n = lo32(f_00293460(n, 0, 0, 0, sp()))) {
            back.push_back(key(n));
            if (n == header.left) break;
        }
        std::reverse(back.begin(), back.end());
        const std::vector<s32> w(want.begin(), want.end());
        if (fwd != w) return ::testing::AssertionFailure() << "forward walk differs";
        if (!want.empty() && back != w) return ::testing::AssertionFailure() << "backward walk differs";
        return ::testing::AssertionSuccess();
    }
};

TEST(TreeOperations, RandomInsertsAndErasesKeepTheTreeBalancedAndOrdered) {
    ptest::ensure_environment();
    IntTree t;
    std::set<s32> want;
    std::mt19937 rng(7);
    for (int i = 0; i < 300; i++) {
        const s32 k = s32(rng() % 1000);
        // The set filters out repeated random keys, keeping the tree's keys unique.
        if (want.insert(k).second) t.insert(k);
        if (i % 50 == 0) ASSERT_TRUE(t.sound(want)) << "after " << i << " inserts";
    }
    ASSERT_TRUE(t.sound(want));
    EXPECT_EQ(IntTree::key(t.header.left), *want.begin());
    EXPECT_EQ(IntTree::key(t.header.right), *want.rbegin());
    // Erase every other key (root, leaves, inner nodes alike); the entry point answers the node.
    std::vector<s32> keys(want.begin(), want.end());
    std::shuffle(keys.begin(), keys.end(), rng);
    // The keys were shuffled, so every second one is a random half and the erased nodes lie all
    // over the tree.
    for (size_t i = 0; i < keys.size(); i += 2) {
        const u32 n = t.find(keys[i]);
        ASSERT_NE(n, 0u);
        // The answer is the unlinked node itself. Its memory stays with the nodes vector, so
        // nothing is freed here.
        EXPECT_EQ(lo32(f_00293a8c(n, t.head(), 0, 0, sp())), n);
        want.erase(keys[i]);
    }
    ASSERT_TRUE(t.sound(want));
    // Down to empty: the header points at itself again.
    for (s32 k : std::vector<s32>(want.begin(), want.end())) f_00293a8c(t.find(k), t.head(), 0, 0, sp());
    EXPECT_EQ(t.header.parent, 0u);
    EXPECT_EQ(t.header.left, t.head());
    EXPECT_EQ(t.header.right, t.head());
}

}  // namespace
