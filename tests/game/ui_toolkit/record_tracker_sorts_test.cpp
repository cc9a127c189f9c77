// The record tracker's sorts against std::sort (records by flags, records by a comparison holder,
// UTF-16 text pointers; short runs, the quick-sort steps, the heap fallback), the category-name
// map's insertion and rehash, and the vector growth.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "../core/kernel_test_util.h"
#include "game/core/heap.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "game/ui_toolkit/callbacks.h"
#include "game/ui_toolkit/record_tracker.h"

namespace {

class Sorts : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        // The allocator is process-wide, so it is set up only when no earlier test has done so.
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
    }
    static u32 sp() { return ktest::gsp(); }
};

// Listed in ascending order, with prefix pairs such as "a" and "ab", so that a comparison has to
// handle one text ending before the other.
const char* const kTexts[] = {"", "a", "ab", "b", "ba", "c"};

// Random records over a few values per field, so that ties are common.
std::vector<TrackedRecord> random_records(size_t n, u32 seed) {
    std::mt19937 rng(seed);
    // Static because the records keep the addresses of these categories after the function has
    // returned.
    static TrackerCategory categories[4];
    std::vector<TrackedRecord> v(n);
    for (auto& r : v) {
        r.key = rng() % 7;
        // Yields -3 to 5; the negative amounts make a sort that compares them as unsigned fail.
        r.amount = s32(rng() % 9) - 3;
        r.label = gaddr(kTexts[rng() % 6]);
        r.path = gaddr(kTexts[rng() % 6]);
        r.location = s32(rng() % 5);
        r.category = gaddr(&categories[rng() % 4]);
        r.kind = gaddr(kTexts[rng() % 6]);
        r.total = s32(rng() % 4);
        r.count = s32(rng() % 3);
    }
    return v;
}

// The projection of a record on the flags' fields, in their priority: the order a correct sort
// must produce, compared as tuples.
auto projection(u32 flags, const TrackedRecord& r) {
    auto str = [](u32 s) { return std::string(ptr<const char>(s)); };
    auto pick = [flags](u32 flag, auto v) { return (flags & flag) ? v : decltype(v){}; };
    return std::make_tuple(pick(0x001, r.count), pick(0x002, s32(r.category)), pick(0x004, str(r.kind)),
                           pick(0x008, s32(r.key)), pick(0x010, str(r.label)), pick(0x040, str(r.path)),
                           pick(0x080, r.location), pick(0x020, r.amount), pick(0x100, r.total),
                           pick(0x200, r.count));
}

// Ties can come out in any order from either sort, so the results are compared by projection and
// not record by record.
void expect_sorted_like_std(u32 flags, const std::vector<TrackedRecord>& input,
                            const std::vector<TrackedRecord>& got, const char* what) {
    std::vector<TrackedRecord> want = input;
    std::sort(want.begin(), want.end(), [flags](const TrackedRecord& a, const TrackedRecord& b) {
        return projection(flags, a) < projection(flags, b);
    });
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++)
        ASSERT_EQ(projection(flags, got[i]), projection(flags, want[i]))
            << what << " n=" << got.size() << " at " << i;
    // A permutation of the input: the keys and amounts of all records are kept.
    auto sum = [](const std::vector<TrackedRecord>& v) {
        s64 s = 0;
        for (const auto& r : v) s += s64(r.key) * 1000 + r.amount * 7 + r.location;
        return s;
    };
    EXPECT_EQ(sum(got), sum(input)) << what;
}

TEST_F(Sorts, RecordSortsMatchStdSort) {
    const u32 flag_sets[] = {0x020, 0x100, 0x0C0, 0x044, 0x0FF, 0x3FF, 0x002};
    // Sizes 27 to 30 lie on both sides of 28, the run length at which the text sort below also
    // changes its path; 0 and 1 cover ranges with nothing to exchange.
    const size_t sizes[] = {0, 1, 2, 27, 28, 29, 30, 100, 1000};
    u32 seed = 1;
    for (u32 flags : flag_sets)
        for (size_t n : sizes) {
            // Each combination gets its own seed, so a failure repeats with the same data, and
            // both sorts work on copies of one input.
            const auto input = random_records(n, seed++);
            auto by_flags = input;
            f_00309890(gaddr(by_flags.data()), gaddr(by_flags.data() + n), flags, 0, sp());
            expect_sorted_like_std(flags, input, by_flags, "by flags");

            auto by_holder = input;
            // The holder carries its operation table with the low bit set as a tag, and the flags
            // in the first payload word. It is passed by address and so must live through the
            // call.
            CallbackHolder compare{gaddr(vt_RecordFlagsComparison) | 1, {flags, 0, 0}};
            f_0030d95c(gaddr(by_holder.data()), gaddr(by_holder.data() + n), gaddr(&compare), 0, sp());
            expect_sorted_like_std(flags, input, by_holder, "by holder");
        }
}

