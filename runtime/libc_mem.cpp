// The game's memory-mapping imports: anonymous mappings and the break arena behind sbrk.
#include <sys/mman.h>

#include <cstdio>

#include "host.h"
#include "libc.h"

uint32_t g_brk_base;
uint32_t g_brk;
uint32_t g_mapped_bytes;

namespace {
constexpr uint32_t PAGE = 4096;
constexpr uint32_t MAP_ANON_BIT = 0x20;  // the guest's anonymous-mapping flag
constexpr uint32_t FAILED = 0xFFFFFFFFu;

uint32_t map_anonymous(uint64_t length) {
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? FAILED : gaddr(p);
}
}  // namespace

// r1 length, r3 flags, fd in the first stack word. Only anonymous mappings are made: the address
// hint and the requested protection are ignored; a file-backed request is refused.
IMPORT_FN(mmap) {
    tr("mmap");
    const int32_t fd = int32_t(stack_arg(sp, 0));
    if (!(r3 & MAP_ANON_BIT) && fd != -1) {
        std::printf("   [mmap file-backed fd=%d]\n", fd);
        return ret(FAILED);
    }
    const uint64_t length = (uint64_t(r1) + PAGE - 1) & ~uint64_t(PAGE - 1);
    if (length == 0 || length > 0xFFFFFFFFull) return ret(FAILED);
    const uint32_t m = map_anonymous(length);
    if (m != FAILED) g_mapped_bytes += uint32_t(length);
    return ret(m);
}

// Mappings stay until the process ends.
IMPORT_FN(munmap) {
    tr("munmap");
    return 0;
}

// r0 = signed increment. Answers the current break and moves it inside the arena; a move past
// either end fails with -1 and leaves the break where it was. No lock: the game's heap calls
// this under its own.
IMPORT_FN(sbrk) {
    tr("sbrk");
    if (!g_brk_base) {
        void* p = ::mmap(nullptr, BRK_ARENA_SIZE, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) return ret(FAILED);
        g_brk_base = g_brk = gaddr(p);
    }
    const int64_t next = int64_t(g_brk) + int32_t(r0);
    if (next < int64_t(g_brk_base) || next > int64_t(g_brk_base) + BRK_ARENA_SIZE) return ret(FAILED);
    const uint32_t old = g_brk;
    g_brk = uint32_t(next);
    return ret(old);
}
