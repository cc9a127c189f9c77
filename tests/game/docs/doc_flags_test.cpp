// Flag-name lists and remap tables, and the record reader's support: the schema registry, the
// description hash, ranged word copies, reader entry copies and the sort comparison.
#include <cstring>
#include <string>
#include <vector>

#include "doc_test_util.h"

namespace {

using namespace doctest;
namespace dw = docwriter;
using W = dw::Writer;

// The result of matching a document's flag names with the game's. Entry i holds the game's bit
// number for document bit i, or -1 if the game has no such name; identity is nonzero only when
// both lists agree in full. The tested functions work on it by address, so the layout must not
// change.
struct FlagRemap {
    DocVector entries;
    u8 identity;
    u8 pad[3];
};

// The game's list lives for one test, while table is refilled by each call of remap. A call of
// translate therefore speaks of the latest remap only.
class DocFlags : public testing::Test {
protected:
    void SetUp() override { ptest::ensure_environment(); }
    void TearDown() override {
        // A list entry is 24 bytes and begins with its string. The strings are released first,
        // because the second call frees the buffer they lie in.
        for (u32 e = list.begin; e < list.end; e += 24) f_00048dc4(e, 0, 0, 0, sp());
        f_0027e660(list.begin, 0, 0, 0, sp());
    }
    void game_names(const std::vector<std::pair<std::u16string, u32>>& names) {
        for (const auto& [n, mask] : names) f_0033ba54(gaddr(&list), key(n), mask, 0, sp());
    }
    // The remap of a document whose named array "flags" lists the names.
    std::pair<std::vector<s32>, bool> remap(const std::vector<std::string>& doc_names) {
        // Sends the names through a whole file, so the remap is computed from a loaded document.
        // The entries are copied out, and table stays usable by translate after the local document
        // is gone.
        W w;
        std::vector<dw::Value> elements;
        for (const auto& n : doc_names) elements.push_back(w.key_ref(n));
        w.named_array("flags", w.array_node(dw::KEY, 0, elements));
        Document d;
        d.from(w.file());
        EXPECT_EQ(d.d.loaded, 1);
        DocHandle h{};
        f_003371f8(gaddr(&h), d.addr(), key(u"flags"), 0, sp());
        f_00336220(gaddr(&table), gaddr(&list), gaddr(&h), 0, sp());
        std::vector<s32> out;
        for (u32 e = table.entries.begin; e < table.entries.end; e += 4) out.push_back(ref<s32>(e));
        return {out, table.identity != 0};
    }
    u32 translate(u32 word) { return lo32(f_00335fa0(gaddr(&table), word, 0, 0, sp())); }

