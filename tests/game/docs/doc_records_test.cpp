// Records of a data document built in memory by the test: pool and heap addressing across the
// loaded and growth parts, the key table with its hash cache, key texts, the name table and the
// word vector, finding structure types and named arrays by name, and the size, alignment, stride
// and initialisation of values.
#include <array>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "../system/platform_test_util.h"
#include "game/docs/types.h"
#include "game/system/text/wstring.h"

using ptest::sp;

namespace {

// A node word holds the heap offset above its low three bits and the node kind in those bits. For
// example, (4 << 3) | 0 is 32: offset 4, kind 0.
constexpr u32 KIND_SHIFT = 3;

// A document whose pools point at the fixture's own arrays: loaded parts first, growth parts after.
class DocRecords : public testing::Test {
protected:
    void SetUp() override {
        ptest::ensure_environment();
        d = {};
        // Structure types: 0 {a: s32 @0, b: f64 @4}, 1 {node ref @0, inner type 0 @8, u64 @24},
        // 2 (growth) empty, 3 (growth) containing itself.
        types_loaded = {{{10, 0, 2}, {11, 2, 3}}};
        // Each record is a name, the index of its first member and a member count. Type 1 starts
        // at member 2 and has three, so its last one is member 4, the first record of the growth
        // part. Its member list therefore crosses the boundary on purpose.
        types_growth = {{{12, 5, 0}, {13, 5, 1}}};
        members_loaded = {{{1, 5, 0, 0}, {2, 11, 4, 0}, {1, 15, 0, 0}, {2, 16, 8, 0}}};
        // The second record belongs to type 3: type code 16 with extra 3 means an inline structure
        // of type 3, which makes the type contain itself.
        members_growth = {{{3, 8, 24, 0}, {1, 16, 0, 3}}};
        pool(d.types, types_loaded.data(), 2, types_growth.data(), 2);
        pool(d.members, members_loaded.data(), 4, members_growth.data(), 2);
        // The three records share one array, but the pool sees the first two as loaded and the
        // last as growth, so index 2 must resolve to arrays[2] through the growth address.
        arrays = {{{20, 0, 7}, {11, 0, 8}, {20, 0, 9}}};
        pool(d.arrays, arrays.data(), 2, arrays.data() + 2, 1);
        heap_loaded.fill(0);
        heap_growth.fill(0);
        nodes_loaded = {{(0u << KIND_SHIFT) | 1, (4u << KIND_SHIFT) | 0}};
        // The heap's loaded part is 12 bytes long, so offsets 14 and 16 fall in the growth part,
        // at its bytes 2 and 4.
        nodes_growth = {{(14u << KIND_SHIFT) | 2, (16u << KIND_SHIFT) | 5}};
        pool(d.nodes, nodes_loaded.data(), 2, nodes_growth.data(), 2);
        pool(d.heap, heap_loaded.data(), 12, heap_growth.data(), 64);
        d.key_lookup = gaddr(&d.keys);
        // -1 marks a cache word that names no key, since 0 is a valid key index.
        for (s32& c : d.key_cache) c = -1;
        // The vector is only raw storage for twelve key records and must not be resized after
        // this, because the document holds its address. The used count lives in d.keys, not in the
        // vector.
        keys.resize(12);
        d.keys = {gaddr(keys.data()), gaddr(keys.data()), gaddr(keys.data() + keys.size()), 0};
        // The indices are 0 "#", 1 "alpha", 2 "beta", 3 "alpha" and 4 "a". Tests rely on these
        // numbers and on the repeated "alpha"; a key added next gets index 5.
        for (const char16_t* k : {u"#", u"alpha", u"beta", u"alpha", u"a"}) add_key(k);
        // The name table's storage comes from global operator new, like the document's own.
        const u32 storage = lo32(f_0027e8e8(16, 0, 0, 0, sp()));
        store32(storage, 0);
        // The table starts with one used slot, the null name, and room for three more in its 16
        // bytes. The fourth name added after it must therefore grow the table.
        d.names = {storage, storage + 4, storage + 16, 0};
        first_names = storage;
    }
    void TearDown() override {
        // The key texts were allocated one by one, so each is released here; the records
        // themselves lie in the fixture's vector.
        for (u32 p = d.keys.begin; p != d.keys.end; p += sizeof(WString)) f_00048dc4(p, 0, 0, 0, sp());
        // Releases whichever block the table uses now, which may no longer be the one SetUp
        // allocated.
        f_0027e660(d.names.begin, 0, 0, 0, sp());
    }

