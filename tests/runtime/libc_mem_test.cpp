// Memory-mapping imports: anonymous mmap, the refused file-backed mmap and the sbrk arena.
#include <gtest/gtest.h>

#include <cstring>

#include "libc.h"
#include "protos.h"
#include "test_support.h"

namespace {
constexpr uint32_t FAILED = 0xFFFFFFFFu;
constexpr uint32_t PROT_RW = 3, MAP_PRIV = 2, MAP_ANON = 0x20;

// mmap(hint, length, prot, flags, fd, offset): fd and offset are the stack words.
uint64_t guest_mmap(uint32_t length, uint32_t flags, int32_t fd) {
    uint32_t stack[2] = {uint32_t(fd), 0};
    return imp_mmap(0x40000000, length, PROT_RW, flags, gaddr(stack));
}

TEST(LibcMmap, AnonymousMappingsAreWholePages) {
    struct Case {
        uint32_t length, flags;
        int32_t fd;
        uint32_t usable;
    } cases[] = {
        {1, MAP_PRIV | MAP_ANON, -1, 4096},
        {4097, MAP_PRIV | MAP_ANON, -1, 8192},
        {4096, MAP_PRIV | MAP_ANON, 9, 4096},  // the anonymous bit wins over a descriptor
        {100, MAP_PRIV, -1, 4096},             // fd -1 alone means anonymous
    };
    for (const auto& c : cases) {
        uint32_t p = lo32(guest_mmap(c.length, c.flags, c.fd));
        ASSERT_NE(p, FAILED) << c.length;
        EXPECT_EQ(p % 4096, 0u);
        EXPECT_EQ(ptr<uint8_t>(p)[c.usable - 1], 0);  // zero-filled and readable to the page end
        std::memset(ptr<void>(p), 0x5A, c.usable);    // and writable
        EXPECT_EQ(imp_munmap(p, c.usable, 0, 0, 0), 0u);
        EXPECT_EQ(ptr<uint8_t>(p)[0], 0x5A);  // munmap keeps the mapping
    }
    EXPECT_EQ(lo32(guest_mmap(0xFFFFFFFFu, MAP_PRIV | MAP_ANON, -1)), FAILED);
}

TEST(LibcMmap, FileBackedMappingIsRefused) {
    ::testing::internal::CaptureStdout();
    uint64_t r = guest_mmap(4096, MAP_PRIV, 5);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "   [mmap file-backed fd=5]\n");
    EXPECT_EQ(r, uint64_t(FAILED));
}

int32_t sbrk(int32_t inc) { return int32_t(lo32(imp_sbrk(uint32_t(inc), 0, 0, 0, 0))); }

TEST(LibcSbrk, BreakMovesInsideTheArena) {
    const uint32_t b = uint32_t(sbrk(0));  // the first call creates the arena
    ASSERT_NE(b, FAILED);
    ASSERT_NE(g_brk_base, 0u);
    EXPECT_EQ(g_brk_base % 4096, 0u);
    EXPECT_GE(b, g_brk_base);
    EXPECT_EQ(uint32_t(sbrk(4096)), b);
    EXPECT_EQ(uint32_t(sbrk(0)), b + 4096);
    ptr<uint8_t>(b)[4095] = 7;  // the memory is usable
    EXPECT_EQ(uint32_t(sbrk(-4096)), b + 4096);
    EXPECT_EQ(uint32_t(sbrk(0)), b);
}

TEST(LibcSbrk, MovesPastEitherEndFailAndKeepTheBreak) {
    const uint32_t b = uint32_t(sbrk(0));
    const uint32_t end = g_brk_base + BRK_ARENA_SIZE;
    EXPECT_EQ(sbrk(int32_t(end - b + 1)), -1);
    EXPECT_EQ(uint32_t(sbrk(0)), b);
    EXPECT_EQ(sbrk(-int32_t(b - g_brk_base) - 1), -1);
    EXPECT_EQ(uint32_t(sbrk(0)), b);
    EXPECT_EQ(sbrk(INT32_MAX), -1);
    EXPECT_EQ(sbrk(INT32_MIN), -1);
    EXPECT_EQ(uint32_t(sbrk(0)), b);

    // exactly up to the end is allowed, and the last byte is usable
    EXPECT_EQ(uint32_t(sbrk(int32_t(end - b))), b);
    EXPECT_EQ(uint32_t(sbrk(0)), end);
    ptr<uint8_t>(end - 1)[0] = 1;
    EXPECT_EQ(sbrk(1), -1);
    // and back down to the start
    EXPECT_EQ(uint32_t(sbrk(-int32_t(BRK_ARENA_SIZE))), end);
    EXPECT_EQ(uint32_t(sbrk(0)), g_brk_base);
    EXPECT_EQ(sbrk(-1), -1);
    sbrk(int32_t(b - g_brk_base));  // leave the break where it was
}

}  // namespace
