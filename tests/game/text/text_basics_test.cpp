// The text engine's helper routines, containers, text styles with the style registry, and the
// engine object's inline strings and start-up order.
#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <functional>

#include "game/text/glyph_atlas.h"
#include "game/text/text_internal.h"
#include "text_test_util.h"

namespace {

using namespace ttest;

// Both compares answer 0 for equal text. The searches answer the address of the match, or 0 when
// there is none. The bounded copy answers the length of its source, whatever it had room to write.
TEST(TextHelpers, FoldedCompareSearchAndBoundedCopy) {
    ftest::ensure_environment();
    EXPECT_EQ(lo32(f_0038e424(gaddr("Abc"), gaddr("aBC"), 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_0038e494(gaddr(u"Abc"), gaddr(u"aBC"), 0, 0, sp())), 0u);
    // The units [ and { are 0x5B and 0x7B, exactly as far apart as an upper and a lower case
    // letter. A fold that only set bit 0x20 would call them equal, so the range check on A to Z
    // matters.
    EXPECT_NE(lo32(f_0038e494(gaddr(u"["), gaddr(u"{"), 0, 0, sp())), 0u) << "only A to Z fold";
    EXPECT_NE(lo32(f_0038e424(gaddr("abc"), gaddr("abd"), 0, 0, sp())), 0u);

    const char16_t text[] = u"Weight: BOLD";
    // Eight units come before the match, so the address moves by 16 bytes here and by 8 in the
    // one-byte search below. An empty needle matches at the start, and a needle that runs past the
    // end of the text gives 0.
    EXPECT_EQ(lo32(f_0038e5c4(gaddr(text), gaddr(u"bold"), 0, 0, sp())), gaddr(text) + 16);
    EXPECT_EQ(lo32(f_0038e5c4(gaddr(text), gaddr(u""), 0, 0, sp())), gaddr(text));
    EXPECT_EQ(lo32(f_0038e5c4(gaddr(text), gaddr(u"bolder"), 0, 0, sp())), 0u);
    const char t8[] = "Weight: BOLD";
    EXPECT_EQ(lo32(f_0038e4fc(gaddr(t8), gaddr("bold"), 0, 0, sp())), gaddr(t8) + 8);

    // The capacity counts the terminator: 5 leaves room for four units and the zero, 6 takes all
    // five, and 1 leaves an empty string.
    struct Case {
        u32 capacity;
        std::u16string expected;
    } cases[] = {{5, u"abcd"}, {6, u"abcde"}, {1, u""}};
    for (const Case& c : cases) {
        u16 out[8];
        std::fill(std::begin(out), std::end(out), 0x7777);
        // The answer is 5 in all three cases, even when the copy is cut, so a caller can tell
        // truncation by an answer that is not below the capacity.
        EXPECT_EQ(lo32(f_0038e7b4(gaddr(out), gaddr(u"abcde"), c.capacity, 0, sp())), 5u);
        EXPECT_EQ(name_of(out), c.expected) << c.capacity;
        EXPECT_EQ(out[c.capacity], 0x7777) << "nothing past the capacity";
    }
    // With capacity 0 there is no room even for the terminator, so nothing may be written.
    u16 untouched = 0x7777;
    f_0038e7b4(gaddr(&untouched), gaddr(u"abc"), 0, 0, sp());
    EXPECT_EQ(untouched, 0x7777);
}

TEST(TextHelpers, FreeListPopsNodesThenFreshBlocks) {
    ftest::ensure_environment();
    alignas(4) u8 block[24];
    // The record holds the head of the free list, the next fresh node, the end of the block and
    // the node size. With 24 bytes and nodes of 12, two requests use up the block and the third
    // has to go to the heap.
    u32 record[4] = {0, gaddr(block), gaddr(block) + 24, 12};
    EXPECT_EQ(lo32(f_0038fb38(gaddr(record), 0, 0, 0, sp())), gaddr(block));
    EXPECT_EQ(lo32(f_0038fb38(gaddr(record), 0, 0, 0, sp())), gaddr(block) + 12);
    const u32 fresh = lo32(f_0038fb38(gaddr(record), 0, 0, 0, sp()));
    EXPECT_TRUE(fresh < gaddr(block) || fresh >= gaddr(block) + 24);
    // The first word of a free node links to the next one. It is zeroed so that the list made on
    // the next line holds this node alone.
    ref<u32>(fresh) = 0;
    record[0] = fresh;
    EXPECT_EQ(lo32(f_0038fb38(gaddr(record), 0, 0, 0, sp())), fresh) << "a freed node comes back first";
    f_0027e660(fresh, 0, 0, 0, sp());
}

// A style map (8 inline nodes): the ninth node comes from the heap and goes back to it.
TEST(TextContainers, FixedMapOverflowsToTheHeapAndBack) {
    ftest::ensure_environment();
    StyleRegistry g{};
    f_00395000(gaddr(&g), 0, 0, 0, sp());
    const u32 map = gaddr(&g.map);
    // These two addresses bound the map's inline nodes, and they are how the test tells an inline
    // node from a heap node.
    const u32 inline_begin = g.map.nodeBuffer, inline_end = g.map.pool.end;
    std::vector<u32> nodes;
    for (u32 id = 1; id <= 9; id++) {
        StyleNode value{id, 0, 0};
        // The insert fills in the node's address first and, at byte 8, a flag that is 1 when the
        // node is new and 0 when the key was already there.
        u32 result[3];
        f_00394da0(gaddr(result), map, gaddr(&value), 0, sp());
        EXPECT_EQ(ref<u8>(gaddr(result) + 8), 1);
        nodes.push_back(result[0]);
    }
    for (u32 i = 0; i < 8; i++) EXPECT_TRUE(nodes[i] >= inline_begin && nodes[i] < inline_end) << i;
    EXPECT_FALSE(nodes[8] >= inline_begin && nodes[8] < inline_end);
    StyleNode again{3, 0, 0};
    u32 result[3];
    f_00394da0(gaddr(result), map, gaddr(&again), 0, sp());
    // Key 3 was the third one inserted, so its node is the one at index 2.
    EXPECT_EQ(result[0], nodes[2]);
    EXPECT_EQ(ref<u8>(gaddr(result) + 8), 0) << "an existing key is reported, not inserted";
    EXPECT_EQ(g.map.elementCount, 9u);
    // The third argument is true here, where the map goes on being used, and false in the atlas
    // growth test, where the clear must leave no allocation behind.
    textengine::map_clear(map, STYLE_SHAPE, true, nullptr, sp());
    EXPECT_EQ(g.map.elementCount, 0u);
    StyleNode reused{10, 0, 0};
    f_00394da0(gaddr(result), map, gaddr(&reused), 0, sp());
    EXPECT_TRUE(result[0] >= inline_begin && result[0] < inline_end)
        << "freed inline nodes go back to the pool";
}

// An empty object set {word, sentinel (3 links, colour), count, pool} whose nodes come from a
// pool of N inline 20-byte nodes.
template <u32 N>
struct PooledSet {
    // The 19 extra bytes are one short of a node, so they never make room for another: with N = 2
    // the 59 bytes still hold two nodes.
    alignas(4) u8 buffer[N * 20 + 19];
    FixedPool pool{};
    u32 set[7] = {};
    PooledSet() {
        f_00293380(gaddr(&pool), gaddr(buffer), sizeof buffer, 20, StackArgs(sp(), {4}).sp);
        set[6] = gaddr(&pool);
        // The sentinel's links are set[1], the last node, set[2], the first node, and set[3], the
        // root. In an empty set the first two point back at the sentinel and the root is null.
        // Since the set holds its own address, a copy of it would still point into the original.
        set[1] = set[2] = sentinel();
    }
    u32 sentinel() const { return gaddr(set) + 4; }
};

// The ordered set of retained objects: nodes from the block pool (then the heap), one more
// reference per object, in-order iteration by unsigned address, and the hint that links a node on
// the smaller side whatever the keys say.
TEST(TextContainers, ObjectSetInsertsRetainedObjectsInAddressOrder) {
    ftest::ensure_environment();
    PooledSet<2> ps;
    auto& pool_buffer = ps.buffer;
    FixedPool& pool = ps.pool;
    u32* set = ps.set;
    const u32 sentinel = ps.sentinel();
    std::deque<ktest::FakeObject> objects(5);
    std::vector<u32> keys;
    for (auto& o : objects) keys.push_back(o.addr());
    const std::vector<u32> order = {keys[3], keys[0], keys[4], keys[1], keys[2]};
    std::vector<u32> nodes;
    ktest::clear_calls();
    for (u32 key : order) {
        // The insert routine does not search; it links where it is told. This descent does the
        // search for it: a node has its greater child at byte 0, its smaller child at byte 4 and
        // its key at byte 16. In an empty set the parent stays the sentinel.
        u32 parent = sentinel, x = set[3];
        bool smaller = true;
        while (x) {
            parent = x;
            smaller = key < ref<u32>(x + 16);
            x = smaller ? ref<u32>(x + 4) : ref<u32>(x);
        }
        nodes.push_back(lo32(f_00394a30(gaddr(set), smaller ? 1 : 0, parent, gaddr(&key), sp())));
    }
    EXPECT_EQ(set[5], 5u);
    std::vector<u32> walked;
    // The walk starts at the first node, steps to each successor and ends on reaching the
    // sentinel, not on a null link.
    for (u32 n = set[2]; n != sentinel; n = lo32(f_002933ec(n, 0, 0, 0, sp())))
        walked.push_back(ref<u32>(n + 16));
    // The expected order is sorted rather than taken from the deque, whose separate blocks may lie
    // at addresses in any order.
    std::vector<u32> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(walked, sorted);
    for (u32 k : keys) EXPECT_EQ(ktest::calls_of(k, 3).size(), 1u) << "one reference per node";
    EXPECT_TRUE(nodes[0] >= gaddr(pool_buffer) && nodes[0] < gaddr(pool_buffer) + sizeof pool_buffer);
    EXPECT_TRUE(nodes[1] >= gaddr(pool_buffer) && nodes[1] < gaddr(pool_buffer) + sizeof pool_buffer);
    EXPECT_FALSE(nodes[2] >= gaddr(pool_buffer) && nodes[2] < gaddr(pool_buffer) + sizeof pool_buffer)
        << "a spent pool hands over to the heap";
    // Nodes 2 to 4 came from the heap and are freed by hand; the first two lie in the local buffer
    // and must not be. The set still links the freed nodes, so it must not be walked after this.
    for (size_t i = 2; i < nodes.size(); i++) f_0027e660(nodes[i], 0, 0, 0, sp());

    // A freed pool node comes back first; the hint puts a greater key on the smaller side.
    u32 one[7] = {0, 0, 0, 0, 0, 0, gaddr(&pool)};
    const u32 s1 = gaddr(one) + 4;
    one[1] = one[2] = s1;
    // The pool's fresh nodes are spent by now, so this one free node serves the first insert below
    // and the second insert falls through to the heap.
    pool.free_list = nodes[1];
    ref<u32>(nodes[1]) = 0;
    const u32 root = lo32(f_00394a30(gaddr(one), 0, s1, gaddr(&sorted[0]), sp()));
    EXPECT_EQ(root, nodes[1]);
    // The key is the greatest of the five, yet the hint of 1 puts it on the smaller side. A caller
    // with a wrong hint therefore breaks the order without any sign of it. Two nodes need no
    // rotation, so the child stays directly under the root.
    const u32 hinted = lo32(f_00394a30(gaddr(one), 1, root, gaddr(&sorted[4]), sp()));
    EXPECT_EQ(ref<u32>(root + 4), hinted) << "linked as the smaller child";
    EXPECT_EQ(one[2], hinted) << "and so the first in order";
    f_0027e660(hinted, 0, 0, 0, sp());
}

// Insert unique reports an object already in the set instead of adding it again; gather asks a
// source for at most 32 objects and inserts those before the first null, each held only while it
// is inserted.
TEST(TextContainers, ObjectSetGatherInsertsEachObjectOnce) {
    ftest::ensure_environment();
    // At most three objects end up in this set, so four pool nodes are enough and no node has to
    // be freed from the heap.
    PooledSet<4> ps;
    u32* set = ps.set;
    const u32 sentinel = ps.sentinel();
    std::deque<ktest::FakeObject> objects(4);
    const u32 a = objects[0].addr(), b = objects[1].addr(), c = objects[2].addr(), d = objects[3].addr();
    ktest::FakeObject source("source");
    std::vector<u32> asked;
    // Slot 7 is the call that fills the caller's buffer. Other slots are answered with 0 and not
    // recorded, so the list of counts holds only the gather requests. At most five words are
    // written, which is enough because the reader stops at the null in the fourth.
    source.hook = [&](u32 slot, u32 buffer, u32 count, u32, u32) -> u64 {
        if (slot != 7) return 0;
        asked.push_back(count);
        const u32 handed[] = {b, a, b, 0, c};
        for (u32 i = 0; i < count && i < 5; i++) ref<u32>(buffer + 4 * i) = handed[i];
        return 0;
    };
    ktest::clear_calls();
    f_00394bc0(0, source.addr(), gaddr(set), 10, sp());
    f_00394bc0(0, source.addr(), gaddr(set), 100, sp());
    EXPECT_EQ(asked, (std::vector<u32>{10, 32}));
    EXPECT_EQ(set[5], 2u) << "b and a; c comes after the first null";
    std::vector<u32> walked;
    for (u32 n = set[2]; n != sentinel; n = lo32(f_002933ec(n, 0, 0, 0, sp())))
        walked.push_back(ref<u32>(n + 16));
    EXPECT_EQ(walked, (std::vector<u32>{std::min(a, b), std::max(a, b)}));
    // b is handed over four times and a twice: each hand-over holds and lets go once, and the
    // set's node holds one reference more.
    EXPECT_EQ(ktest::calls_of(b, 3).size(), 5u);
    EXPECT_EQ(ktest::calls_of(b, 4).size(), 4u);
    EXPECT_EQ(ktest::calls_of(a, 3).size(), 3u);
    EXPECT_EQ(ktest::calls_of(a, 4).size(), 2u);
    EXPECT_TRUE(ktest::calls_of(c).empty());

    // The answer is a pair: the node, then a flag that is 1 when the object was added. Only the
    // low byte of the second word is the flag, hence the mask.
    u32 result[2] = {};
    EXPECT_EQ(lo32(f_00394b08(gaddr(result), gaddr(set), gaddr(&a), 0, sp())), gaddr(result));
    EXPECT_EQ(ref<u32>(result[0] + 16), a);
    EXPECT_EQ(result[1] & 0xFF, 0u);
    f_00394b08(gaddr(result), gaddr(set), gaddr(&d), 0, sp());
    EXPECT_EQ(ref<u32>(result[0] + 16), d);
    EXPECT_EQ(result[1] & 0xFF, 1u);
    EXPECT_EQ(set[5], 3u);
    // A direct insert takes just the node's own reference. The extra hold counted for a and b
    // above comes from the gather, not from the insert.
    EXPECT_EQ(ktest::calls_of(d, 3).size(), 1u);
}

TEST(TextContainers, AtlasKeyHashIgnoresTheOwnersHighHalfButCompareDoesNot) {
    ftest::ensure_environment();
    ktest::CountingAllocator a;
    HashMap m{};
    m.buckets = 0;
    // An empty heap map with the counting allocator.
    u32 empty[2] = {0, 0xFFFFFFFFu};
    // The map starts on a local array with a single null bucket. That array did not come from the
    // counting allocator, so it is not part of its count.
    m.buckets = gaddr(empty);
    m.bucketCount = 1;
    m.maxLoad = 1.0f;
    m.growth = 2.0f;
    m.alloc[0] = a.addr();
    // A key is a word followed by a 16-bit half, six bytes in all; the rest of the eight bytes
    // stays zero.
    u8 key1[8] = {}, key2[8] = {};
    ref<u32>(gaddr(key1)) = 0x00010002;
    ref<u16>(gaddr(key1) + 4) = 3;
    ref<u32>(gaddr(key2)) = 0x00020002;
    ref<u16>(gaddr(key2) + 4) = 3;
    // The lookup adds the key when it is missing and answers the address of its value, so equal
    // addresses mean the same entry.
    const u32 v1 = lo32(f_0039386c(gaddr(&m), gaddr(key1), 0, 0, sp()));
    const u32 v2 = lo32(f_0039386c(gaddr(&m), gaddr(key2), 0, 0, sp()));
    EXPECT_NE(v1, v2) << "same hash 0x00020003, different owners";
    EXPECT_EQ(lo32(f_0039386c(gaddr(&m), gaddr(key1), 0, 0, sp())), v1);
    EXPECT_EQ(ref<u32>(v1), 0u) << "a new entry's page word";
    EXPECT_EQ(m.elementCount, 2u);
    // This works out the hash by hand: shifting the word left by 16 drops its high half, 0x0001 or
    // 0x0002, and leaves 0x00020000, to which the 3 is added. Both keys thus collide, and only the
    // full compare tells them apart.
    EXPECT_EQ((0x00010002u << 16) + 3u, 0x00020003u);
}

// The heap map grows as entries come (one bucket at first, twice the buckets past its load): every
// entry made before each growth is found again, as itself, after it; the buckets free with the
// map's clear.
TEST(TextContainers, EveryEntryIsFoundAgainPastEachGrowth) {
    ftest::ensure_environment();
    ktest::CountingAllocator a;
    u32 empty[2] = {0, 0xFFFFFFFFu};
    HashMap m{};
    m.buckets = gaddr(empty);
    m.bucketCount = 1;
    m.maxLoad = 1.0f;
    m.growth = 2.0f;
    m.alloc[0] = a.addr();
    std::vector<std::array<u8, 8>> keys(40);
    std::vector<u32> values;
    for (u32 n = 0; n < keys.size(); n++) {
        ref<u32>(gaddr(keys[n].data())) = 0x00010000 + n;
        ref<u16>(gaddr(keys[n].data()) + 4) = u16(n * 7);
        values.push_back(lo32(f_0039386c(gaddr(&m), gaddr(keys[n].data()), 0, 0, sp())));
        // Each value gets its own mark, so the check at the end shows that growth kept the
        // contents as well as the addresses.
        ref<u32>(values.back()) = 0xA0000 + n;  // the entry's page word
        EXPECT_EQ(m.elementCount, n + 1);
        EXPECT_GE(m.bucketCount, n + 1) << "the load stays at most one";
        // Every earlier key must give the very address it gave when it was made. Growth may relink
        // entries but must not move them, or an address handed out before it would go stale.
        for (u32 k = 0; k <= n; k++)
            ASSERT_EQ(lo32(f_0039386c(gaddr(&m), gaddr(keys[k].data()), 0, 0, sp())), values[k])
                << k << " of " << n + 1;
        // A lookup inserts what it cannot find, so an entry lost in a growth would show here as a
        // count that is too high.
        EXPECT_EQ(m.elementCount, n + 1) << "finding makes nothing";
    }
    for (u32 k = 0; k < keys.size(); k++) EXPECT_EQ(ref<u32>(values[k]), 0xA0000 + k);
    textengine::map_clear(gaddr(&m), textengine::ATLAS_SHAPE, false, nullptr, sp());
    EXPECT_EQ(a.live, 0);
}

TEST(TextContainers, NameMapComparesLengthsBeforeUnits) {
    Registry g;
    // The second call differs from the first only in the case of its alias, so after lowercasing
    // it has the same key and must not replace the value.
    f_0039e11c(g.addr(), gaddr(u"Sans"), gaddr(u"DejaVu Sans"), 0, sp());
    f_0039e11c(g.addr(), gaddr(u"SANS"), gaddr(u"Other"), 0, sp());
    const u32 map = g.addr() + offsetof(FontRegistry, aliases);
    u32 found[2];
    // The lookup takes the address of a variable that holds the name's address, not the name
    // itself. It leaves 0 in the first word when nothing matches.
    u32 key = gaddr(u"san");
    f_003951c4(gaddr(found), map, gaddr(&key), 0, sp());
    EXPECT_EQ(found[0], 0u) << "a prefix of a stored key is not found";
    key = gaddr(u"sans");
    f_003951c4(gaddr(found), map, gaddr(&key), 0, sp());
    ASSERT_NE(found[0], 0u);
    const AliasNode& n = ref<AliasNode>(found[0]);
    EXPECT_EQ(std::u16string(ptr<char16_t>(n.valueBegin), (n.valueEnd - n.valueBegin) / 2), u"dejavu sans")
        << "the first alias is kept, both lowercased";
    EXPECT_EQ(ref<HashMap>(map).elementCount, 1u);
}

// ---- styles ----

struct Styles : testing::Test {
    ktest::CountingAllocator a;
    StyleRegistry g{};
    void SetUp() override {
        ftest::ensure_environment();
        f_00395000(gaddr(&g), a.addr(), 0, 0, sp());
    }
    void TearDown() override {
        // Tearing down the registry has to release every style it still holds, so the allocator's
        // count is checked only after it.
        f_003991b0(gaddr(&g), 0, 0, 0, sp());
        EXPECT_EQ(a.live.load(), 0) << "every style object freed";
    }
    // The id u32(-2) asks the registry to choose: it answers the id of an equal style if there is
    // one, otherwise a new id. Another id, such as 7, is used as given and answered back.
    u32 add(u32 id, const TextStyle& s) { return lo32(f_0039eb70(gaddr(&g), id, gaddr(&s), 0, sp())); }
    // Reads the buckets directly, so a test can see which object an id has without going through
    // the registry's own lookup. It answers 0 for an unknown id.
    u32 object(u32 id) {
        for (u32 b = 0; b < g.map.bucketCount; b++)
            for (u32 n = ref<u32>(g.map.buckets + 4 * b); n; n = ref<StyleNode>(n).next)
                if (ref<StyleNode>(n).id == id) return ref<StyleNode>(n).object;
        return 0;
    }
};

// Each field of a style but its text colour decides its equality, in either style of the pair;
// a name compares up to its end, a name that fills its 32 units whole.
TEST_F(Styles, EveryFieldButTheTextColourDecidesEquality) {
    const TextStyle base = style_for(u"DejaVu Sans", 12.0f);
    const struct {
        const char* what;
        std::function<void(TextStyle&)> change;
        bool equal;
    } rows[] = {
        {"text colour", [](TextStyle& t) { t.textColour ^= 0xFF; }, true},
        {"units past a name's end", [](TextStyle& t) { t.names[0][20] = u'x'; }, true},
        {"size", [](TextStyle& t) { t.size += 1; }, false},
        {"word 516", [](TextStyle& t) { t.word516 ^= 1; }, false},
        {"weight", [](TextStyle& t) { t.weight += 1; }, false},
        {"name word", [](TextStyle& t) { t.nameWord ^= 1; }, false},
        {"fixed pitch", [](TextStyle& t) { t.fixedPitch ^= 1; }, false},
        {"rendering", [](TextStyle& t) { t.rendering ^= 1; }, false},
        {"effect kind", [](TextStyle& t) { t.effectKind ^= 1; }, false},
        {"first effect value", [](TextStyle& t) { t.effect1 += 1; }, false},
        {"second effect value", [](TextStyle& t) { t.effect2 += 1; }, false},
        {"first name", [](TextStyle& t) { t.names[0][3] = u'x'; }, false},
        {"last name", [](TextStyle& t) { t.names[7][0] = u'x'; }, false},
        {"word 548", [](TextStyle& t) { t.word548 ^= 1; }, false},
        {"word 552", [](TextStyle& t) { t.word552 ^= 1; }, false},
        {"words from 568", [](TextStyle& t) { t.words568[5] ^= 1; }, false},
        {"word 592", [](TextStyle& t) { t.word592 ^= 1; }, false},
        {"words from 596", [](TextStyle& t) { t.words596[4] ^= 1; }, false},
        {"fourth value", [](TextStyle& t) { t.fourth += 1; }, false},
        {"last of the three values", [](TextStyle& t) { t.values620[2] += 1; }, false},
        {"effect colour", [](TextStyle& t) { t.effectColour ^= 0xFF; }, false},
        {"effect word", [](TextStyle& t) { t.effectWord ^= 1; }, false},
    };
    // Each pair is compared both ways round, so a compare that lets only one side's contents
    // decide would be caught.
    for (const auto& row : rows) {
        TextStyle other = base;
        row.change(other);
        EXPECT_EQ(lo32(f_0039e92c(gaddr(&base), gaddr(&other), 0, 0, sp())), row.equal ? 1u : 0u) << row.what;
        EXPECT_EQ(lo32(f_0039e92c(gaddr(&other), gaddr(&base), 0, 0, sp())), row.equal ? 1u : 0u) << row.what;
    }
    // Names that fill all 32 units: equal when every unit is.
    TextStyle full = base, same = base, next = base;
    // These names have no terminator, so the compare has to stop at 32 units by itself. Unit 31 is
    // the letter f, and changing only that one shows that the last unit is still read.
    for (int i = 0; i < 32; i++)
        full.names[0][i] = same.names[0][i] = next.names[0][i] = u'a' + char16_t(i % 26);
    next.names[0][31] = u'#';
    EXPECT_EQ(lo32(f_0039e92c(gaddr(&full), gaddr(&same), 0, 0, sp())), 1u) << "full names";
    EXPECT_EQ(lo32(f_0039e92c(gaddr(&full), gaddr(&next), 0, 0, sp())), 0u) << "full names, last unit";
}

TEST_F(Styles, EqualStylesShareOneObjectAndTextColourIsNotCompared) {
    TextStyle a1 = style_for(u"DejaVu Sans", 12.0f), a2 = a1, b = style_for(u"DejaVu Sans", 18.0f);
    a2.textColour = 0xFF00FF00u;
    EXPECT_EQ(lo32(f_0039e92c(gaddr(&a1), gaddr(&a2), 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_0039e92c(gaddr(&a1), gaddr(&b), 0, 0, sp())), 0u);
    // The size is compared as a float, not by its bits, and there is no shortcut for one and the
    // same address: the style differs even from itself.
    TextStyle nan = a1;
    nan.size = NAN;
    EXPECT_EQ(lo32(f_0039e92c(gaddr(&nan), gaddr(&nan), 0, 0, sp())), 0u) << "NaN is never equal";

    const u32 first = add(u32(-2), a1);
    EXPECT_EQ(add(u32(-2), a2), first) << "colour-only differences share an id";
    EXPECT_EQ(ref<CountedStyle>(object(first)).style.textColour, 0xFFFFFFFFu)
        << "the second colour is not kept";
    const u32 other = add(u32(-2), b);
    EXPECT_NE(other, first);
    EXPECT_EQ(add(7, a1), 7u);
    EXPECT_EQ(object(7), object(first)) << "an equal style under a new id shares the object";
    EXPECT_EQ(ref<CountedStyle>(object(first)).count, 2);
    // Moving id 7 to the other style must also drop its hold on the old object, whose count falls
    // from 2 to 1 as only the first id still uses it.
    EXPECT_EQ(add(7, b), 7u);
    EXPECT_EQ(object(7), object(other)) << "a different style replaces the id's object";
    EXPECT_EQ(ref<CountedStyle>(object(first)).count, 1);
}

TEST_F(Styles, NewIdsSkipTakenIds) {
    const TextStyle s = style_for(u"A", 12.0f), t = style_for(u"B", 12.0f);
    add(1, s);
    add(2, t);
    // The counter is put back onto a taken id. The search passes 1 and 2, answers 3 and leaves the
    // counter one past the answer.
    g.nextId = 1;
    EXPECT_EQ(lo32(f_00390950(gaddr(&g), 0, 0, 0, sp())), 3u);
    EXPECT_EQ(g.nextId, 4u);
}

// ---- engine ----

TEST(TextEngineStrings, InlineAppendGrowsByTheStatedRule) {
    ftest::ensure_environment();
    // The inline buffer holds 64 units, or 63 and the terminator. One unit more moves the string
    // to the heap with the greater of twice the old capacity and the needed length, plus the
    // terminator: 64 units give 126 + 1 = 127, and 200 units give 200 + 1 = 201.
    struct Case {
        u32 units;
        u32 storage_units;  // after the append
        bool inline_kept;
    } cases[] = {{63, 64, true}, {64, 127, false}, {200, 201, false}};
    for (const Case& c : cases) {
        alignas(4) u8 s[sizeof(InlineStringHeader) + 128];
        InlineStringHeader& h = ref<InlineStringHeader>(gaddr(s));
        h.inlineBuffer = h.begin = h.end = gaddr(s) + sizeof(InlineStringHeader);
        h.cap_end = h.begin + 128;
        std::vector<u16> text(c.units, u16('x'));
        f_0038c498(gaddr(s), gaddr(text.data()), gaddr(text.data()) + 2 * c.units, 0, sp());
        EXPECT_EQ(h.begin == h.inlineBuffer, c.inline_kept) << c.units;
        EXPECT_EQ((h.cap_end - h.begin) / 2, c.storage_units) << c.units;
        EXPECT_EQ((h.end - h.begin) / 2, c.units);
        EXPECT_EQ(ref<u16>(h.end), 0);
        // Only a string that left its inline buffer owns heap storage; the inline one is part of
        // the local array.
        if (!c.inline_kept) f_0027e644(h.begin, 0, 0, 0, sp());
    }
    // Eight bytes hold seven characters and the terminator, so the first append fills the buffer
    // exactly and the second has to grow it. The nine bytes expected are 8 + 1, not the 15 that
    // doubling would give: so small a capacity goes to 8 instead.
    alignas(4) u8 s8[sizeof(InlineStringHeader) + 8];
    InlineStringHeader& h = ref<InlineStringHeader>(gaddr(s8));
    h.inlineBuffer = h.begin = h.end = gaddr(s8) + sizeof(InlineStringHeader);
    h.cap_end = h.begin + 8;
    f_0038c028(gaddr(s8), gaddr("abcdefg"), gaddr("abcdefg") + 7, 0, sp());
    f_0038c028(gaddr(s8), gaddr("h"), gaddr("h") + 1, 0, sp());
    EXPECT_EQ(h.cap_end - h.begin, 9u) << "a full capacity of 7 grows to 8";
    EXPECT_STREQ(ptr<char>(h.begin), "abcdefgh");
    f_0027e644(h.begin, 0, 0, 0, sp());
}

// The engine's glyph atlas is the GL variant with the stated defaults.
TEST(TextEngineObject, ConstructionMakesTheGlAtlasWithItsDefaults) {
    ftest::ensure_environment();
    alignas(8) static u8 block[sizeof(TextEngine)];
    f_0038c5e0(gaddr(block), 0, 0, 0, sp());
    const GlGlyphAtlas& a = ref<GlGlyphAtlas>(gaddr(block) + offsetof(TextEngine, atlas));
    EXPECT_EQ(a.base.vtable, gaddr(vt_GlGlyphAtlas));
    EXPECT_EQ(a.gl, 0u);
    EXPECT_EQ(a.storeFormat, 33);
    EXPECT_EQ(a.base.pageSize, 512);
    EXPECT_EQ(a.base.uses, 0);
    // The page list starts empty in its inline storage, so its begin pointer must equal the inline
    // address.
    EXPECT_EQ(a.base.pagesBegin, a.base.pagesInline);
    f_0038c3ac(gaddr(block), 0, 0, 0, sp());
}

// Shutdown of a never-started engine touches nothing.
TEST(TextEngineObject, ShutdownOfAnUnstartedEngineDoesNothing) {
    ftest::ensure_environment();
    alignas(8) static u8 block[sizeof(TextEngine)];
    // The block is never constructed. Apart from the zero gl word all of it is junk, so shutdown
    // has to decide on that word alone before it follows any other field.
    std::memset(block, 0x5A, sizeof block);
    ref<TextEngine>(gaddr(block)).gl = 0;
    f_0038c1c8(gaddr(block), 0, 0, 0, sp());
    EXPECT_EQ(block[4], 0x5A);
    EXPECT_EQ(block[sizeof block - 1], 0x5A);
}

}  // namespace
