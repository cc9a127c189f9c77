// The node name map: the first insertion leaves the static bucket array, present keys stay,
// keys alike in their hash are told apart, a rehash keeps every node; get-or-insert; and the
// string-vector copy and destruction.
#include "game/ui_widgets/stations/node_name_map.h"

#include "../widget_test_util.h"
#include "game/ui_widgets/stations/upgrade_station_layout.h"

using namespace wtest;

namespace {

// Runs the map's insert, find and get-or-insert routines on a map that starts on the shared static
// bucket array, then checks nodes, buckets and counts directly in memory. Map wraps one map: each
// insert or find builds a temporary key string, calls the routine and frees that key again, so
// what stays behind belongs to the map. Tests call environment() before making a Map, since its
// methods already allocate. A separate test copies a range of strings into raw storage and hands
// that storage to a vector for destruction.
struct Map {
    NodeNameMap m{0, gaddr(g_node_map_static_buckets), 1, 0, 1.0f, 2.0f, 0, 0};
    u32 addr() { return gaddr(&m); }
    // Tears the map down by hand, chain by chain: first the value, then the key's buffer, then the
    // node's own block.
    ~Map() {
        for (u32 i = 0; i < m.bucketCount; i++) {
            u32 n = ref<u32>(m.buckets + 4 * i);
            while (n) {
                // The successor is read before the node's block is freed, because the link lives
                // inside that block.
                const u32 next = ref<NodeNameMapNode>(n).next;
                ref<NodeNameMapNode>(n).value.ptr.obj = 0;  // the test's values are plain numbers
                f_000831f8(n + offsetof(NodeNameMapNode, value), 0, 0, 0, sp());
                f_00048dc4(n, 0, 0, 0, sp());
                f_0027e644(n, 0, 0, 0, sp());
                n = next;
            }
        }
        // A count of 1 means the map still uses the static array, which did not come from the heap
        // and must not be freed.
        if (m.bucketCount > 1) f_0027e644(m.buckets, 0, 0, 0, sp());
    }
    struct Inserted {
        u32 node, bucket, inserted;
    };
    // The routine answers three words: the node, its bucket, and 1 for a new node or 0 when the
    // key was already present.
    Inserted insert(const std::u16string& key, u32 value_obj = 0) {
        struct {
            WString key;
            SharedSlot value;
        } pair{uitest::text(key), {}};
        pair.value.ptr = widgetshared::make_empty(recording_block_table(), sp());
        pair.value.ptr.obj = value_obj;
        u32 r[3] = {};
        f_0009403c(gaddr(r), addr(), gaddr(&pair), 0, sp());
        ref<u32>(pair.value.ptr.ctrl + 4)--;  // the pair's own count goes; the map keeps its copy
        ref<u32>(pair.value.ptr.ctrl + 8)--;
        uitest::free_text(pair.key);
        return {r[0], r[1], r[2]};
    }
    NodeNameMapPos find(const std::u16string& key) {
        WString k = uitest::text(key);
        NodeNameMapPos p{};
        f_00092e80(gaddr(&p), addr(), gaddr(&k), 0, sp());
        uitest::free_text(k);
        return p;
    }
    // An absent key is answered with the position one past the last bucket, so this comparison is
    // the map's end test. The bucket array can move on an insertion, so the end is computed afresh
    // after the lookup.
    bool has(const std::u16string& key) { return find(key).bucket != m.buckets + 4 * m.bucketCount; }
};

}  // namespace

