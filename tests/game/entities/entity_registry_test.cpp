// The type registry and its hash table: the 79 names and their ids, unknown names (answered 0,
// never remembered), the reverse lookup, a table that cannot be allocated, destruction and
// rebuilding, and the hash table's insert, find and growth on a table of its own.
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "entity_fixture.h"
#include "game/camera/utility_support.h"
#include "game/entities/entity_type_names.h"
#include "game/gamedata/profile_support.h"
#include "game/system/text/wstring.h"

using namespace enttest;

namespace {

struct Table {
    u32 unused0 = 0, buckets, bucketCount = 1, elementCount = 0;
    float maxLoad = 1.0f, growth = 2.0f;
    u32 nextResize = 0, unused28 = 0;
};
static_assert(sizeof(Table) == 32);

u32 registry() { return lo32(f_00182f2c(0, 0, 0, 0, sp())); }
u32 element_count() { return ref<Table>(registry()).elementCount; }

s32 id_of(const std::u16string& name) {
    cu::LocalText text(name.c_str(), sp());
    return s32(lo32(f_0018459c(text.addr(), 0, 0, 0, sp())));
}

std::u16string name_of(u32 id) {
    WString out{};
    f_0018433c(gaddr(&out), id, 0, 0, sp());
    std::u16string s(ptr<char16_t>(out.begin), wstring_length(out));
    cu::wstr_free(out, sp());
    return s;
}

void fresh_registry() {
    ktest::ensure_loaded();
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
    f_0017a6b4(0, 0, 0, 0, sp());
}

TEST(EntityTypeRegistry, FillsTheSeventyNineNamesOnceAndMapsBothWays) {
    fresh_registry();
    EXPECT_EQ(element_count(), 79u);
    EXPECT_EQ(element_count(), 79u);  // the second ensure adds nothing
    std::vector<entity_types::TypeName> all(std::begin(entity_types::kFirstBlock),
                                            std::end(entity_types::kFirstBlock));
    all.insert(all.end(), std::begin(entity_types::kSecondBlock), std::end(entity_types::kSecondBlock));
    for (const auto& t : all) {
        EXPECT_EQ(id_of(t.name), t.id);
        EXPECT_EQ(name_of(u32(t.id)), std::u16string(t.name));
    }
    // The bucket count grew to a prime that holds 79 at load 1.
    const Table& m = ref<Table>(registry());
    EXPECT_GE(m.bucketCount, 79u);
    for (u32 d = 2; d * d <= m.bucketCount; d++) EXPECT_NE(m.bucketCount % d, 0u) << d;
}

TEST(EntityTypeRegistry, UnknownNamesAnswerZeroAndAreNotRemembered) {
    fresh_registry();
    EXPECT_EQ(id_of(u"no_such_type"), 0);
    EXPECT_EQ(id_of(u"no_such_type"), 0);
    EXPECT_EQ(id_of(u""), 0);
    EXPECT_EQ(id_of(u"Player"), 0);  // case matters
    EXPECT_EQ(element_count(), 79u);
    // So id 0 never takes the name of an unknown lookup.
    EXPECT_EQ(name_of(0), std::u16string(entity_types::kDefaultTypeName));
}

TEST(EntityTypeRegistry, ReverseLookupOfUnnamedIdsGivesTheDefaultName) {
    fresh_registry();
    for (u32 id : {2u, 23u, 57u, 111u, 115u, 0xFFFFFFFFu})
        EXPECT_EQ(name_of(id), std::u16string(entity_types::kDefaultTypeName)) << id;
    EXPECT_EQ(name_of(114), u"reserved_object");  // named, though the factory has no class for it
}

TEST(EntityTypeRegistry, DestroyedRegistryIsBuiltAgainOnTheNextUse) {
    fresh_registry();
    registry();
    f_0017a6b4(0, 0, 0, 0, sp());
    f_0017a6b4(0, 0, 0, 0, sp());  // a second destroy finds nothing
    EXPECT_EQ(id_of(u"lockable_door"), 11);
    EXPECT_EQ(element_count(), 79u);
}

// An allocator that has nothing to give for a registry table (32 bytes) and passes every other
// request on to the default allocator.
u32 g_passed_to = 0;
uint64_t refuse_tables(u32, u32 size, u32 name, u32 flags, u32 sp) {
    if (size == 32) return ret(0);
    return vcall(g_passed_to, 3, size, name, flags, sp);
}
uint64_t pass_allocate(u32, u32 size, u32 name, u32 flags, u32 sp) {
    return vcall(g_passed_to, 2, size, name, flags, sp);
}
uint64_t pass_free(u32, u32 block, u32 size, u32, u32 sp) {
    return vcall(g_passed_to, 4, block, size, 0, sp);
}

TEST(EntityTypeRegistry, TableThatCannotBeAllocatedLeavesAnEmptyRegistry) {
    fresh_registry();
    static u32 table[5];
    table[0] = table[1] = table[2] = ktest::stub_of("registry_test_allocate", pass_allocate);
    table[3] = ktest::stub_of("registry_test_refuse", refuse_tables);
    table[4] = ktest::stub_of("registry_test_free", pass_free);
    u32 refusing = gaddr(table);
    const u32 saved = g_default_allocator;
    g_passed_to = saved;
    g_default_allocator = gaddr(&refusing);
    EXPECT_EQ(registry(), 0u);
    EXPECT_EQ(id_of(u"player"), 0);
    EXPECT_EQ(name_of(1), std::u16string(entity_types::kDefaultTypeName));
    g_default_allocator = saved;
    EXPECT_EQ(id_of(u"player"), 1);
}

// ---- the hash table on a table of its own ----

struct OwnTable {
    u32 empty[2] = {0, 0xFFFFFFFFu};
    Table t;
    OwnTable() { t.buckets = gaddr(empty); }
    ~OwnTable() {
        f_0017a624(gaddr(&t), 0, 0, 0, sp());
        if (t.buckets != gaddr(empty)) f_0027e660(t.buckets, 0, 0, 0, sp());
    }
    // {node, bucket, inserted}
    std::tuple<u32, u32, bool> insert(const std::u16string& key, s32 value) {
        struct {
            WString key;
            s32 value;
        } pair{{}, value};
        cu::wstr_literal(pair.key, key.c_str(), sp());
        struct {
            u32 node, bucket;
            u8 inserted;
        } r{};
        f_0017b2ec(gaddr(&r), gaddr(&t), gaddr(&pair), 0, sp());
        cu::wstr_free(pair.key, sp());
        return {r.node, r.bucket, r.inserted != 0};
    }
    std::pair<u32, u32> find(const std::u16string& key) {
        WString k{};
        // The key as stored: units and the terminating zero.
        std::u16string copy = key;
        k.begin = gaddr(copy.data());
        k.end = k.begin + 2 * u32(copy.size());
        k.cap_end = k.end + 2;
        u32 r[2] = {};
        f_0017b21c(gaddr(r), gaddr(&t), gaddr(&k), 0, sp());
        return {r[0], r[1]};
    }
    static s32 value(u32 node) { return ref<s32>(node + 20); }
};

TEST(EntityHashMap, InsertFindAndGrowthAgree) {
    fresh_registry();
    OwnTable m;
    std::vector<std::u16string> keys;
    for (int i = 0; i < 1000; i++) {
        std::u16string k = u"key_";
        for (char c : std::to_string(i * 7919)) k += char16_t(c);
        keys.push_back(k);
        auto [node, bucket, inserted] = m.insert(k, i);
        ASSERT_TRUE(inserted) << i;
        ASSERT_EQ(OwnTable::value(node), i);
        ASSERT_EQ(load32(bucket), node);  // the head of its chain
    }
    EXPECT_EQ(m.t.elementCount, 1000u);
    EXPECT_GE(m.t.bucketCount, 1000u);  // maximum load 1
    for (int i = 0; i < 1000; i++) {
        auto [node, bucket] = m.find(keys[i]);
        ASSERT_NE(node, 0xFFFFFFFFu) << i;
        EXPECT_EQ(OwnTable::value(node), i);
    }
    // Every node sits in its bucket's chain and each node once.
    u32 seen = 0;
    for (u32 b = 0; b < m.t.bucketCount; b++)
        for (u32 n = load32(m.t.buckets + 4 * b); n; n = load32(n + 24)) seen++;
    EXPECT_EQ(seen, 1000u);
    EXPECT_EQ(load32(m.t.buckets + 4 * m.t.bucketCount), 0xFFFFFFFFu);
}

TEST(EntityHashMap, EqualKeyKeepsItsValueAndMissesReachTheEndSlot) {
    fresh_registry();
    OwnTable m;
    auto [first, b1, in1] = m.insert(u"door", 11);
    auto [again, b2, in2] = m.insert(u"door", 99);
    EXPECT_TRUE(in1);
    EXPECT_FALSE(in2);
    EXPECT_EQ(again, first);
    EXPECT_EQ(OwnTable::value(first), 11);
    EXPECT_EQ(m.t.elementCount, 1u);
    auto [node, slot] = m.find(u"doors");
    EXPECT_EQ(node, 0xFFFFFFFFu);
    EXPECT_EQ(slot, m.t.buckets + 4 * m.t.bucketCount);
    EXPECT_EQ(m.find(u"").first, 0xFFFFFFFFu);
}

// Only the low byte of a unit is hashed: such keys share a bucket and stay apart.
TEST(EntityHashMap, KeysDifferingInHighBytesShareABucketAndStayDistinct) {
    fresh_registry();
    OwnTable m;
    for (int i = 0; i < 20; i++) m.insert(u"pad" + std::u16string(1, char16_t('a' + i)), 100 + i);
    auto [a, ba, ia] = m.insert(u"z\u0041", 1);
    auto [b, bb, ib] = m.insert(u"z\u0141", 2);
    EXPECT_TRUE(ia && ib);
    EXPECT_EQ(ba, bb);
    EXPECT_NE(a, b);
    EXPECT_EQ(OwnTable::value(m.find(u"z\u0041").first), 1);
    EXPECT_EQ(OwnTable::value(m.find(u"z\u0141").first), 2);
}

// The type name goes into the entity's record in the world's save slot (made when missing) as
// its type member; a record that is there keeps its other members.
TEST(EntityTypeRegistry, TypeNameIntoTheRecordStartsAtTheEntitysRecord) {
    TestWorld w;
    TestSaveSlot slot;
    w.game().saveSlot.ptr.obj = slot.addr();
    const u32 e = w.entity(16), other = w.entity(9999);
    cu::wstr_literal(ref<Entity>(e).name, u"switch_3", sp());
    cu::wstr_literal(ref<Entity>(other).name, u"odd_1", sp());
    ps::write_int(slot.record(u"odd_1", true), u"count", 4, sp());
    f_0018444c(e, 0, 0, 0, sp());
    f_0018444c(other, 0, 0, 0, sp());
    for (auto [key, type] : {std::pair{u"switch_3", u"tap_switch"}, std::pair{u"odd_1", u"unknown"}}) {
        WString text{};
        ps::read_text(text, slot.record(key), u"type", sp());
        EXPECT_EQ(std::u16string(ptr<char16_t>(text.begin), wstring_length(text)), type);
        cu::wstr_free(text, sp());
    }
    EXPECT_EQ(ps::read_int(slot.record(u"odd_1"), u"count", 0, sp()), 4);
    w.game().saveSlot.ptr.obj = 0;
}

}  // namespace
