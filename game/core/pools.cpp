// FixedPool (equal-sized elements over a caller's memory area) and ChunkArena (a growing bump
// arena over a chain of chunks obtained through callbacks).
#include <algorithm>
#include <cstring>

#include "game/core/types.h"
#include "protos.h"

namespace {

constexpr u32 ARENA_MIN_CHUNK = 8192;
constexpr u32 ARENA_SLACK = 32;

u32 usable_start(u32 chunk) { return (chunk + sizeof(ArenaChunk) + 7) & ~7u; }

u32 first_chunk(ChunkArena& a, u32 chunk, u32 size, u32 alloc_cb, u32 free_cb, u32 user, u32 sp) {
    if (a.current) return 0;
    if (alloc_cb) a.alloc_cb = alloc_cb;
    if (free_cb) a.free_cb = free_cb;
    if (alloc_cb || free_cb) a.user = user;
    if (size == 0) size = a.chunk_size;
    if (size < 12) size = 12;
    if (!chunk) {
        chunk = lo32(call_ind(a.alloc_cb, size, gaddr(&size), a.user, 0, sp));
        if (!chunk) return 0;
    }
    ref<ArenaChunk>(chunk) = {0, chunk + size};
    a.current = chunk;
    a.chunk_end = chunk + size;
    a.object_start = a.object_end = usable_start(chunk);
    return chunk;
}

u32 grow(ChunkArena& a, u32 extra, u32 sp) {
    u32 len = a.object_end - a.object_start;
    u32 size = std::max(extra + len + len / 4 + 4104, ARENA_MIN_CHUNK);
    u32 chunk = lo32(call_ind(a.alloc_cb, size, gaddr(&size), a.user, 0, sp));
    if (!chunk) return 0;
    ref<ArenaChunk>(chunk) = {a.current, chunk + size};
    u32 start = usable_start(chunk);
    if (len) std::memmove(ptr<void>(start), ptr<void>(a.object_start), len);
    a.current = chunk;
    a.chunk_end = chunk + size;
    a.object_start = start;
    a.object_end = start + len;
    return 1;
}

u32 aligned_alloc(ChunkArena& a, u32 n, u32 align, u32 offset, bool may_grow, u32 sp) {
    u32 m = (align - 1) | 7;
    n = (n + 7) & ~7u;
    u32 p = ((a.object_start + offset + m) & ~m) - offset;
    if (may_grow && u64(a.chunk_end) < u64(p) + n + ARENA_SLACK) {
        if (!grow(a, offset + n + m + 1, sp)) return 0;
        p = ((a.object_start + offset + m) & ~m) - offset;
    }
    a.object_start = a.object_end = p + n;
    return p;
}

// Gives every chunk back; answers the last callback result.
u32 release_all(ChunkArena& a, u32 sp) {
    u32 result = 0;
    for (u32 chunk = a.current; chunk;) {
        u32 prev = ref<ArenaChunk>(chunk).prev;
        u32 lo = usable_start(chunk), hi = ref<ArenaChunk>(chunk).end;
        while (a.cleanup && ref<u32>(a.cleanup + 4) >= lo && ref<u32>(a.cleanup + 4) < hi)
            a.cleanup = ref<u32>(a.cleanup);
        result = lo32(call_ind(a.free_cb, chunk, a.user, 0, 0, sp));
        chunk = prev;
    }
    a.current = a.chunk_end = a.object_start = a.object_end = 0;
    return result;
}

}  // namespace

// pool set-up (pool, memory area, area size, element size; stack: alignment) -> end address
GUEST_FN(f_00293380) {
    FixedPool& pool = ref<FixedPool>(r0);
    if (!r1) return ret(pool.end);
    u32 align = stack_arg(sp, 0);
    if (align == 0) align = 1;
    u32 esize = r3;
    if (esize <= 3) esize = (align + 3) / align * align;
    u32 start = (r1 + align - 1) / align * align;
    u32 area_end = r1 + r2;
    u32 count = esize && area_end > start ? (area_end - start) / esize : 0;
    pool = {0, start, start + count * esize, esize};
    return ret(pool.end);
}

// arena set-up (arena, first chunk or 0, size or 0xFFFFFFFF, allocate callback or 0; stack: free
// callback or 0, user data)
GUEST_FN(f_0029b168) {
    ChunkArena& a = ref<ChunkArena>(r0);
    a = {ARENA_MIN_CHUNK, 0, 0, 0, 0, r3 ? r3 : g_base + 0x29e930, 0, 0, 0};
    a.free_cb = stack_arg(sp, 0) ? stack_arg(sp, 0) : g_base + 0x29f120;
    if (r2 != 0xFFFFFFFFu) f_0029b0a0(r0, r1, r2, r3, sp);
    return ret(r0);
}

// first chunk (arena, chunk or 0, size, allocate callback or 0; stack: free callback or 0, user)
GUEST_FN(f_0029b0a0) {
    return ret(first_chunk(ref<ChunkArena>(r0), r1, r2, r3, stack_arg(sp, 0), stack_arg(sp, 1), sp));
}

// grow (arena, extra bytes)
GUEST_FN(f_0029b5b0) { return ret(grow(ref<ChunkArena>(r0), r1, sp)); }

// allocate (owner whose second word is the arena, size)
GUEST_FN(f_0029abe4) {
    ChunkArena& a = ref<ChunkArena>(ref<u32>(r0 + 4));
    u32 n = (r1 + 7) & ~7u;
    if (s32(a.chunk_end - a.object_start - n) < s32(ARENA_SLACK) && !grow(a, n, sp)) return ret(0);
    u32 p = a.object_start;
    a.object_start += n;
    a.object_end += n;
    return ret(p);
}

// aligned allocate (owner whose second word is the arena, size; stack: alignment, offset)
GUEST_FN(f_0029abd0) {
    return f_0029b660(ref<u32>(r0 + 4), r1, stack_arg(sp, 0), stack_arg(sp, 1), StackArgs(sp, {1}).sp);
}

// aligned allocate core (arena, size, alignment, offset; stack: may-grow byte)
GUEST_FN(f_0029b660) {
    return ret(aligned_alloc(ref<ChunkArena>(r0), r1, r2, r3, (stack_arg(sp, 0) & 0xFF) != 0, sp));
}

// release all (arena) -> the last callback result; the two entries answer the arena or that result
GUEST_FN(f_0029beac) { return ret(release_all(ref<ChunkArena>(r0), sp)); }
GUEST_FN(f_0029bf5c) {
    f_0029beac(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0029bf70) { return f_0029beac(r0, 0, 0, 0, sp); }
