// The heap, string, conversion and sorting imports, called as translated code calls them.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "protos.h"
#include "test_support.h"

namespace {
uint32_t A(const void* p) { return gaddr(p); }
// Takes the r0 half of a result pair, where a 32-bit pointer is returned; the r1 half is dropped.
uint32_t r0of(uint64_t v) { return lo32(v); }

TEST(LibcString, ComparisonsAnswerMinusOneZeroOrOne) {
    // The first bytes are equal, so the second decides. Compared as unsigned bytes 0xff is above
    // 0x00; as signed chars it would be -1 and below.
    const char big[] = {'\x01', '\xff', 0}, small[] = {'\x01', '\x00', 0};
    struct Case {
        const char* what;
        uint64_t got;
        uint32_t want;
    } cases[] = {
        {"strcmp b a", imp_strcmp(A("b"), A("a"), 0, 0, 0), 1},
        {"strcmp a b", imp_strcmp(A("a"), A("b"), 0, 0, 0), 0xFFFFFFFFu},
        {"strcmp z a (distance 25)", imp_strcmp(A("z"), A("a"), 0, 0, 0), 1},
        {"strcmp equal", imp_strcmp(A("same"), A("same"), 0, 0, 0), 0},
        {"strcmp prefix", imp_strcmp(A("ab"), A("abc"), 0, 0, 0), 0xFFFFFFFFu},
        {"strncmp within n", imp_strncmp(A("abcX"), A("abcY"), 3, 0, 0), 0},
        {"strncmp past n", imp_strncmp(A("abcX"), A("abcY"), 4, 0, 0), 0xFFFFFFFFu},
        {"memcmp 0xff vs 0x00", imp_memcmp(A(big), A(small), 2, 0, 0), 1},
        {"memcmp 0x00 vs 0xff", imp_memcmp(A(small), A(big), 2, 0, 0), 0xFFFFFFFFu},
        {"memcmp length 1", imp_memcmp(A(small), A(big), 1, 0, 0), 0},
    };
    for (const auto& c : cases) {
        // Compares all 64 bits: -1 must arrive as 0xFFFFFFFF with a zero high word, so a
        // sign-extended result would fail. "z" against "a" must give 1, not the distance 25.
        EXPECT_EQ(c.got, uint64_t(c.want)) << c.what;
    }
}

// The C standard leaves memcpy undefined for overlapping ranges, but this import has to behave
// like memmove in both directions.
TEST(LibcString, MemcpyMovesOverlappingRanges) {
    char fwd[] = "0123456789";
    // "012345" lands at index 2, between "01" and "89". A plain forward byte copy would reread its
    // own output and give "0101010189".
    EXPECT_EQ(r0of(imp_memcpy(A(fwd + 2), A(fwd), 6, 0, 0)), A(fwd + 2));
    EXPECT_STREQ(fwd, "0101234589");

    char back[] = "0123456789";
    // Here the data moves down: "3456789" goes to index 0 and the old tail "789" stays. Copying
    // from the last byte backwards would spoil this one.
    EXPECT_EQ(r0of(imp_memcpy(A(back), A(back + 3), 7, 0, 0)), A(back));
    EXPECT_STREQ(back, "3456789789");

    char buf[8] = "abcdefg";
    EXPECT_EQ(r0of(imp_memmove(A(buf + 1), A(buf), 3, 0, 0)), A(buf + 1));
    EXPECT_STREQ(buf, "aabcefg");
    EXPECT_EQ(r0of(imp_memset(A(buf), 'z', 2, 0, 0)), A(buf));
    EXPECT_STREQ(buf, "zzbcefg");
}

TEST(LibcString, StringOperationsReturnHostPointersOrZero) {
    const char* s = "path/to/file.txt";
    EXPECT_EQ(imp_strlen(A(s), 0, 0, 0, 0), 16u);
    EXPECT_EQ(imp_strlen(A(""), 0, 0, 0, 0), 0u);
    EXPECT_EQ(r0of(imp_strchr(A(s), '/', 0, 0, 0)), A(s + 4));
    EXPECT_EQ(r0of(imp_strrchr(A(s), '/', 0, 0, 0)), A(s + 7));
    EXPECT_EQ(r0of(imp_strchr(A(s), 'q', 0, 0, 0)), 0u);
    EXPECT_EQ(r0of(imp_strchr(A(s), 0, 0, 0, 0)), A(s + 16));  // the terminator is found
    EXPECT_EQ(r0of(imp_strstr(A(s), A("file"), 0, 0, 0)), A(s + 8));
    EXPECT_EQ(r0of(imp_strstr(A(s), A("nope"), 0, 0, 0)), 0u);

    char buf[16];
    EXPECT_EQ(r0of(imp_strcpy(A(buf), A("abc"), 0, 0, 0)), A(buf));
    EXPECT_EQ(r0of(imp_strcat(A(buf), A("de"), 0, 0, 0)), A(buf));
    EXPECT_STREQ(buf, "abcde");
    // The filler makes written zeros distinguishable from untouched bytes. The check uses memcmp
    // because a string comparison would stop at the first zero.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(r0of(imp_strncpy(A(buf), A("ab"), 5, 0, 0)), A(buf));
    EXPECT_EQ(std::memcmp(buf, "ab\0\0\0x", 6), 0);  // padded with zeros up to n, no further

    // A different address with equal text shows that this is a copy; the caller owns it and
    // releases it through imp_free.
    uint32_t dup = r0of(imp_strdup(A(s), 0, 0, 0, 0));
    ASSERT_NE(dup, 0u);
    EXPECT_NE(dup, A(s));
    EXPECT_STREQ(ptr<char>(dup), s);
    imp_free(dup, 0, 0, 0, 0);
}

TEST(LibcString, WcslenCountsThirtyTwoBitUnits) {
    // Counting in 16-bit steps would stop at the zero upper half of 'h' and answer 1 instead of 4.
    const uint32_t wide[] = {'h', 0x10000, 0x00FF0000, 'i', 0};  // no zero unit before the end
    EXPECT_EQ(imp_wcslen(A(wide), 0, 0, 0, 0), 4u);
    const uint32_t empty[] = {0};
    EXPECT_EQ(imp_wcslen(A(empty), 0, 0, 0, 0), 0u);
}

TEST(LibcString, StrtokKeepsOneStateAcrossCalls) {
    // Must be a writable array, since strtok overwrites the delimiter after each token with a
    // zero.
    char text[] = ",alpha,,beta;gamma";
    std::vector<std::string> tokens;
    // The first call passes the text, and later ones pass 0 to continue from the saved position.
    // Leading and doubled delimiters are skipped, so no empty tokens appear.
    for (uint32_t t = r0of(imp_strtok(A(text), A(",;"), 0, 0, 0)); t;
         t = r0of(imp_strtok(0, A(",;"), 0, 0, 0)))
        tokens.push_back(ptr<char>(t));
    EXPECT_EQ(tokens, (std::vector<std::string>{"alpha", "beta", "gamma"}));
}

TEST(LibcString, HeapBlocks) {
    // 16 elements of 4 bytes give the 64 zero bytes checked below.
    uint32_t p = r0of(imp_calloc(16, 4, 0, 0, 0));
    ASSERT_NE(p, 0u);
    for (int i = 0; i < 64; i++) ASSERT_EQ(ptr<uint8_t>(p)[i], 0) << i;
    std::memcpy(ptr<void>(p), "keep", 5);
    // The block may move while growing, so p must not be used from here on; the first five bytes,
    // terminator included, are carried over.
    uint32_t q = r0of(imp_realloc(p, 100000, 0, 0, 0));
    ASSERT_NE(q, 0u);
    EXPECT_STREQ(ptr<char>(q), "keep");
    EXPECT_EQ(imp_free(q, 0, 0, 0, 0), 0u);

    uint32_t m = r0of(imp_malloc(32, 0, 0, 0, 0));
    ASSERT_NE(m, 0u);
    std::memset(ptr<void>(m), 1, 32);
    imp_free(m, 0, 0, 0, 0);
    EXPECT_EQ(imp_free(0, 0, 0, 0, 0), 0u);
    EXPECT_EQ(imp_malloc(0xFFFFFFF0u, 0, 0, 0, 0), 0u);  // failure is a null result
}

TEST(LibcString, IntegerConversions) {
    // Base 0 takes the base from the prefix: "0x1F" is 31 and "017" is 8 + 7 = 15. In base 36 "zz"
    // is 35 * 36 + 35 = 1295.
    struct Case {
        const char* text;
        uint32_t base;
        bool is_unsigned;
        uint32_t want;
        size_t end;  // characters consumed
    } cases[] = {
        {"  -42abc", 10, false, uint32_t(-42), 5},
        {"0x1F", 16, false, 31, 4},
        {"0x1F", 0, false, 31, 4},
        {"017", 0, false, 15, 3},
        {"zz", 36, false, 1295, 2},
        {"99999999999", 10, false, uint32_t(INT_MAX), 11},  // saturates
        {"-99999999999", 10, false, uint32_t(INT_MIN), 12},
        {"4294967295", 10, true, 0xFFFFFFFFu, 10},
        {"  7 ", 10, true, 7, 3},
        {"nothing", 10, false, 0, 0},
    };
    for (const auto& c : cases) {
        // A value no case expects, so a missing store shows up. With no digits, as in "nothing",
        // the slot must receive the start of the text.
        uint32_t end_slot = 0xDEADBEEF;
        uint64_t r = c.is_unsigned ? imp_strtoul(A(c.text), A(&end_slot), c.base, 0, 0)
                                   : imp_strtol(A(c.text), A(&end_slot), c.base, 0, 0);
        // The whole pair is compared, so -42 must come back as 0xFFFFFFD6 with a zero high word.
        EXPECT_EQ(r, uint64_t(c.want)) << c.text;
        EXPECT_EQ(end_slot, A(c.text + c.end)) << c.text;
        // no end slot: nothing is stored, the value is the same
        uint64_t r2 =
            c.is_unsigned ? imp_strtoul(A(c.text), 0, c.base, 0, 0) : imp_strtol(A(c.text), 0, c.base, 0, 0);
        EXPECT_EQ(r2, r) << c.text;
    }
    EXPECT_EQ(imp_atoi(A("  -42abc"), 0, 0, 0, 0), uint64_t(uint32_t(-42)));
    EXPECT_EQ(imp_atoi(A("017"), 0, 0, 0, 0), 17u);  // always base 10
    EXPECT_EQ(imp_atoi(A("x"), 0, 0, 0, 0), 0u);
}

TEST(LibcString, StrtodReturnsTheDoubleInAPair) {
    // The number covers the leading space and "2.5e3", six characters, so the end slot points at
    // the 'x'.
    const char* text = " 2.5e3x";
    uint32_t end_slot = 0;
    uint64_t r = imp_strtod(A(text), A(&end_slot), 0, 0, 0);
    EXPECT_EQ(asd(r), 2500.0);
    EXPECT_EQ(end_slot, A(text + 6));
    // A zero end slot is accepted. The values used here are exact in binary, so comparing with
    // equality is sound.
    EXPECT_EQ(asd(imp_strtod(A("-0.125"), 0, 0, 0, 0)), -0.125);
    EXPECT_EQ(r, dbits(2500.0));  // low word in r0, high word in r1
}

TEST(LibcString, Lrand48StaysInItsRange) {
    // No particular sequence is expected: at least one of the 100 draws must differ from the
    // first, and each must fit in 31 bits.
    bool differs = false;
    uint32_t first = r0of(imp_lrand48(0, 0, 0, 0, 0));
    for (int i = 0; i < 100; i++) {
        uint64_t v = imp_lrand48(0, 0, 0, 0, 0);
        ASSERT_EQ(hi32(v), 0u);
        ASSERT_LT(lo32(v), 0x80000000u);
        differs |= lo32(v) != first;
    }
    EXPECT_TRUE(differs);
}

// ---- qsort with a guest comparison function reached through a stub ----
int g_compare_calls;
// Holds the guest stack pointer seen by the latest compare_ints call; compare_records leaves it
// alone.
uint32_t g_compare_sp;

// Has the signature of a translated function: r0 and r1 carry the addresses of the two elements,
// not their values.
uint64_t compare_ints(uint32_t r0, uint32_t r1, uint32_t, uint32_t, uint32_t sp) {
    g_compare_calls++;
    g_compare_sp = sp;
    int32_t a = ref<int32_t>(r0), b = ref<int32_t>(r1);
    // The result has to be read as signed, since -1000 travels as 0xFFFFFC18. Comparing instead of
    // subtracting avoids overflow for INT_MAX against INT_MIN.
    return ret(uint32_t(a > b ? 1000 : a < b ? -1000 : 0));  // any sign will do
}

// Twelve bytes, so sorting has to honour an element size larger than one word.
struct Record {
    int32_t key;
    char tag[8];
};

uint64_t compare_records(uint32_t r0, uint32_t r1, uint32_t, uint32_t, uint32_t) {
    g_compare_calls++;
    // Subtraction is enough here because the keys are 0 to 4 and cannot overflow.
    return ret(uint32_t(ref<Record>(r0).key - ref<Record>(r1).key));
}

class LibcQsort : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cvtest::load_standin();
        // The sort takes its comparison as a 32-bit guest address, so each host function gets a
        // stub. They are made once and shared by the suite.
        ints = make_stub("test_compare_ints", compare_ints);
        records = make_stub("test_compare_records", compare_records);
    }
    // Reset before each test, because one of them requires a count of exactly zero.
    void SetUp() override { g_compare_calls = 0; }
    static uint32_t ints, records;
};
uint32_t LibcQsort::ints, LibcQsort::records;

