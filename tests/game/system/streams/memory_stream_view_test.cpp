// The memory stream view: reads that stop at the size, taking values in place, seeking (the
// relative seek stops at the size), and resetting to a new block.
#include <cstring>
#include <string>

#include "../platform_test_util.h"

using ptest::sp;

namespace {

struct View {
    u32 words[4] = {};
    u32 addr() { return gaddr(words); }
    u32 position() { return lo32(vcall(addr(), 4, 0, 0, 0, sp())); }
};

TEST(MemoryStreamView, ReadsTakesAndSeeksStayInsideTheBlock) {
    ptest::ensure_environment();
    const std::string block = "0123456789";
    View v;
    f_003529ac(v.addr(), gaddr(block.data()), 10, 0, sp());
    EXPECT_EQ(lo32(vcall(v.addr(), 2, 0, 0, 0, sp())), 10u) << "size";
    char out[16] = {};
    EXPECT_EQ(lo32(vcall(v.addr(), 3, gaddr(out), 4, 0, sp())), 4u);
    EXPECT_EQ(std::string(out, 4), "0123");
    vcall(v.addr(), 5, 3, 1, 0, sp());  // from the position
    EXPECT_EQ(v.position(), 7u);
    EXPECT_EQ(lo32(vcall(v.addr(), 3, gaddr(out), 8, 0, sp())), 3u) << "only what is left";
    EXPECT_EQ(lo32(vcall(v.addr(), 3, gaddr(out), 8, 0, sp())), 0u) << "nothing at the end";
    vcall(v.addr(), 5, 2, 0, 0, sp());  // from the start
    EXPECT_EQ(v.position(), 2u);
    vcall(v.addr(), 5, 100, 1, 0, sp());
    EXPECT_EQ(v.position(), 10u) << "a relative seek stops at the size";
    vcall(v.addr(), 5, u32(-4), 2, 0, sp());  // from the end
    EXPECT_EQ(v.position(), 6u);
    EXPECT_EQ(lo32(f_003529e8(v.addr(), 0, 0, 0, sp())), gaddr(block.data()) + 6);

    // Take 8 with 4 left: the current pointer, and the position stops at the end.
    const u64 taken = f_003529f8(v.addr(), 8, 0, 0, sp());
    EXPECT_EQ(lo32(taken), gaddr(block.data()) + 6);
    EXPECT_EQ(u32(taken >> 32), 10u);

    f_00352a6c(v.addr(), 0, 5, 0, sp());
    EXPECT_EQ(lo32(vcall(v.addr(), 2, 0, 0, 0, sp())), 0u) << "a null block has no bytes";
    f_00352a6c(v.addr(), gaddr(block.data()) + 5, 5, 0, sp());
    EXPECT_EQ(lo32(f_003529e0(v.addr(), 0, 0, 0, sp())), gaddr(block.data()) + 5);
    EXPECT_EQ(v.position(), 0u);
}

}  // namespace