// With no budget left the loop sorts by heap; the final insertion sort keeps the order.
TEST_F(Sorts, AnExhaustedBudgetFallsBackToTheHeap) {
    // All three sizes exceed 28, so the loop has a range long enough to work on.
    for (size_t n : {30u, 64u, 301u}) {
        const auto input = random_records(n, 77 + u32(n));
        auto v = input;
        // The third argument is the remaining budget, zero here. No insertion sort is called
        // afterwards, so the heap path alone must leave the records in order.
        f_00309518(gaddr(v.data()), gaddr(v.data() + n), 0, 0x020, sp());
        expect_sorted_like_std(0x020, input, v, "heap fallback alone");

        auto w = input;
        CallbackHolder compare{gaddr(vt_RecordFlagsComparison) | 1, {0x044, 0, 0}};
        f_0030b05c(gaddr(w.data()), gaddr(w.data() + n), 0, gaddr(&compare), sp());
        expect_sorted_like_std(0x044, input, w, "heap selection of the holder sort");
    }
    // The median of three picks the middle value.
    auto three = random_records(3, 5);
    // The median 2 sits in the third argument, so returning the second pointer by position would
    // not pass. The function returns the address of the chosen record and is asked to compare
    // amounts only, flag 0x020.
    three[0].amount = 3, three[1].amount = 1, three[2].amount = 2;
    CallbackHolder compare{gaddr(vt_RecordFlagsComparison) | 1, {0x020, 0, 0}};
    const u32 m =
        lo32(f_00309da8(gaddr(&three[0]), gaddr(&three[1]), gaddr(&three[2]), gaddr(&compare), sp()));
    EXPECT_EQ(m, gaddr(&three[2]));
}

TEST_F(Sorts, TextPointersSortByCodeUnits) {
    std::mt19937 rng(9);
    for (size_t n : {0u, 5u, 28u, 29u, 200u}) {
        std::vector<std::u16string> texts(n);
        for (auto& t : texts) {
            const size_t len = rng() % 4;
            // Units 0xFF00 and 0xFF01 would sort before 'a' if they were compared as signed 16-bit
            // values. A zero unit is never produced, so the terminator is the first zero in each
            // text.
            for (size_t i = 0; i < len; i++) t += char16_t(rng() % 2 ? u'a' + rng() % 3 : 0xFF00 + rng() % 2);
        }
        std::vector<u32> pointers;
        // Taken after all texts are complete: appending to a string may move its characters and
        // leave an earlier pointer stale.
        for (const auto& t : texts) pointers.push_back(gaddr(t.c_str()));
        const u32 first = gaddr(pointers.data()), last = first + 4 * u32(n);
        u32 budget = 0;
        // Counts the halvings down to 1, the floor of log2 n: 29, 14, 7, 3, 1 gives 4, so the
        // quick sort gets a budget of 8.
        for (size_t k = n; k > 1; k >>= 1) budget++;
        f_0030bae4(first, last, 2 * budget, 0, sp());
        // The quick-sort steps leave short runs unsorted. Sorting the first 28 pointers with the
        // guarded insertion brings the smallest text to the front, and the unguarded pass over the
        // rest needs it there, as it has no check against running past the start.
        if (n > 28) {
            f_00309af4(first, first + 4 * 28, 0, 0, sp());
            tracker_insert_texts_unguarded(first + 4 * 28, last);
        } else {
            f_00309af4(first, last, 0, 0, sp());
        }
        std::vector<std::u16string> got, want = texts;
        for (u32 p : pointers) got.push_back(ptr<char16_t>(p));
        std::sort(want.begin(), want.end());  // unsigned code units, a prefix first
        EXPECT_EQ(got, want) << n;
    }
}

