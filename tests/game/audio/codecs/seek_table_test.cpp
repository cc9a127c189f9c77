// The compressed sound header's seek table: the block chosen for a wanted position, the samples
// to skip and the pre-roll, through the plain and the compact table, and the refusals.
#include "../audio_test_util.h"

using namespace audiotest;

namespace {

class SeekTable : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

struct Position {
    u32 payload, block_data;
    s32 block_start, skip, preroll, sum_a;
    u32 nibble, preroll_max;
    u8 last, pad[3];
};

void be32(std::vector<u8>& d, u32 v) {
    for (int s = 24; s >= 0; s -= 8) d.push_back(u8(v >> s));
}

// Kind 0, plain table: blocks of 1152 samples and 400 bytes (the last one 500 samples).
std::vector<u8> plain_header(u32 preroll, u32 format = 0) {
    std::vector<u8> d = {0, u8((format << 4) | 5), u8(preroll >> 8), u8(preroll)};
    be32(d, 1000);  // data base
    for (u32 k = 0; k < 4; k++) {
        be32(d, 2), be32(d, 400), be32(d, k == 3 ? 500 : 1152), be32(d, k == 3 ? 1 : 0);
    }
    return d;
}

TEST_F(SeekTable, PlainLookup) {
    const auto h = plain_header(1105);
    const struct {
        s32 pos;
        s32 start, skip, preroll, sum_a;
        u32 data;
        u8 last;
    } table[] = {
        {0, 0, 0, 0, 0, 1000, 0},
        {1152 + 100, 0, 1152 + 100 - 1105, 1105, 0, 1000, 0},  // within the pre-roll of block 1's start
        {3000, 1152, 3000 - 1152 - 1105, 1105, 2, 1400, 0},
        {3 * 1152 + 10, 3456, 0, 10, 6, 2200, 1},                // the last block, inside its pre-roll
        {3 * 1152 + 2000, 3456, 2000 - 1105, 1105, 6, 2200, 1},  // past the end: the last block
    };
    for (const auto& t : table) {
        Position p = {};
        EXPECT_EQ(lo32(f_002bbacc(gaddr(&p), gaddr(h.data()), u32(t.pos), 0, sp())), 0u) << t.pos;
        EXPECT_EQ(p.block_start, t.start) << t.pos;
        EXPECT_EQ(p.skip, t.skip) << t.pos;
        EXPECT_EQ(p.preroll, t.preroll) << t.pos;
        EXPECT_EQ(p.sum_a, t.sum_a) << t.pos;
        EXPECT_EQ(p.block_data, gaddr(h.data()) + t.data) << t.pos;
        EXPECT_EQ(p.last, t.last) << t.pos;
        EXPECT_EQ(p.nibble, 5u);
        EXPECT_EQ(p.preroll_max, 1105u);
    }
}

TEST_F(SeekTable, Refusals) {
    // Table format 2: success, the position fields unwritten.
    auto h = plain_header(0, 2);
    Position p = {};
    p.block_start = 77;
    EXPECT_EQ(lo32(f_002bbacc(gaddr(&p), gaddr(h.data()), 5000, 0, sp())), 0u);
    EXPECT_EQ(p.block_start, 77);
    // Kind 2: refused, the record cleared but for the pre-roll fields and the last flag.
    h[0] = 2;
    p = {};
    p.block_start = 77, p.preroll = 9, p.last = 1, p.nibble = 3;
    EXPECT_NE(lo32(f_002bbacc(gaddr(&p), gaddr(h.data()), 5000, 0, sp())), 0u);
    EXPECT_EQ(p.block_start, 0);
    EXPECT_EQ(p.nibble, 0u);
    EXPECT_EQ(p.preroll, 9);
    // A negative sample count is refused.
    h = plain_header(0);
    h[8 + 16 + 8] = 0x80;
    p = {};
    EXPECT_NE(lo32(f_002bbacc(gaddr(&p), gaddr(h.data()), 2000, 0, sp())), 0u);
}

}  // namespace