    template <class T>
    static void pool(DocPool& p, T* loaded, s32 n, T* growth, s32 g) {
        // The growth part's end equals its capacity, so the pool starts out full. With n = 4 and g
        // = 2, indices 0 to 3 are loaded records, and 4 and 5 are growth records 0 and 1.
        p = {gaddr(loaded),
             n,
             gaddr(growth),
             gaddr(growth) + u32(g) * u32(sizeof(T)),
             gaddr(growth) + u32(g) * u32(sizeof(T)),
             0,
             g};
    }
    // For the heap, counts and indices are in bytes. As a non-template it is the overload chosen
    // for u8 pointers.
    static void pool(DocPool& p, u8* loaded, s32 n, u8* growth, s32 g) {
        p = {gaddr(loaded), n, gaddr(growth), gaddr(growth) + u32(g), gaddr(growth) + u32(g), 0, g};
    }
    // Builds an allocated string and places its record at the end of the table. The slot then owns
    // the text, which TearDown releases. Capacity is not checked: after the five keys from SetUp
    // there is room for seven more.
    void add_key(const std::u16string& text) {
        WString k{};
        // The allocator words are set up first, before the text is built in the string that
        // carries them.
        f_00348210(gaddr(&k.alloc), 0, 0, 0, sp());
        f_0003dbb0(gaddr(&k), gaddr(text.data()), gaddr(text.data() + text.size()), 0, sp());
        ref<WString>(d.keys.end) = k;
        d.keys.end += sizeof(WString);
    }
    // A WString for a lookup; freed by the caller's scope through `held`.
    u32 key(const std::u16string& text) {
        // The text is stored before its address is taken. A deque keeps existing elements in place
        // when it grows at the end, so earlier probes stay valid even when a short text lies
        // inside the string object itself.
        held.push_back(text);
        auto& k = probes.emplace_back();
        k = {gaddr(held.back().data()), gaddr(held.back().data() + held.back().size()), 0, {0, 0}};
        // Capacity includes the two-byte terminator after the text. This storage belongs to
        // `held`, so a probe must not be passed to f_00048dc4.
        k.cap_end = k.end + 2;
        return gaddr(&k);
    }
    // The result is narrowed to its low word and read as signed, so that a miss compares equal to
    // -1.
    s32 lookup(const std::u16string& text) { return s32(lo32(f_003371f0(doc(), key(text), 0, 0, sp()))); }
    u32 key_count() const { return (d.keys.end - d.keys.begin) / sizeof(WString); }
    u32 doc() { return gaddr(&d); }
    // Returns the address of a two-word pair that the next call overwrites, so only one pair is
    // valid at a time.
    u32 type_pair(u32 type, u32 extra) {
        pair_words[0] = type;
        pair_words[1] = extra;
        return gaddr(pair_words);
    }