    DocVector list{};
    FlagRemap table{};
    Strings key;
};

TEST_F(DocFlags, DocumentFlagsTranslateIntoTheGamesBitOrder) {
    game_names({{u"a", 1}, {u"b", 2}, {u"c", 4}});
    EXPECT_EQ(lo32(f_0033b628(gaddr(&list), key(u"b"), 0, 0, sp())), 1u);
    EXPECT_EQ(s32(lo32(f_0033b628(gaddr(&list), key(u"zz"), 0, 0, sp()))), -1);

    auto [swapped, identity] = remap({"b", "a"});
    EXPECT_EQ(swapped, (std::vector<s32>{1, 0}));
    EXPECT_FALSE(identity);
    // Document bit 0 is "b", which is game bit 1, so 1 becomes 2. With both bits set the swap
    // cannot be seen, and 3 stays 3.
    EXPECT_EQ(translate(1), 2u);
    EXPECT_EQ(translate(3), 3u);

    auto [unknown, id2] = remap({"a", "nope", "c"});
    EXPECT_EQ(unknown, (std::vector<s32>{0, -1, 2}));
    EXPECT_EQ(translate(0b111), 0b101u) << "an unknown flag is dropped";

    EXPECT_TRUE(remap({"a", "b", "c"}).second);
    EXPECT_FALSE(remap({"a", "b"}).second) << "a prefix of the game's list is no identity";
    auto [none, id3] = remap({});
    EXPECT_TRUE(none.empty());
    // With no names no document bit has a target, so even a full word gives 0. This also shows
    // that the entries of the previous remap are gone.
    EXPECT_EQ(translate(0xFFFFFFFFu), 0u);
}

TEST_F(DocFlags, BitThirtyOneTakesPartAndMasksGiveTheirBitNumbers) {
    std::vector<std::pair<std::u16string, u32>> names;
    std::vector<std::string> doc_names;
    // The 32 names are the consecutive characters from 'A' on, so they are distinct, and name i
    // owns mask 1 << i.
    for (u32 i = 0; i < 32; i++) {
        names.push_back({std::u16string(1, char16_t(u'A' + i)), 1u << i});
        doc_names.push_back(std::string(1, char('A' + i)));
    }
    game_names(names);
    // The word at +20 of an entry holds the bit number, not the mask: 1 << 31 is stored as 31. A
    // signed shift or comparison would go wrong at this last bit first.
    for (u32 i = 0; i < 32; i++) EXPECT_EQ(ref<s32>(list.begin + 24 * i + 20), s32(i));
    auto [entries, identity] = remap(doc_names);
    EXPECT_TRUE(identity);
    EXPECT_EQ(translate(0x80000000u), 0x80000000u);
    EXPECT_EQ(translate(0x80000001u), 0x80000001u);
}

TEST_F(DocFlags, WordVectorsInsertAndResize) {
    DocVector v{};
    const u32 seven = 7, nine = 9;
    // Growing from empty fills the new words with the value given by address: 7, 7, 7. The
    // insertion below then puts two nines before index 1.
    f_003361d4(gaddr(&v), 3, gaddr(&seven), 0, sp());
    f_00336004(gaddr(&v), v.begin + 4, 2, gaddr(&nine), sp());
    std::vector<u32> got(ptr<u32>(v.begin), ptr<u32>(v.end));
    EXPECT_EQ(got, (std::vector<u32>{7, 9, 9, 7, 7}));
    // A word that lies inside the vector is read before the move.
    f_00336004(gaddr(&v), v.begin, 1, v.begin + 8, sp());
    got.assign(ptr<u32>(v.begin), ptr<u32>(v.end));
    EXPECT_EQ(got, (std::vector<u32>{9, 7, 9, 9, 7, 7}));
    f_003361d4(gaddr(&v), 2, gaddr(&seven), 0, sp());
    EXPECT_EQ(v.end - v.begin, 8u);
    f_0027e660(v.begin, 0, 0, 0, sp());
}

// ---- record reader support ----

TEST(DocSchema, TheRegistryIsMadeOnceAndClearsToAUsableState) {
    ptest::ensure_environment();
    const u32 r = lo32(f_0033d728(0, 0, 0, 0, sp()));
    EXPECT_EQ(lo32(f_0033d728(0, 0, 0, 0, sp())), r);
    f_0033e1e0(r, 0, 0, 0, sp());
    // The second call clears a registry that is already empty, which must leave it just as usable.
    f_0033e1e0(r, 0, 0, 0, sp());
    EXPECT_EQ(ref<u32>(r + 40 + 20), 0u) << "tree B empty";
    EXPECT_EQ(ref<u32>(r + 68 + 12), 0u) << "hash map empty";
    u32 key = 5, found = 0;
    f_0033d668(gaddr(&found), r + 40, gaddr(&key), 0, sp());
    EXPECT_EQ(found, r + 44) << "an absent key answers the header";
}

TEST(DocSchema, SmallOperations) {
    ptest::ensure_environment();
    // 1-based element of the word vector at +32.
    u32 words[3] = {10, 20, 30};
    // Words 8 and 9 are byte offsets 32 and 36, the begin and end of the vector that the lookup
    // reads.
    u32 object[10] = {};
    object[8] = gaddr(words);
    object[9] = gaddr(words + 3);
    // Numbers run from 1 to 3 here. 0 and 4 lie just outside and answer 0, which a caller cannot
    // tell from a stored 0.
    const std::pair<u32, u32> cases[] = {{0, 0}, {1, 10}, {3, 30}, {4, 0}};
    for (const auto& [n, want] : cases) EXPECT_EQ(lo32(f_0033dabc(gaddr(object), n, 0, 0, sp())), want) << n;
    EXPECT_EQ(lo32(f_0033d47c(gaddr(&object[8]), 0, 0, 0, sp())), 3u);
    EXPECT_EQ(lo32(f_0033d414(0, 17, 5, 0, sp())), 2u);
    // 17 and 5 gave 2, the remainder of the division. A divisor of 0 must answer 0 instead of
    // dividing.
    EXPECT_EQ(lo32(f_0033d414(0, 17, 0, 0, sp())), 0u);

    // Sort comparison: the larger word at +92 first.
    u32 a[24] = {}, b[24] = {};
    a[23] = 9;
    b[23] = 4;
    // The comparison receives the addresses of two pointers, as a sort over an array of pointers
    // would pass them, so one more level of indirection is needed.
    u32 pa = gaddr(a), pb = gaddr(b);
    EXPECT_LT(s32(lo32(f_0033d42c(gaddr(&pa), gaddr(&pb), 0, 0, sp()))), 0);
    EXPECT_GT(s32(lo32(f_0033d42c(gaddr(&pb), gaddr(&pa), 0, 0, sp()))), 0);
    EXPECT_EQ(lo32(f_0033d42c(gaddr(&pa), gaddr(&pa), 0, 0, sp())), 0u);

    // Overlapping word moves answer the destination's end.
    u32 run[6] = {1, 2, 3, 4, 5, 6};
    // Moves run[0] to run[3] up by one word. The ranges overlap, so a plain forward copy would
    // spread the 1 over all four targets; the 6 behind the destination must stay.
    EXPECT_EQ(lo32(f_0033d5c0(gaddr(run), gaddr(run + 4), gaddr(run + 1), 0, sp())), gaddr(run + 5));
    EXPECT_EQ(std::vector<u32>(run, run + 6), (std::vector<u32>{1, 1, 2, 3, 4, 6}));

    // Reader entries copy words 0, 1 and 3 and count the block twice.
    u32 block[5] = {0, 1, 1, 16, 0};
    const u32 src[4] = {11, gaddr(block), 33, 44};
    u32 dst[4] = {0, 0, 99, 0};
    f_0033d444(gaddr(dst), gaddr(src), 0, 0, sp());
    // Word 2 keeps its 99 because the copy skips it. Both counts in the shared block rise from 1
    // to 2, since two entries now refer to it.
    EXPECT_EQ(std::vector<u32>(dst, dst + 4), (std::vector<u32>{11, gaddr(block), 99, 44}));
    EXPECT_EQ(block[1], 2u);
    EXPECT_EQ(block[2], 2u);

    // A description without data hashes to 0.
    const u32 no_description = 0;
    EXPECT_EQ(lo32(f_0033d6cc(gaddr(&no_description), 0, 0, 0, sp())), 0u);
}

}  // namespace
