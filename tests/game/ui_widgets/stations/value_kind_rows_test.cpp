// The value-kind test and the small rows beside it.
#include "../widget_test_util.h"

// The cases sit on both sides of each edge: 12 converts and 13 does not, 17 does not and 18 does,
// 19 does and 20 does not.
TEST(ValueKindRows, KindsThatConvertAsNumbers) {
    wtest::environment();
    struct Case {
        s32 kind;
        bool numeric;
    } cases[] = {{0, true},   {1, true},   {12, true},         {18, true},  {19, true},
                 {-1, true},  {13, false}, {14, false},        {15, false}, {16, false},
                 {17, false}, {20, false}, {2147483647, false}};
    for (const Case& c : cases) {
        const u64 r = f_0009a948(gaddr(&c.kind), 0x77, 0, 0, wtest::sp());
        EXPECT_EQ(lo32(r), c.numeric ? 1u : 0u) << c.kind;
        // The second argument has to come back untouched in the high half.
        EXPECT_EQ(hi32(r), 0x77u);
    }
}

TEST(ValueKindRows, EntryAddressesAndTheSmallRows) {
    wtest::environment();
    u32 record[2] = {0, 0x5000};
    EXPECT_EQ(lo32(f_0009a984(gaddr(record), 0, 0, 0, wtest::sp())), 0x5000u);
    // Entries are 16 bytes apart, starting at the address in the record's second word: 0x5000 + 3
    // * 16 = 0x5030.
    EXPECT_EQ(lo32(f_0009a984(gaddr(record), 3, 0, 0, wtest::sp())), 0x5030u);
    EXPECT_EQ(f_0009a980(0x10, 0x20, 0, 0, wtest::sp()), ret(0x10, 0x20));
    EXPECT_EQ(f_0009a990(0x10, 0x20, 0, 0, wtest::sp()), ret(1, 0x20));
    const u32 block = lo32(f_0027e7c4(16, 0, 0, 0, wtest::sp()));
    EXPECT_EQ(lo32(f_0009a998(block, 0, 0, 0, wtest::sp())), block);
}