    DataDocument d;
    std::array<DocStructType, 2> types_loaded, types_growth;
    std::array<DocMember, 4> members_loaded;
    std::array<DocMember, 2> members_growth;
    std::array<DocNamedArray, 3> arrays;
    std::array<u32, 2> nodes_loaded, nodes_growth;
    // Its length sets the heap boundary: offset 12 is the first byte of heap_growth. Changing it
    // would shift the offsets used in the node words.
    alignas(8) std::array<u8, 12> heap_loaded;
    alignas(8) std::array<u8, 64> heap_growth;
    std::vector<WString> keys;
    // The name table's first block, kept so that a test can tell whether the table moved.
    u32 first_names = 0;
    std::deque<std::u16string> held;
    std::deque<WString> probes;
    u32 pair_words[2] = {};
};

TEST_F(DocRecords, RecordsAndNodeDataLieInTheLoadedPartThenTheGrowthPart) {
    EXPECT_EQ(lo32(f_00336484(doc(), 1, 0, 0, sp())), gaddr(&types_loaded[1]));
    EXPECT_EQ(lo32(f_003364b8(doc(), 3, 0, 0, sp())), gaddr(&types_growth[1]));
    EXPECT_EQ(lo32(f_00336484(doc(), u32(-1), 0, 0, sp())), 0u);
    // Member 4 is past the four loaded records, so it is growth record 0.
    EXPECT_EQ(lo32(f_003365f8(doc(), 4, 0, 0, sp())), gaddr(&members_growth[0]));
    EXPECT_EQ(lo32(f_003364ec(doc(), 2, 0, 0, sp())), gaddr(&arrays[2]));
    EXPECT_EQ(lo32(f_003364ec(doc(), u32(-1), 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_00336518(doc(), 2, 0, 0, sp())), gaddr(&nodes_growth[0]));
    EXPECT_EQ(lo32(f_00336518(doc(), u32(-1), 0, 0, sp())), 0u);

    // These calls take the address of a node word, not a node index. Offset 4 stays in the loaded
    // part, while offset 14 becomes 14 - 12 = 2 in the growth part.
    const u32 w_loaded = gaddr(&nodes_loaded[1]), w_growth = gaddr(&nodes_growth[0]);
    EXPECT_EQ(lo32(f_0033656c(doc(), w_loaded, 0, 0, sp())), gaddr(&heap_loaded[4]));
    EXPECT_EQ(lo32(f_00336544(doc(), w_growth, 0, 0, sp())), gaddr(&heap_growth[2]));
    // The expected header size depends only on the kind bits: the four words have kinds 1, 0, 2
    // and 5, giving 4, 2, 8 and 0 bytes.
    const u32 header[] = {4, 2, 8, 0};
    const u32 words[] = {gaddr(&nodes_loaded[0]), w_loaded, w_growth, gaddr(&nodes_growth[1])};
    for (int i = 0; i < 4; i++) EXPECT_EQ(lo32(f_00336594(doc(), words[i], 0, 0, sp())), header[i]) << i;
    // The 16-bit value at the start of a kind 0 node is its header, which f_00336e64 reads back.
    ref<u16>(gaddr(&heap_loaded[4])) = 7;
    EXPECT_EQ(lo32(f_00336e64(doc(), w_loaded, 0, 0, sp())), 7u);

    DocHandle h{};
    f_0033681c(gaddr(&h), doc(), 3, 0, sp());
    EXPECT_EQ(h.document, doc());
    // Two loaded and two growth types make 3 the last valid index; 4 is turned into -1.
    EXPECT_EQ(h.index, 3);
    f_0033681c(gaddr(&h), doc(), 4, 0, sp());
    EXPECT_EQ(h.index, -1) << "past the loaded and growth records";

    const u32 t1 = gaddr(&types_loaded[1]);
    // The ordinal counts within the type: its first member is 2, so ordinal 2 is member 4, in the
    // growth part.
    EXPECT_EQ(lo32(f_00336e90(doc(), t1, 2, 0, sp())), gaddr(&members_growth[0]));
    // Here the argument is a member name, not an ordinal. Type 0 also has a member named 2, so the
    // search must stay within type 1's own range.
    EXPECT_EQ(lo32(f_00336eb8(doc(), t1, 2, 0, sp())), gaddr(&members_loaded[3]));
    EXPECT_EQ(lo32(f_00336eb8(doc(), t1, 9, 0, sp())), 0u);
}

TEST_F(DocRecords, KeyLookupFindsTheFirstEqualKeyAndCachesIt) {
    EXPECT_EQ(lookup(u"#"), 0);
    EXPECT_EQ(lookup(u"alpha"), 1) << "the first of two equal keys";
    EXPECT_EQ(lookup(u"beta"), 2);
    EXPECT_EQ(lookup(u"gamma"), -1);
    EXPECT_EQ(lookup(u"alph"), -1);
    // 'a' (0x61) and U+0161 share their low byte, so their bucket.
    const u32 a = key(u"a");
    // Finds the bucket of "a" without repeating the hash: with the cache cleared, one lookup
    // stores index 4 in a single word, and that word's position is the bucket. KEY_CACHE_BUCKETS
    // means none was found.
    const u32 bucket = [&] {
        for (u32 b = 0; b < KEY_CACHE_BUCKETS; b++) d.key_cache[b] = -1;
        f_003371f0(doc(), a, 0, 0, sp());
        for (u32 b = 0; b < KEY_CACHE_BUCKETS; b++)
            if (d.key_cache[b] == 4) return b;
        return KEY_CACHE_BUCKETS;
    }();
    ASSERT_LT(bucket, KEY_CACHE_BUCKETS);
    // The key is not in the table yet, so f_00338420 appends it as index 5.
    EXPECT_EQ(lo32(f_00338420(doc(), key(u"\u0161"), 0, 0, sp())), 5u);
    EXPECT_EQ(lookup(u"\u0161"), 5);
    EXPECT_EQ(d.key_cache[bucket], 5) << "the bucket holds the last key found by the search";
    EXPECT_EQ(lookup(u"a"), 4);
    EXPECT_EQ(d.key_cache[bucket], 4);
    d.key_cache[bucket] = 2;  // a cache word of another key is only a hint
    EXPECT_EQ(lookup(u"a"), 4);
}

// Keys are compared in four-byte steps with a two-byte tail: keys that differ only in their
// last unit, only in a high byte, or only in length are different keys, at every length.
TEST_F(DocRecords, KeyLookupTellsNearKeysApart) {
    // These become keys 5 to 9. U+0163 has the low byte of 'c' (0x63), so the last one differs
    // from "abcd" only in a high byte. "abc" is six bytes and exercises the two-byte tail; "abcd"
    // is eight and has none.
    for (const char16_t* k : {u"abc", u"abcd", u"abcde", u"abce", u"ab\u0163d"}) add_key(k);
    struct Case {
        const char16_t* text;
        s32 index;
    } cases[] = {{u"abc", 5},        {u"abcd", 6},  {u"abcde", 7},   {u"abce", 8},
                 {u"ab\u0163d", 9},  {u"abcf", -1}, {u"abd", -1},    {u"abcdf", -1},
                 {u"ab\u0263d", -1}, {u"bcd", -1},  {u"abcdef", -1}, {u"ab", -1}};
    for (int round = 0; round < 2; round++)  // the second round answers from the cache words
        for (const Case& c : cases)
            EXPECT_EQ(lookup(c.text), c.index) << "case " << (&c - cases) << ", round " << round;
    // A cache word that names a key of the same length but other units is not taken.
    for (s32& c : d.key_cache) c = 8;
    // Key 8 is "abce", as long as "abcd" but with another last unit, so the hint must be rejected
    // and the search must give 6.
    EXPECT_EQ(lookup(u"abcd"), 6);
    EXPECT_EQ(lookup(u"abce"), 8);
}

TEST_F(DocRecords, TheEmptyKeyHashesToBucketEight) {
    add_key(u"");
    EXPECT_EQ(lookup(u""), 5);
    EXPECT_EQ(d.key_cache[8], 5);
    // An empty key with no storage at all (a zeroed string) is the same key.
    WString bare{};
    // Answered from the cache word; the next lookup clears that word to force the search, so a
    // zero start address is tried on both paths.
    EXPECT_EQ(s32(lo32(f_003371f0(doc(), gaddr(&bare), 0, 0, sp()))), 5);
    d.key_cache[8] = -1;
    EXPECT_EQ(s32(lo32(f_003371f0(doc(), gaddr(&bare), 0, 0, sp()))), 5) << "found by the search too";
}

TEST_F(DocRecords, AddingAKey) {
    EXPECT_EQ(lo32(f_00338420(doc(), key(u"beta"), 0, 0, sp())), 2u);
    EXPECT_EQ(key_count(), 5u) << "a present key is not added again";
    const u32 k = key(u"delta");
    // Recognisable allocator words show below that the first one is carried over to the stored
    // key.
    ref<WString>(k).alloc[0] = 0x1234;
    ref<WString>(k).alloc[1] = 0x5678;
    EXPECT_EQ(lo32(f_00338420(doc(), k, 0, 0, sp())), 5u);
    EXPECT_EQ(key_count(), 6u);
    const auto& added = ref<WString>(d.keys.begin + 5 * sizeof(WString));
    EXPECT_EQ(ptest::wide(added.begin, added.end), u"delta");
    EXPECT_NE(added.begin, ref<WString>(k).begin) << "a copy";
    EXPECT_EQ(added.alloc[0], 0x1234u);
    EXPECT_EQ(lookup(u"delta"), 5);
}

TEST_F(DocRecords, KeyTexts) {
    WString text{};
    f_0033a628(gaddr(&text), doc(), 1, 0, sp());
    EXPECT_EQ(ptest::wide(text.begin, text.end), u"alpha");
    const auto& source = ref<WString>(d.keys.begin + sizeof(WString));
    EXPECT_NE(text.begin, source.begin);
    EXPECT_EQ(text.alloc[0], source.alloc[0]);
    // The text returned is an allocated copy, so it is released before the same variable is filled
    // again.
    f_00048dc4(gaddr(&text), 0, 0, 0, sp());
    f_0033a628(gaddr(&text), doc(), 0, 0, sp());
    EXPECT_EQ(ptest::wide(text.begin, text.end), u"#") << "key 0";
    f_00048dc4(gaddr(&text), 0, 0, 0, sp());

    // Five keys make 5 the first index out of range; the result is a placeholder text, which is
    // released like the others.
    f_0033a628(gaddr(&text), doc(), 5, 0, sp());
    EXPECT_EQ(ptest::wide(text.begin, text.end), u"<no key>");
    EXPECT_NE(lo32(f_00339fd8(0, 0, 0, 0, sp())), 0u) << "the error channel was fetched";
    EXPECT_EQ(lo32(f_00339fd8(0, 0, 0, 0, sp())), lo32(f_00339fd8(0, 0, 0, 0, sp())));
    f_00048dc4(gaddr(&text), 0, 0, 0, sp());
}

TEST_F(DocRecords, StructureTypesAndNamedArraysByName) {
    const u32 before = key_count();
    DocHandle h{};
    for (u32 k = 0; k < 3; k++) d.key_cache[k] = -1;
    // Key 1 "alpha" names nothing; put names on keys 2 and 4 ("beta", "a").
    types_growth[0].name = 2;
    // Records 1 and 2 share a name across the loaded and growth parts, so the answer 1 shows that
    // the loaded part is searched first.
    arrays[1].name = 4;
    arrays[2].name = 4;
    f_003372a0(gaddr(&h), doc(), key(u"beta"), 0, sp());
    EXPECT_EQ(h.document, doc());
    EXPECT_EQ(h.index, 2) << "found in the growth part";
    f_003371f8(gaddr(&h), doc(), key(u"a"), 0, sp());
    EXPECT_EQ(h.index, 1) << "the first record of that name";
    // Being a key is not enough: "alpha" is found as key 1, but no array record carries that name.
    f_003371f8(gaddr(&h), doc(), key(u"alpha"), 0, sp());
    EXPECT_EQ(h.index, -1);
    f_003372a0(gaddr(&h), doc(), key(u"nowhere"), 0, sp());
    EXPECT_EQ(h.index, -1);
    EXPECT_EQ(key_count(), before) << "a search adds no key";
}

TEST_F(DocRecords, TheNameTable) {
    // The function takes the address of a word that holds the name's address. A null name maps to
    // slot 0, which SetUp filled.
    u32 null_name = 0;
    EXPECT_EQ(lo32(f_00337348(doc(), gaddr(&null_name), 0, 0, sp())), 0u);
    const char* a = "first";
    const char* b = "second";
    u32 pa = gaddr(a), pb = gaddr(b);
    EXPECT_EQ(lo32(f_00337348(doc(), gaddr(&pa), 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_00337348(doc(), gaddr(&pb), 0, 0, sp())), 2u);
    EXPECT_EQ(lo32(f_00337348(doc(), gaddr(&pa), 0, 0, sp())), 1u);
    EXPECT_EQ(d.names.begin, first_names) << "room was left";
    const char* c = "third";
    const char* e = "fourth";
    u32 pc = gaddr(c), pe = gaddr(e);
    EXPECT_EQ(lo32(f_00337348(doc(), gaddr(&pc), 0, 0, sp())), 3u);
    // The table holds null, first, second and third in 16 bytes, so this name forces growth to 32.
    EXPECT_EQ(lo32(f_00337348(doc(), gaddr(&pe), 0, 0, sp())), 4u);
    EXPECT_NE(d.names.begin, first_names) << "the full table grew";
    EXPECT_EQ(d.names.cap - d.names.begin, 32u) << "twice the used bytes";
    EXPECT_EQ(lo32(f_0033a5f4(doc(), 4, 0, 0, sp())), pe);
    EXPECT_EQ(lo32(f_0033a5f4(doc(), 1, 0, 0, sp())), pa);
    // Five slots are used, so 5 is out of range although the grown block has room for eight.
    EXPECT_EQ(lo32(f_0033a5f4(doc(), 5, 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_0033a5f4(doc(), u32(-1), 0, 0, sp())), 0u);
}

TEST_F(DocRecords, WordVectorInsertion) {
    const u32 storage = lo32(f_0027e8e8(20, 0, 0, 0, sp()));
    const std::array<u32, 3> start = {10, 20, 30};
    std::memcpy(ptr<void>(storage), start.data(), 12);
    // Three words are used out of five, so two insertions fit before the vector must grow.
    DocVector v = {storage, storage + 12, storage + 20, 0};
    auto words = [&] { return std::vector<u32>(ptr<u32>(v.begin), ptr<u32>(v.end)); };
    // The arguments are the insert position and the address of the word to insert, here the
    // vector's own third word. The shift moves 30 from offset 8 to offset 12; reading offset 8
    // afterwards would give 20.
    f_003368a8(gaddr(&v), storage + 4, storage + 8, 0, sp());
    EXPECT_EQ(words(), (std::vector<u32>{10, 30, 20, 30})) << "the word is read from where it moved";
    u32 five = 5;
    f_003368a8(gaddr(&v), v.end, gaddr(&five), 0, sp());
    EXPECT_EQ(words(), (std::vector<u32>{10, 30, 20, 30, 5}));
    EXPECT_EQ(v.begin, storage) << "in place while there is room";
    u32 one = 1;
    // The five words fill all 20 bytes, so this insertion moves to a 40-byte block and v.begin
    // changes.
    f_003368a8(gaddr(&v), v.begin, gaddr(&one), 0, sp());
    EXPECT_EQ(words(), (std::vector<u32>{1, 10, 30, 20, 30, 5}));
    EXPECT_EQ(v.cap - v.begin, 40u) << "a full vector doubles";
    f_0027e660(v.begin, 0, 0, 0, sp());

    DocVector empty = {0, 0, 0, 0};
    f_003368a8(gaddr(&empty), 0, gaddr(&five), 0, sp());
    EXPECT_EQ(empty.cap - empty.begin, 4u) << "an empty vector takes one word";
    EXPECT_EQ(ref<u32>(empty.begin), 5u);
    f_0027e660(empty.begin, 0, 0, 0, sp());
}

TEST_F(DocRecords, SizesAlignmentsAndStrides) {
    // For type 14 the extra word is the byte size, so 5 bytes with alignment 4 give stride 8. For
    // type 16 it is a structure index: type 0 has size 12 and alignment 8, so stride 16. The empty
    // type 2, the self-containing type 3 and the absent type 99 give 0 throughout.
    const struct {
        u32 type, extra, size, alignment, stride;
    } table[] = {
        {1, 0, 1, 1, 1},  {3, 0, 2, 2, 2},    {5, 0, 4, 4, 4},    {7, 0, 8, 8, 8},  {9, 0, 1, 1, 1},
        {11, 0, 8, 8, 8}, {13, 0, 2, 2, 2},   {14, 2, 2, 2, 2},   {14, 3, 3, 4, 4}, {14, 5, 5, 4, 8},
        {15, 0, 4, 4, 4}, {16, 0, 12, 8, 16}, {16, 1, 32, 8, 32}, {17, 0, 4, 4, 4}, {20, 0, 2, 2, 2},
        {0, 0, 0, 0, 0},  {21, 0, 0, 0, 0},   {16, 2, 0, 0, 0},   {16, 3, 0, 0, 0}, {16, 99, 0, 0, 0},
    };
    for (const auto& row : table) {
        const u32 p = type_pair(row.type, row.extra);
        EXPECT_EQ(lo32(f_00337828(doc(), p, 0, 0, sp())), row.size) << row.type << "/" << row.extra;
        EXPECT_EQ(lo32(f_003380ac(doc(), p, 0, 0, sp())), row.alignment) << row.type << "/" << row.extra;
        EXPECT_EQ(lo32(f_003383dc(doc(), p, 0, 0, sp())), row.stride) << row.type << "/" << row.extra;
    }
    // The size is the end of the last member: offset 4 plus 8 bytes is 12, not rounded up to the
    // alignment.
    EXPECT_EQ(lo32(f_003377c4(doc(), gaddr(&types_loaded[0]), 0, 0, sp())), 12u);
    EXPECT_EQ(lo32(f_003377c4(doc(), gaddr(&types_growth[0]), 0, 0, sp())), 0u) << "no members";
}

TEST_F(DocRecords, FreshStructuresAndArrayElements) {
    std::array<u8, 40> buffer;
    // A fill that differs from both 0 and -1 makes untouched bytes visible.
    buffer.fill(0xAB);
    f_003378dc(doc(), gaddr(&types_loaded[1]), gaddr(buffer.data()), 0, sp());
    EXPECT_EQ(load32(gaddr(&buffer[0])), 0xFFFFFFFFu) << "a node reference is -1";
    for (u32 i = 4; i < 8; i++) EXPECT_EQ(buffer[i], 0xAB) << "padding is left alone";
    for (u32 i = 8; i < 20; i++) EXPECT_EQ(buffer[i], 0) << "the inner structure is zero";
    for (u32 i = 24; i < 32; i++) EXPECT_EQ(buffer[i], 0);
    EXPECT_EQ(buffer[32], 0xAB);

    // An array node of inline structures of type 0 (stride 16): elements 1 and 2 of four.
    alignas(8) std::array<u8, 8 + 4 * 16> node;
    node.fill(0xCD);
    // The eight-byte array header starts with the element type and its extra word, here 16 and 0:
    // inline structures of type 0.
    ref<u16>(gaddr(&node[0])) = 16;
    ref<u16>(gaddr(&node[2])) = 0;
    // The last arguments are the first element and a count, so elements 1 and 2 are set, at bytes
    // 24 and 40.
    f_003382b8(doc(), gaddr(node.data()), 1, 2, sp());
    for (u32 i = 8; i < 24; i++) EXPECT_EQ(node[i], 0xCD) << "element 0 is not touched";
    for (u32 e = 1; e < 3; e++) {
        const u32 at = 8 + 16 * e;
        for (u32 i = 0; i < 12; i++) EXPECT_EQ(node[at + i], 0) << e;
        for (u32 i = 12; i < 16; i++) EXPECT_EQ(node[at + i], 0xCD) << "between size and stride";
    }
    EXPECT_EQ(node[8 + 48], 0xCD) << "element 3 is not touched";

    // Array references in an array of type 17.
    ref<u16>(gaddr(&node[0])) = 17;
    // The stride is now 4, so the three references lie at bytes 8, 12 and 16, and each becomes -1.
    f_003382b8(doc(), gaddr(node.data()), 0, 3, sp());
    for (u32 e = 0; e < 3; e++) EXPECT_EQ(load32(gaddr(&node[8 + 4 * e])), 0xFFFFFFFFu);
}

TEST_F(DocRecords, CopyingOutTheStructureACursorNames) {
    // Node 3 becomes a structure node at the start of the heap's growth part; the cursor's
    // structure of type 0 lies after the 2-byte header and 2 bytes into the node's instance.
    nodes_growth[1] = (12u << KIND_SHIFT) | 0;
    // Byte i holds i + 1, so a copied value reveals its source: out[0] must be 5, from byte 4, and
    // out[11] must be 16, from byte 15.
    for (u32 i = 0; i < 16; i++) heap_growth[i] = u8(i + 1);
    DocCursor c{doc(), 3, 0, 2};
    std::array<u8, 16> out;
    out.fill(0);
    f_00338194(gaddr(out.data()), doc(), gaddr(&c), 0, sp());
    for (u32 i = 0; i < 12; i++) EXPECT_EQ(out[i], u8(2 + 2 + i + 1)) << i;
    EXPECT_EQ(out[12], 0) << "structure size bytes only";
    DocCursor none{doc(), -1, 0, 0};
    out.fill(0x77);
    f_00338194(gaddr(out.data()), doc(), gaddr(&none), 0, sp());
    EXPECT_EQ(out[0], 0x77) << "a cursor without a node copies nothing";
}

TEST_F(DocRecords, BlocksForWordVectors) {
    const u32 small = lo32(f_00336844(0, 24, 4, 0, sp()));
    const u32 wide = lo32(f_00336844(0, 24, 64, 0, sp()));
    // Zero would pass the remainder checks below, so a failed allocation has to stop the test
    // here.
    ASSERT_NE(small, 0u);
    ASSERT_NE(wide, 0u);
    EXPECT_EQ(small % 4, 0u);
    EXPECT_EQ(wide % 64, 0u);
    // Both blocks go back through the ordinary release function, whatever alignment was requested.
    f_0027e660(small, 0, 0, 0, sp());
    f_0027e660(wide, 0, 0, 0, sp());
}

}  // namespace