// The category-name map: keys are their addresses; the first insertion grows the shared one-bucket
// array as the rehash policy says.
TEST_F(Sorts, CategoryNameMapKeysAreAddresses) {
    // One empty bucket and the end sentinel, the array an empty map starts with. As other maps may
    // point to it too, an insertion must not write into it.
    static u32 shared[2] = {0, 0xFFFFFFFFu};
    // The map is passed by address, so the order and size of these fields are the layout the
    // functions expect. next_resize is 0, which makes the very first insertion outgrow the single
    // bucket.
    struct {
        u32 word0, buckets, bucket_count, count;
        float load, growth;
        u32 next_resize, allocator;
    } map = {0, gaddr(shared), 1, 0, 1.0f, 2.0f, 0, 0};
    // Two named arrays, not two uses of one literal: a compiler may merge equal literals, but
    // these are sure to have different addresses.
    static const char key_a[] = "data", key_b[] = "data";
    // The first word receives the node, and the byte at offset 8 tells whether it was inserted (1)
    // or already present (0).
    u32 result[3] = {};
    u32 entry[2] = {gaddr(key_a), 11};
    f_00309c30(gaddr(result), gaddr(&map), gaddr(entry), 0, sp());
    EXPECT_EQ(ref<u8>(gaddr(result) + 8), 1);
    EXPECT_NE(map.buckets, gaddr(shared)) << "the shared array is replaced, not written";
    EXPECT_EQ(shared[0], 0u);
    EXPECT_GT(map.bucket_count, 1u);
    const u32 node = result[0];

    f_00309c30(gaddr(result), gaddr(&map), gaddr(entry), 0, sp());
    EXPECT_EQ(result[0], node) << "the same key address finds its node";
    EXPECT_EQ(ref<u8>(gaddr(result) + 8), 0);
    entry[0] = gaddr(key_b);
    f_00309c30(gaddr(result), gaddr(&map), gaddr(entry), 0, sp());
    EXPECT_NE(result[0], node) << "an equal text at another address is another key";
    EXPECT_EQ(map.count, 2u);
    // Rehash keeps every node.
    f_00309418(gaddr(&map), 13, 0, 0, sp());
    u32 nodes = 0;
    // Each node holds key and value in its first two words and the link to the next node at offset
    // 8; a zero link ends the chain.
    for (u32 b = 0; b < 13; b++)
        for (u32 n = ref<u32>(map.buckets + 4 * b); n; n = ref<u32>(n + 8)) nodes++;
    EXPECT_EQ(nodes, 2u);
    EXPECT_EQ(ref<u32>(map.buckets + 4 * 13), 0xFFFFFFFFu) << "the end sentinel";
}

TEST_F(Sorts, VectorsGrowAndInsertCopies) {
    ObjectVector v{};
    std::vector<TrackedRecord> input = random_records(5, 3);
    // Passing v.end as the position appends. Capacity goes 1, 2, 4, 8 records, so five records
    // occupy 180 bytes of 288.
    for (size_t i = 0; i < input.size(); i++) f_0030b578(gaddr(&v), v.end, gaddr(&input[i]), 0, sp());
    EXPECT_EQ(v.end - v.begin, 5u * 36u);
    EXPECT_EQ(v.cap_end - v.begin, 8u * 36u) << "36 bytes, then doubling";
    // Inserting an element of the vector itself in front of it.
    const TrackedRecord third = ref<TrackedRecord>(v.begin + 2 * 36);
    f_0030b578(gaddr(&v), v.begin, v.begin + 2 * 36, 0, sp());
    EXPECT_EQ(std::memcmp(ptr<void>(v.begin), &third, 36), 0);
    EXPECT_EQ(std::memcmp(ptr<void>(v.begin + 3 * 36), &third, 36), 0) << "the original moved up";
    // This release takes the size in bytes, and it is the capacity, not the used part. The word
    // vector below goes back through a different function, by address alone.
    f_00348290(0, v.begin, v.cap_end - v.begin, 0, sp());

    ObjectVector words{};
    f_0030a640(gaddr(&words), 10, 0, 0, sp());
    EXPECT_EQ(words.cap_end - words.begin, 40u);
    // Twelve words exceed the ten reserved, so the vector grows along the way; the last value, 11,
    // sits at byte 11 * 4 = 44.
    for (u32 i = 0; i < 12; i++) f_0030b9b4(gaddr(&words), words.end, gaddr(&i), 0, sp());
    EXPECT_EQ(words.end - words.begin, 48u);
    EXPECT_EQ(ref<u32>(words.begin + 44), 11u);
    f_0030a640(gaddr(&words), 4, 0, 0, sp());
    EXPECT_EQ(words.end - words.begin, 48u) << "a smaller reservation changes nothing";
    f_0027e660(words.begin, 0, 0, 0, sp());
}

}  // namespace