TEST(NodeNameMap, InsertFindAndRehash) {
    environment();
    Map map;
    EXPECT_FALSE(map.has(u"missing"));
    EXPECT_EQ(map.find(u"missing").node, NODE_MAP_END) << "an absent key answers the end marker";
    const auto first = map.insert(u"node_a", 0x1000);
    EXPECT_EQ(first.inserted, 1u);
    EXPECT_GT(map.m.bucketCount, 1u) << "the first insertion leaves the static array";
    // The static array is shared by maps that have not grown, so it must still read as one empty
    // bucket followed by the end marker.
    EXPECT_EQ(g_node_map_static_buckets[0], 0u);
    EXPECT_EQ(g_node_map_static_buckets[1], NODE_MAP_END);
    EXPECT_EQ(ref<u32>(map.m.buckets + 4 * map.m.bucketCount), NODE_MAP_END);
    EXPECT_EQ(ref<NodeNameMapNode>(first.node).value.ptr.obj, 0x1000u);

    const auto again = map.insert(u"node_a", 0x2000);
    EXPECT_EQ(again.inserted, 0u);
    EXPECT_EQ(again.node, first.node);
    EXPECT_EQ(map.m.size, 1u);
    EXPECT_EQ(ref<NodeNameMapNode>(first.node).value.ptr.obj, 0x1000u) << "a present key keeps its value";

    // Two keys whose units differ only in the high byte share their hash but are two nodes.
    const auto low = map.insert(std::u16string(1, char16_t(0x0041)));
    // 0x0041 and 0x0141 both have the low byte 0x41, so they land in one bucket and only a full
    // key comparison can separate them.
    const auto high = map.insert(std::u16string(1, char16_t(0x0141)));
    EXPECT_EQ(map.find(std::u16string(1, char16_t(0x0041))).bucket,
              map.find(std::u16string(1, char16_t(0x0141))).bucket);
    EXPECT_NE(low.node, high.node);
    EXPECT_EQ(map.find(std::u16string(1, char16_t(0x0141))).node, high.node);

    std::vector<std::u16string> keys;
    // The second units run from 0x41 to 0x7C, so the 60 keys are distinct from each other and from
    // the three already present.
    for (int i = 0; i < 60; i++) keys.push_back(u"n" + std::u16string(1, char16_t(u'A' + i)));
    const u32 buckets_before = map.m.bucketCount;
    for (const auto& k : keys) EXPECT_EQ(map.insert(k).inserted, 1u);
    EXPECT_GT(map.m.bucketCount, buckets_before) << "the map grew";
    // One node for node_a, two for the colliding pair and 60 from the loop make 63.
    EXPECT_EQ(map.m.size, 63u);
    for (const auto& k : keys) EXPECT_TRUE(map.has(k));
    EXPECT_TRUE(map.has(u"node_a"));
    // Walking the buckets in order meets every node once.
    u32 walked = 0;
    // The bound stops short of the entry at bucketCount, which holds the end marker and not a
    // chain of nodes.
    for (u32 i = 0; i < map.m.bucketCount; i++)
        for (u32 n = ref<u32>(map.m.buckets + 4 * i); n; n = ref<NodeNameMapNode>(n).next) walked++;
    EXPECT_EQ(walked, 63u);
}

TEST(NodeNameMap, GetOrInsertGivesAnEmptyNodeOnce) {
    environment();
    Map map;
    WString key = uitest::text(u"tree_node");
    // The answer is the address of the value inside the node, not a copy of it, so the same
    // address on the second call shows that no second node was made.
    const u32 slot = lo32(f_00094768(map.addr(), gaddr(&key), 0, 0, sp()));
    const SharedPtr& v = ref<SharedPtr>(slot);
    EXPECT_EQ(v.obj, 0u);
    ASSERT_NE(v.ctrl, 0u);
    EXPECT_EQ(uses(v), 1) << "only the map holds the empty reference";
    EXPECT_EQ(map.m.size, 1u);
    EXPECT_EQ(lo32(f_00094768(map.addr(), gaddr(&key), 0, 0, sp())), slot);
    EXPECT_EQ(map.m.size, 1u);
    uitest::free_text(key);
}

TEST(NodeNameMap, StringRangesCopyAndVectorsDestroy) {
    environment();
    WString src[3] = {uitest::text(u"alpha"), uitest::text(u""), uitest::text(u"gamma")};
    // Raw storage for three strings; the copy routine constructs them in place and answers the
    // address after the last one it made.
    const u32 storage = lo32(f_0027e7c4(3 * sizeof(WString), 0, 0, 0, sp()));
    EXPECT_EQ(lo32(f_00092b3c(gaddr(src), gaddr(src), storage, 0, sp())), storage) << "an empty range";
    EXPECT_EQ(lo32(f_00092b3c(gaddr(src), gaddr(src + 3), storage, 0, sp())), storage + 3 * sizeof(WString));
    const WString* out = ptr<WString>(storage);
    EXPECT_EQ(uitest::str(out[0]), u"alpha");
    EXPECT_NE(out[0].begin, src[0].begin) << "a buffer of its own";
    // The end address points at the terminating zero unit, which is not part of the string's
    // length.
    EXPECT_EQ(ref<u16>(out[0].end), 0u);
    EXPECT_EQ(out[1].begin, gaddr(g_wstring_empty)) << "an empty string shares the empty buffer";
    EXPECT_EQ(uitest::str(out[2]), u"gamma");
    // The vector takes over the storage and its three strings, so destroying it is the only
    // release they get here.
    StringVector v{storage, storage + 3 * sizeof(WString), storage + 3 * sizeof(WString)};
    EXPECT_EQ(lo32(f_000927a4(gaddr(&v), 0, 0, 0, sp())), gaddr(&v));
    // The sources are freed after the copies are gone, which works only because the copies do not
    // share their heap buffers.
    for (WString& s : src) uitest::free_text(s);
    // A vector that never held storage has three null addresses, and its destruction has to accept
    // them.
    StringVector none{};
    f_000927a4(gaddr(&none), 0, 0, 0, sp());
}
