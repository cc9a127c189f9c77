// Variable-length integers at every length border and sign, and delta-run streams of repeat and
// literal runs.
#include "../audio_test_util.h"

using namespace audiotest;

namespace {

class DeltaRun : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

TEST_F(DeltaRun, VariableLengthIntegers) {
    const struct {
        std::vector<u8> bytes;
        s32 value;
        u32 length;
    } table[] = {
        {{0x00}, 0, 1},
        {{0x01}, -1, 1},
        {{0x02}, 1, 1},
        {{0xBE}, 95, 1},
        {{0xBF}, -96, 1},
        {{0xC0, 0x00}, 96, 2},
        {{0xC0, 0x01}, -97, 2},
        {{0xEF, 0xFE}, 6239, 2},
        {{0xF0, 0x00, 0x00}, 6240, 3},
        {{0xFB, 0xFF, 0xFF}, -(6240 + 0x5FFFF) - 1, 3},
        {{0xFC, 0x00, 0x00, 0x00}, 399456, 4},
        {{0xFE, 0xFF, 0xFF, 0xFE}, 399456 + 0x17FFFFF, 4},
        {{0xFF, 0x01, 0x02, 0x03, 0x04}, 0x01020304, 5},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, -1, 5},
    };
    for (const auto& row : table) {
        std::vector<u8> buf(row.bytes);
        buf.push_back(0x77);
        s32 out = 12345;
        EXPECT_EQ(lo32(f_002ae72c(gaddr(buf.data()), gaddr(&out), 0, 0, sp())), row.length) << row.value;
        EXPECT_EQ(out, row.value);
    }
}

TEST_F(DeltaRun, RepeatAndLiteralRuns) {
    // Repeat header 2 with delta 5; literal header -1 with deltas 1 and 2; repeat header 0 with
    // delta -100 (two-byte code); literal header -2 with deltas 0, 0x01020304 (five bytes), -1.
    const std::vector<u8> stream = {0x04, 0x0A, 0x01, 0x02, 0x04, 0x00, 0xC0, 0x07,
                                    0x03, 0x00, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x01};
    u32 at = gaddr(stream.data());
    u32 dec[4] = {gaddr(&at), 0, 0, 0};
    const std::vector<s32> expected = {5, 5, 5, 6, 8, -92, -92, -92 + 0x01020304, -93 + 0x01020304};
    std::vector<s32> got;
    for (size_t k = 0; k < expected.size(); k++)
        got.push_back(s32(lo32(f_002ae818(gaddr(dec), 0, 0, 0, sp()))));
    EXPECT_EQ(got, expected);
    EXPECT_EQ(at, gaddr(stream.data() + stream.size()));
    EXPECT_EQ(s32(dec[2]), 0);
}

}  // namespace
