// The record containers: keys that hash alike but differ, growth from the shared one-bucket
// array, chains reversed by a rehash, vector growth with values from inside the vector, handle
// vectors counting their references, the ordered map, and the shared references.
#include "record_test_util.h"

using namespace rectest;

namespace {

class RecordContainers : public testing::Test {
protected:
    void SetUp() override { ptest::ensure_environment(); }
    Keys key;
};

// The inserts take the address of this pair, so the key comes first and the value directly after
// it.
struct WordPair {
    WString key;
    u32 value;
};

// Reads the chain head from the 4-byte bucket entry and follows next until 0, so the result keeps
// the link order that the rehash test compares.
std::vector<std::u16string> chain(const RecHashMap& m, u32 i) {
    std::vector<std::u16string> out;
    for (u32 n = ref<u32>(m.buckets + 4 * i); n; n = ref<RecWordNode>(n).next)
        out.push_back(wide(ref<RecWordNode>(n).key));
    return out;
}

TEST_F(RecordContainers, KeysHashingAlikeStayApartAndTheStaticBucketSurvives) {
    REC_CHILD(
        "2 | 1 2 | 0 ffffffff | 1\n",
        [&] {
            RecHashMap m{};
            record_map_init(m);
            // Taken before the inserts, because growth gives the map another bucket array. The two
            // words at this address are printed later and must still be 0 and ffffffff.
            const u32 shared = m.buckets;
            // 0x0041 and 0x0141 share their low byte: one hash, two keys.
            WordPair a{ref<WString>(key(u"\u0041")), 1}, b{ref<WString>(key(u"\u0141")), 2};
            RecInserted at{};
            f_0033fec4(gaddr(&at), gaddr(&m), gaddr(&a), 0, sp());
            f_0033fec4(gaddr(&at), gaddr(&m), gaddr(&b), 0, sp());
            std::printf("%u | ", m.element_count);
            RecFound fa{}, fb{};
            f_0033fda8(gaddr(&fa), gaddr(&m), gaddr(&a.key), 0, sp());
            f_0033fda8(gaddr(&fb), gaddr(&m), gaddr(&b.key), 0, sp());
            std::printf("%u %u | ", ref<RecWordNode>(fa.node).value, ref<RecWordNode>(fb.node).value);
            std::printf("%x %x | ", ref<u32>(shared), ref<u32>(shared + 4));
            // Inserting a present key keeps its value and says so.
            WordPair again{a.key, 9};
            f_0033fec4(gaddr(&at), gaddr(&m), gaddr(&again), 0, sp());
            // Folds two answers into one number: 1 means the old value was kept and nothing was
            // inserted, 9 would mean it was overwritten, and 100 that the present key was reported
            // as new.
            std::printf("%u\n", ref<RecWordNode>(at.node).value * (at.inserted ? 100 : 1));
        },
        60);
}

TEST_F(RecordContainers, RehashReversesNodesThatMeetInOneBucket) {
    REC_CHILD(
        "ok\n",
        [&] {
            RecHashMap m{};
            record_map_init(m);
            for (const char16_t* k : {u"one", u"two", u"three", u"four"}) {
                WordPair p{ref<WString>(key(k)), 0};
                RecInserted at{};
                f_00340074(gaddr(&at), gaddr(&m), gaddr(&p), 0, sp());
            }
            // With all four nodes in bucket 0, chain(m, 0) sees the whole map. The size check
            // below fails if any node landed elsewhere.
            f_0033e2c4(gaddr(&m), 1, 0, 0, sp());
            auto first = chain(m, 0);
            f_0033e4ec(gaddr(&m), 1, 0, 0, sp());
            auto second = chain(m, 0);
            // Moving nodes one by one to the head of a chain turns it around, so the second order
            // read backwards must equal the first.
            std::reverse(second.begin(), second.end());
            std::printf("%s\n", first.size() == 4 && first == second ? "ok" : "reordered wrongly");
        },
        60);
}

TEST_F(RecordContainers, VectorsGrowOneThenDoubleAndTakeValuesFromInside) {
    RecVector v{};
    std::vector<u32> caps;
    for (u32 i = 1; i <= 5; i++) {
        // v.begin is read anew on each pass, since growth moves the elements.
        f_0033ebdc(gaddr(&v), v.begin, gaddr(&i), 0, sp());  // at the front
        caps.push_back((v.cap - v.begin) / 4);
    }
    EXPECT_EQ(caps, (std::vector<u32>{1, 2, 4, 4, 8}));
    // Insert the last element's value at the front, with and without room.
    f_0033ee14(gaddr(&v), v.begin, v.end - 4, 0, sp());
    std::vector<u32> got;
    for (u32 p = v.begin; p != v.end; p += 4) got.push_back(ref<u32>(p));
    // Five elements in a capacity of 8 leave room, so the insert shifts in place. The source
    // address held 1 before the shift and holds 2 after it; a leading 2 would mean the value was
    // read too late.
    EXPECT_EQ(got, (std::vector<u32>{1, 5, 4, 3, 2, 1}));
    f_0027e660(v.begin, 0, 0, 0, sp());

    RecVector bytes{}, copy{};
    const char text[] = "abc";
    // A view of the local array, terminator included, with no spare capacity. It owns nothing and
    // is not freed.
    bytes = {gaddr(text), gaddr(text) + 4, gaddr(text) + 4, 0};
    f_0033edb4(gaddr(&copy), gaddr(&bytes), 0, 0, sp());
    EXPECT_EQ(copy.cap - copy.begin, 4u);
    EXPECT_STREQ(ptr<char>(copy.begin), "abc");
    RecVector strings{};
    f_0033f444(gaddr(&strings), strings.end, gaddr(&copy), 0, sp());
    f_0033f444(gaddr(&strings), strings.begin, strings.begin, 0, sp());  // a copy of its own element
    // Must hold before the loop, which frees each element's buffer.
    ASSERT_EQ((strings.end - strings.begin) / sizeof(RecVector), 2u);
    for (u32 e = strings.begin; e != strings.end; e += sizeof(RecVector)) {
        EXPECT_STREQ(ptr<char>(ref<RecVector>(e).begin), "abc");
        // A different address shows that the element has its own buffer, so freeing it here and
        // copy.begin later does not free one block twice.
        EXPECT_NE(ref<RecVector>(e).begin, copy.begin);
        f_0027e660(ref<RecVector>(e).begin, 0, 0, 0, sp());
    }
    f_0027e660(strings.begin, 0, 0, 0, sp());
    f_0027e660(copy.begin, 0, 0, 0, sp());
}

TEST_F(RecordContainers, HandleVectorsCountTheirReferences) {
    SharedPtr s{};
    f_0033e600(gaddr(&s), 0, 0, 0, sp());
    const auto& block = ref<SharedControlBlock>(s.ctrl);
    EXPECT_EQ(s.obj, 0u);
    EXPECT_EQ(block.use_count, 1u);
    EXPECT_EQ(block.size, 16u);
    // Built by hand from s without raising the counts, so h itself must not be released.
    RecordHandle h{s.obj, s.ctrl, 0, 0x1234};
    RecVector v{};
    for (int i = 0; i < 3; i++) f_003426d0(gaddr(&v), v.end, gaddr(&h), 0, sp());
    // One reference from s plus three from the vector's handles.
    EXPECT_EQ(block.use_count, 4u);
    EXPECT_EQ(block.weak_count, 4u);
    EXPECT_EQ(ref<RecordHandle>(v.begin + 32).instance, 0x1234u);
    for (u32 e = v.begin; e != v.end; e += sizeof(RecordHandle)) {
        // Takes over the count held by the element. The three releases bring the use count from 4
        // back to 1, and s keeps the block alive for the check.
        SharedPtr held{ref<RecordHandle>(e).package, ref<RecordHandle>(e).ctrl};
        shared_release(held, sp());
    }
    EXPECT_EQ(block.use_count, 1u);
    f_0027e660(v.begin, 0, 0, 0, sp());
    shared_release(s, sp());
}

TEST_F(RecordContainers, BindingsAppendZeroedAndGrow) {
    RecVector v{};
    for (u32 i = 0; i < 3; i++) {
        const u32 b = lo32(f_00380348(gaddr(&v), 0, 0, 0, sp()));
        EXPECT_EQ(ref<FieldBinding>(b).doc_offset, 0u);
        // Written through the returned address at once, as the next append may move the entries.
        // The loop below checks that the values survived growth.
        ref<FieldBinding>(b).native_offset = i;
    }
    ASSERT_EQ((v.end - v.begin) / sizeof(FieldBinding), 3u);
    for (u32 i = 0; i < 3; i++)
        EXPECT_EQ(ref<FieldBinding>(v.begin + i * sizeof(FieldBinding)).native_offset, i);
    f_0027e660(v.begin, 0, 0, 0, sp());
}

TEST_F(RecordContainers, SharedReferencesFromWeakAndReset) {
    // Resetting an empty reference allocates nothing.
    SharedPtr empty{};
    f_0033e7d4(gaddr(&empty), 0, 0, 0, sp());
    const SharedPtr before = empty;
    f_0033f370(gaddr(&empty), 0, 0, 0, sp());
    EXPECT_EQ(empty.ctrl, before.ctrl);
    shared_release(empty, sp());

    // A weak reference with a block: one more use and weak count.
    SharedPtr owner{};
    f_0033e74c(gaddr(&owner), 0, 0, 0, sp());
    SharedPtr copy{};
    f_0033f298(gaddr(&copy), gaddr(&owner), 0, 0, sp());
    EXPECT_EQ(copy.ctrl, owner.ctrl);
    EXPECT_EQ(ref<SharedControlBlock>(owner.ctrl).use_count, 2u);
    shared_release(copy, sp());
    shared_release(owner, sp());

    // Without a block: a new 20-byte block that disposes of the object.
    SharedPtr bare{0x5000, 0};
    f_0033f298(gaddr(&copy), gaddr(&bare), 0, 0, sp());
    const auto& b = ref<RecOwningBlock>(copy.ctrl);
    EXPECT_EQ(b.block.size, 20u);
    EXPECT_EQ(b.block.flag & 0x80, 0x80);
    EXPECT_EQ(b.object, 0x5000u);
    // Frees the block directly: 0x5000 is no real object, and dropping the last reference would
    // try to dispose of it.
    f_0027e660(copy.ctrl, 0, 0, 0, sp());
}

TEST_F(RecordContainers, OrderedMapFindsOrInsertsOnce) {
    REC_CHILD(
        "0 7 3\n",
        [&] {
            RecTree t{};
            record_tree_init(t);
            for (u32 k : {5u, 1u, 9u}) {
                const u32 slot = lo32(f_0033eb40(gaddr(&t), gaddr(&k), 0, 0, sp()));
                if (k == 5) {
                    // A newly inserted key starts with the value 0.
                    std::printf("%u ", ref<u32>(slot));
                    ref<u32>(slot) = 7;
                }
            }
            const u32 five = 5;
            // The second lookup of 5 must reach the slot that was set to 7, and the count stays at
            // 3 because nothing is added.
            std::printf("%u %u\n", ref<u32>(lo32(f_0033eb40(gaddr(&t), gaddr(&five), 0, 0, sp()))), t.count);
        },
        60);
}

}  // namespace