TEST_F(LibcQsort, SortsThroughTheGuestComparison) {
    std::vector<std::vector<int32_t>> inputs = {
        {2, 1},
        {5, 4, 3, 2, 1, 0, -1},
        {1, 2, 3, 4, 5, 6, 7, 8},
        {3, 3, 1, 3, 1, 2, 2, -7, 100, 0, 3},
        {INT_MAX, INT_MIN, 0, -1, 1},
    };
    // Copied by value, since v is sorted in place while std::sort prepares the expected order.
    // Equal integers look alike, so stability does not matter.
    for (auto v : inputs) {
        auto want = v;
        std::sort(want.begin(), want.end());
        // The stub address is the fourth argument (r3) and the guest stack pointer the fifth.
        EXPECT_EQ(imp_qsort(A(v.data()), uint32_t(v.size()), 4, ints, g_sp0), 0u);
        EXPECT_EQ(v, want);
    }
    EXPECT_EQ(g_compare_sp, g_sp0);  // the comparison runs on the caller's guest stack
}

TEST_F(LibcQsort, SortsWideElements) {
    Record recs[] = {{3, "c"}, {1, "a"}, {4, "d"}, {2, "b"}, {0, "z"}};
    imp_qsort(A(recs), 5, sizeof(Record), records, g_sp0);
    // Each tag belongs to one key, so key 3 must still carry "c" after the move to index 3.
    const char* want[] = {"z", "a", "b", "c", "d"};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(recs[i].key, i);
        EXPECT_STREQ(recs[i].tag, want[i]);  // whole elements move together
    }
}

TEST_F(LibcQsort, FewerThanTwoElementsNeverCompare) {
    int32_t one[] = {42};
    EXPECT_EQ(imp_qsort(A(one), 1, 4, ints, g_sp0), 0u);
    // A count of zero still passes a valid array, and its element must stay untouched.
    EXPECT_EQ(imp_qsort(A(one), 0, 4, ints, g_sp0), 0u);
    EXPECT_EQ(one[0], 42);
    EXPECT_EQ(g_compare_calls, 0);
}

}  // namespace
