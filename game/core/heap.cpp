// The game's heap: a boundary-tag allocator with fast lists, an unsorted list, exact and ranged
// bins with a bit map, a top chunk, separately mapped large blocks, high/low placement around a
// boundary, aligned allocation, several core segments and an optional recursive mutex.
#include "game/core/heap.h"

#include <cstring>

#include "host.h"
#include "protos.h"
#include "threads.h"

using namespace heap;

u32 g_heap_init_hooks;

namespace {

constexpr u32 FAILED = 0xFFFFFFFFu;
constexpr u32 PROT_RW = 3;
constexpr u32 MAP_PRIVATE_ANON = 0x22;
constexpr u32 MUTEX_RECURSIVE = 1;
constexpr u32 FAR_BELOW_TOP = 0x1400000;  // aligned search: a low candidate lies this far below top
constexpr u32 TRIM_MIN = 0x10000;

// Two items of the library's data whose addresses the constructor stores (read nowhere).
u32 heap_lib_item1, heap_lib_item2;

// The heap's lock round trip (heap::lock and heap::unlock for the other units), with the mutex
// imports' work in line: every call of the heap takes and drops the lock once.
[[gnu::always_inline]] inline void take_lock(Heap& h) {
    if (u32 m = h.mutex) {
        guest_mutex_lock(m);
        ref<HeapMutexRecord>(m).nesting++;
    }
}
[[gnu::always_inline]] inline void drop_lock(Heap& h) {
    if (u32 m = h.mutex) {
        ref<HeapMutexRecord>(m).nesting--;
        guest_mutex_unlock(m);
    }
}
// The entry points' round trip: the host mutex found when the lock is taken serves its release
// too while no synchronisation object has left the table since (the epoch has not moved on), so
// the release needs no second lookup.
struct Held {
    Heap& h;
    u32 m;
    GuestMutex* g = nullptr;
    u32 epoch = 0;
    [[gnu::always_inline]] explicit Held(Heap& heap) : h(heap), m(heap.mutex) {
        if (m) {
            tr("pthread_mutex_lock");
            epoch = syncmem::sobj_epoch.load(std::memory_order_acquire);
            g = syncmem::mutex_of(m);
            syncmem::mutex_lock(g);
            ref<HeapMutexRecord>(m).nesting++;
        }
    }
    [[gnu::always_inline]] ~Held() {
        if (u32 now = h.mutex) {
            ref<HeapMutexRecord>(now).nesting--;
            tr("pthread_mutex_unlock");
            const bool same = now == m && syncmem::sobj_epoch.load(std::memory_order_acquire) == epoch;
            syncmem::mutex_unlock(same ? g : syncmem::mutex_of(now));
        }
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

[[gnu::always_inline]] inline u32 bin_header(Heap& h, u32 i) { return gaddr(&h.bins[2 * i]) - 8; }
[[gnu::always_inline]] inline u32 unsorted(Heap& h) { return bin_header(h, 1); }
u32 seg_head(Heap& h) { return gaddr(&h.segments); }
SegmentRecord& S(u32 seg) { return ref<SegmentRecord>(seg); }

[[gnu::always_inline]] inline bool qualifies(const Heap& h, u32 c, bool high) {
    if (!h.boundary) return true;
    return high ? c + chunk_size(c) >= h.boundary : c < h.boundary;
}

[[gnu::always_inline]] inline void unlink_chunk(u32 c) {
    u32 fd = C(c).fd, bk = C(c).bk;
    C(fd).bk = bk;
    C(bk).fd = fd;
}

[[gnu::always_inline]] inline void mark_bin(Heap& h, u32 i) { h.binmap[i >> 5] |= 1u << (i & 31); }

// Appends at the last end of bin i (small bins, the unsorted list).
[[gnu::always_inline]] inline void append(Heap& h, u32 i, u32 c) {
    u32 hd = bin_header(h, i);
    u32 last = C(hd).bk;
    C(c).fd = hd;
    C(c).bk = last;
    C(last).fd = c;
    C(hd).bk = c;
    mark_bin(h, i);
}

// Sorted insertion into a large bin (ascending from first to last).
inline void large_insert(Heap& h, u32 c) {
    u32 s = chunk_size(c);
    u32 i = bin_index(s);
    u32 hd = bin_header(h, i);
    u32 first = C(hd).fd;
    u32 after;  // the chunk goes directly behind this one
    if (first == hd || s < C(first).size) {
        after = hd;
    } else {
        after = C(hd).bk;
        while (after != hd && chunk_size(after) > s) after = C(after).bk;
    }
    u32 before = C(after).fd;
    C(c).bk = after;
    C(c).fd = before;
    C(after).fd = c;
    C(before).bk = c;
    mark_bin(h, i);
}

[[gnu::always_inline]] inline void bin_insert(Heap& h, u32 c) {
    u32 s = chunk_size(c);
    if (s < 512)
        append(h, s >> 3, c);
    else
        large_insert(h, c);
}

[[gnu::always_inline]] inline void set_top(Heap& h, u32 c, u32 s) {
    C(c).fd = C(c).bk = c;
    C(c).size = s | CHUNK_PREV_INUSE;
    C(c + s).prev_size = s;
    h.top = c;
    if (!h.several_segments) h.boundary = c + ((C(c).size >> 1) & ~3u);
}

void install_top(Heap& h, u32 c, u32 s, bool keep_old) {
    if (keep_old && h.top != unsorted(h)) append(h, 1, h.top);
    set_top(h, c, s);
}

// Position of the fence chunk that ends a segment.
u32 seg_fence(u32 seg) {
    u32 first = S(seg).first_chunk;
    return first + ((seg + S(seg).size - first - 16) & ~7u);
}

u32 round_up(u32 v, u32 unit) { return unit ? (v + unit - 1) / unit * unit : v; }

u32 sbrk(s32 increment, u32 sp) { return lo32(imp_sbrk(u32(increment), 0, 0, 0, sp)); }

u32 map_anonymous(u32 size, u32 sp) {
    StackArgs out(sp, {0xFFFFFFFFu, 0});
    u32 m = lo32(imp_mmap(0, size, PROT_RW, MAP_PRIVATE_ANON, out.sp));
    return m == FAILED ? 0 : m;  // address 0 is no mapping either
}

// Gives a core segment back: its callback, else the program break when it ends there.
bool give_back_segment(Heap& h, u32 seg, u32 sp) {
    SegmentRecord& s = S(seg);
    if (s.release_cb) {
        call_ind(s.release_cb, gaddr(&h), seg, s.size, s.release_user, sp);
        return true;
    }
    if (sbrk(0, sp) == seg + s.size) {
        sbrk(-s32(s.size), sp);
        return true;
    }
    return false;
}

void insert_segment(Heap& h, u32 seg) {
    u32 hd = seg_head(h);
    S(seg).next = S(hd).next;
    S(seg).prev = hd;
    S(S(hd).next).prev = seg;
    S(hd).next = seg;
}

void unlink_segment(u32 seg) {
    S(S(seg).prev).next = S(seg).next;
    S(S(seg).next).prev = S(seg).prev;
}

// Merges a chunk being freed with its free neighbours; size in s, result the merged chunk.
// `to_top` tells whether top was absorbed (the merged chunk must become top).
[[gnu::always_inline]] inline u32 coalesce(Heap& h, u32 c, u32& s, bool& to_top) {
    to_top = false;
    if (!(C(c).size & CHUNK_PREV_INUSE)) {
        u32 prev = c - C(c).prev_size;
        s += C(c).prev_size;
        if (prev == h.top) to_top = true;
        unlink_chunk(prev);
        c = prev;
    }
    u32 next = c + s;
    u32 ns = chunk_size(next);
    if (!(C(next + ns).size & CHUNK_PREV_INUSE)) {
        if (next == h.top) to_top = true;
        unlink_chunk(next);
        s += ns;
    } else {
        C(next).size &= ~CHUNK_PREV_INUSE;
        C(next).prev_size = s;
    }
    return c;
}

// Places a merged free chunk: top, the unsorted list or its bin.
[[gnu::always_inline]] inline void place_free(Heap& h, u32 c, u32 s, bool to_top, bool sorted) {
    if (to_top) {
        set_top(h, c, s);
        return;
    }
    C(c).size = s | CHUNK_PREV_INUSE;
    C(c + s).prev_size = s;
    if (sorted)
        bin_insert(h, c);
    else
        append(h, 1, c);
}

void init_heap(Heap& h, u32 core, u32 size, u32 releasable, u32 value, u32 cb, u32 user, u32 sp);
u32 release_free_segments(Heap& h, u32 sp);
void consolidate(Heap& h, u32 sp);
u32 add_core(Heap& h, u32 core, u32 size, u32 releasable, u32 value, u32 cb, u32 user, u32 sp);
u32 set_option(Heap& h, u32 option, u32 value, u32 sp);

// Calls fn(heap, a1, a2, a3) with the heap's lock fully released.
u32 call_out(Heap& h, u32 fn, u32 a1, u32 a2, u32 a3, u32 sp) {
    s32 n = h.mutex ? ref<HeapMutexRecord>(h.mutex).nesting : 0;
    u32 m = h.mutex;
    for (s32 i = 0; i < n; i++) {
        ref<HeapMutexRecord>(m).nesting--;
        imp_pthread_mutex_unlock(m, 0, 0, 0, sp);
    }
    u32 r = lo32(call_ind(fn, gaddr(&h), a1, a2, a3, sp));
    for (s32 i = 0; i < n; i++) {
        imp_pthread_mutex_lock(m, 0, 0, 0, sp);
        ref<HeapMutexRecord>(m).nesting++;
    }
    return r;
}

// The first step of an allocation in line: a fast list or the exact small bin; 0 when neither
// serves the request (the full allocation then starts over, with nothing changed).
[[gnu::always_inline]] inline u32 alloc_fast(Heap& h, u32 r, u32 flags) {
    u32 nb;
    if ((flags & (AF_MAP | AF_SKIP_SMALL)) || !request_to_chunk(r, nb)) return 0;
    const bool high = flags & AF_HIGH;
    if (!high && nb <= h.fast_limit) {
        u32& head = h.fast[nb / 8 - 2];
        if (u32 c = head) {
            head = C(c).bk;
            C(c).size &= ~CHUNK_FAST;
            return c + 8;
        }
    }
    if (nb < 512) {
        u32 hd = bin_header(h, nb >> 3);
        u32 c = C(hd).fd;
        if (c != hd && qualifies(h, c, high)) {
            unlink_chunk(c);
            C(c + nb).size |= CHUNK_PREV_INUSE;
            return c + 8;
        }
    }
    return 0;
}

// A free onto a fast list in line; false when the chunk does not go on one.
[[gnu::always_inline]] inline bool free_fast(Heap& h, u32 c) {
    u32 raw = C(c).size;
    if ((raw & CHUNK_SIZE_MASK) > h.fast_limit || (h.boundary && c >= h.boundary)) return false;
    h.fast_limit |= 1;
    C(c).size = raw | CHUNK_FAST;
    u32& head = h.fast[(raw & CHUNK_SIZE_MASK) / 8 - 2];
    C(c).bk = head;
    head = c;
    return true;
}

// ---- mapped blocks ----

u32 mapped_alloc(Heap& h, u32 r, u32 sp) {
    u32 g = h.map_granularity ? h.map_granularity : 4096;
    u32 size = round_up(r + 31, g);
    size = (size + 7) & ~7u;
    if (size < r || size < 32) return 0;
    u32 m = map_anonymous(size, sp);
    if (!m) return 0;
    h.mapped_bytes += size;
    h.mapped_count++;
    C(m).prev_size = 0;
    C(m).size = (size - 16) | CHUNK_MAPPED;
    u32 fence = m + size - 16;
    u32 hd = gaddr(&h.mapped);
    C(fence).prev_size = size - 16;
    C(fence).size = 0x13;
    C(fence).fd = hd;
    C(fence).bk = C(hd).bk;
    C(C(hd).bk).fd = fence;
    C(hd).bk = fence;
    return m + 8;
}

void free_mapped(Heap& h, u32 c, u32 sp) {
    u32 s = chunk_size(c);
    u32 lead = C(c).prev_size;
    unlink_chunk(c + s);
    h.mapped_count--;
    h.mapped_bytes -= s + lead + 16;
    imp_munmap(c - lead, s + lead + 16, 0, 0, sp);
}

// ---- core ----

u32 acquire_core(Heap& h, u32 w, u32 sp) {
    if (w > 0xFFFFFFFFu - 47 - h.page_size) return 0;
    u32 size = round_up(w + 47, h.page_size);
    if (h.core_increment > size) size = round_up(h.core_increment, h.page_size);
    u32 seg = 0;
    u8 mapped = 0;
    if (size <= 0x7FFFFFFFu) {
        u32 brk = sbrk(0, sp);
        u32 old = brk != FAILED ? sbrk(s32(size), sp) : FAILED;
        if (old != FAILED && brk != 0) seg = old;
    }
    if (!seg) {
        seg = map_anonymous(size, sp);
        if (!seg) return 0;
        mapped = 1;
    }
    bool other = S(seg_head(h)).next != seg_head(h);
    SegmentRecord& s = S(seg);
    s.first_chunk = (seg + sizeof(SegmentRecord) + 7) & ~7u;
    s.size = s.size_copy = size;
    s.mapped = mapped;
    s.releasable = other;
    s.release_at_shutdown = 1;
    s.caller_value = other;
    s.release_cb = 0;
    s.release_user = 0;
    insert_segment(h, seg);
    if (!h.several_segments && other) {
        h.boundary = 0;
        h.several_segments = 1;
    }
    u32 fc = s.first_chunk;
    u32 fence = seg_fence(seg);
    u32 cs = fence - fc;
    C(fc).size = cs | CHUNK_PREV_INUSE;
    C(fence).prev_size = cs;
    C(fence).size = 8;
    C(fence + 8).size = 9;
    return fc;
}

// Grows the heap for a chunk of nb bytes; the caller marks the result in use.
u32 grow(Heap& h, u32 nb, u32 sp) {
    u32 fc = acquire_core(h, nb, sp);
    if (!fc) return 0;
    u32 s = chunk_size(fc);
    bool installed = false;
    if (s > nb + 16) {
        install_top(h, fc, s, true);
        installed = true;
    }
    if (s > nb && s - nb >= MIN_CHUNK) {
        u32 rest = s - nb;
        u32 rc = fc + nb;
        C(fc).size = nb | CHUNK_PREV_INUSE;
        if (installed) {
            set_top(h, rc, rest);
        } else {
            C(rc).size = rest | CHUNK_PREV_INUSE;
            C(rc + rest).prev_size = rest;
            append(h, 1, rc);
        }
    }
    return fc;
}

// Splits a found free chunk for nb and answers the block.
[[gnu::always_inline]] inline u32 split_found(Heap& h, u32 c, u32 nb) {
    unlink_chunk(c);
    u32 s = chunk_size(c);
    if (s - nb >= MIN_CHUNK) {
        u32 rest = c + nb;
        C(c).size = nb | CHUNK_PREV_INUSE;
        C(rest).size = (s - nb) | CHUNK_PREV_INUSE;
        C(rest + s - nb).prev_size = s - nb;
        append(h, 1, rest);
        if (nb < 512) h.last_remainder = rest;
    } else {
        C(c + s).size |= CHUNK_PREV_INUSE;
    }
    return c + 8;
}

// Takes nb bytes from top; 0 when top is too small.
[[gnu::always_inline]] inline u32 from_top(Heap& h, u32 nb, bool high) {
    u32 t = h.top;
    u32 ts = chunk_size(t);
    if (ts < nb + 16) return 0;
    if (!high) {
        C(t).size = nb | CHUNK_PREV_INUSE;
        set_top(h, t + nb, ts - nb);
        return t + 8;
    }
    u32 q = t + ts - nb;
    C(q).size = nb;
    C(q + nb).size |= CHUNK_PREV_INUSE;
    set_top(h, t, ts - nb);
    return q + 8;
}

// Steps 5 to 8 of the allocation: the unsorted scan, the bins, top (0 when all fail).
u32 search_free(Heap& h, u32 nb, bool high, u32 sp) {
    for (;;) {
        u32 un = unsorted(h);
        while (C(un).fd != un) {
            u32 c = C(un).fd;
            u32 s = chunk_size(c);
            bool only = C(c).fd == un;
            unlink_chunk(c);
            if (nb < 512 && c == h.last_remainder && only && s > nb + 16 && qualifies(h, c, high)) {
                u32 rest = c + nb;
                C(c).size = nb | CHUNK_PREV_INUSE;
                C(rest).size = (s - nb) | CHUNK_PREV_INUSE;
                C(rest + s - nb).prev_size = s - nb;
                append(h, 1, rest);
                h.last_remainder = rest;
                return c + 8;
            }
            if (s == nb && qualifies(h, c, high)) {
                C(c + s).size |= CHUNK_PREV_INUSE;
                return c + 8;
            }
            bin_insert(h, c);
        }
        u32 idx = bin_index(nb);
        if (nb >= 512) {
            u32 hd = bin_header(h, idx);
            for (u32 c = C(hd).fd; c != hd; c = C(c).fd)
                if (chunk_size(c) >= nb && qualifies(h, c, high)) return split_found(h, c, nb);
        }
        for (u32 i = idx + 1; i < HEAP_BINS;) {
            u32 w = i >> 5;
            u32 bits = h.binmap[w] & (~0u << (i & 31));
            if (!bits) {
                i = (w + 1) << 5;
                continue;
            }
            i = (w << 5) + u32(__builtin_ctz(bits));
            u32 hd = bin_header(h, i);
            if (C(hd).fd == hd) {
                h.binmap[w] &= ~(1u << (i & 31));
            } else {
                for (u32 c = C(hd).fd; c != hd; c = C(c).fd)
                    if (qualifies(h, c, high)) return split_found(h, c, nb);
            }
            i++;
        }
        if (u32 p = from_top(h, nb, high)) return p;
        if (!(h.fast_limit & 1)) return 0;
        consolidate(h, sp);
    }
}

// ---- aligned allocation ----

u32 aligned_position(u32 c, u32 a, u32 o) {
    if (((c + 8 + o) & (a - 1)) == 0) return c;
    u32 p = ((c + 8 + o + a - 1) & ~(a - 1)) - 8 - o;
    if (p - c < MIN_CHUNK) p += a;
    return p;
}

// Serves an aligned request from a free chunk at its aligned position p.
u32 serve_aligned(Heap& h, u32 c, u32 p, u32 nb) {
    unlink_chunk(c);
    u32 s = chunk_size(c);
    u32 lead = p - c;
    u32 tail = s - lead - nb;
    u32 rsize = nb;
    if (tail >= MIN_CHUNK) {
        u32 t = p + nb;
        C(t).size = tail | CHUNK_PREV_INUSE;
        C(t + tail).prev_size = tail;
        append(h, 1, t);
        if (lead + nb < 512) h.last_remainder = t;
    } else {
        rsize += tail;
        C(c + s).size |= CHUNK_PREV_INUSE;
    }
    if (lead) {
        C(c).size = lead | CHUNK_PREV_INUSE;
        C(p).prev_size = lead;
        C(p).size = rsize;
        append(h, 1, c);
        if (lead < 512) h.last_remainder = c;
    } else {
        C(p).size = rsize | CHUNK_PREV_INUSE;
    }
    return p;
}

// The aligned search of the free lists; answers the chunk served (0: over-allocate instead).
// `carved` is set when the chunk was cut from top's end.
u32 aligned_search(Heap& h, u32 nb, u32 a, u32 o, u32& flags, bool& carved) {
    bool high = flags & AF_HIGH;
    u32 top = h.top;
    u32 low_c = 0, low_p = 0, high_c = 0, high_p = 0;
    auto consider = [&](u32 c) {
        u32 s = chunk_size(c);
        if (s < nb) return;
        u32 p = aligned_position(c, a, o);
        if (u64(p) + nb > u64(c) + s) return;
        if (u64(c) + FAR_BELOW_TOP < top && (!low_c || c < low_c)) low_c = c, low_p = p;
        if (c >= top && (!high_c || c > high_c)) high_c = c, high_p = p;
    };
    u32 un = unsorted(h);
    for (u32 c = C(un).fd; c != un; c = C(c).fd) consider(c);
    u32 h_idx = bin_index(nb);
    for (u32 i = h_idx > 2 ? h_idx - 1 : 2; i < HEAP_BINS - 1; i++) {
        u32 hd = bin_header(h, i);
        for (u32 c = C(hd).fd; c != hd; c = C(c).fd) consider(c);
    }
    if (high && high_c) return serve_aligned(h, high_c, high_p, nb);
    if (chunk_size(top) > FAR_BELOW_TOP) flags &= ~AF_LOW_CANDIDATE;
    if (low_c && (!high || (flags & AF_LOW_CANDIDATE))) return serve_aligned(h, low_c, low_p, nb);
    if (!low_c && (flags & AF_LOW_CANDIDATE)) return 0;
    if (high && !high_c && !low_c) {
        u32 ts = chunk_size(top);
        if (u64(ts) >= u64(o) + a + nb + 16) {
            u32 end = top + ts;
            u32 p = ((end - nb + 8 + o) & ~(a - 1)) - 8 - o;
            C(p).size = end - p;
            C(end).size |= CHUNK_PREV_INUSE;
            set_top(h, top, p - top);
            carved = true;
            return p;
        }
    }
    return 0;
}

// Splits the tail beyond nb off an aligned in-use chunk.
void split_aligned_tail(Heap& h, u32 c, u32 nb, u32 sp) {
    u32 s = chunk_size(c);
    u32 t = c + nb, ts = s - nb;
    u32 next = c + s;
    C(c).size = nb | (C(c).size & CHUNK_FLAG_MASK);
    if (in_use(next)) {
        C(t).size = ts | CHUNK_PREV_INUSE;
        inner_free(h, t + 8, sp);
        return;
    }
    bool was_top = next == h.top;
    u32 m = ts + chunk_size(next);
    unlink_chunk(next);
    if (was_top) {
        set_top(h, t, m);
    } else {
        C(t).size = m | CHUNK_PREV_INUSE;
        C(t + m).prev_size = m;
        append(h, 1, t);
    }
}

// ---- realloc ----

u32 realloc_core(Heap& h, u32 p, u32 r, u32 flags, u32 sp) {
    if (!p) return alloc_core(h, r, flags, sp);
    u32 nb;
    if (!request_to_chunk(r, nb)) return 0;
    u32 c = p - 8;
    u32 raw = C(c).size;
    u32 s = raw & CHUNK_SIZE_MASK;
    if (raw & CHUNK_MAPPED) {
        if (nb + 4 < s) return p;
        u32 q = alloc_core(h, nb - 7, flags, sp);
        if (!q) return 0;
        std::memcpy(ptr<void>(q), ptr<void>(p), s - 8);
        inner_free(h, p, sp);
        return q;
    }
    if (nb > s) {
        u32 next = c + s;
        if (next == h.top) {
            u32 ts = chunk_size(next);
            if (s + ts >= nb + 16) {
                C(c).size = nb | (raw & CHUNK_FLAG_MASK);
                set_top(h, c + nb, s + ts - nb);
                return p;
            }
        } else if (!in_use(next) && s + chunk_size(next) >= nb) {
            s += chunk_size(next);
            unlink_chunk(next);
            goto trim;
        }
        u32 q = alloc_core(h, nb - 7, flags, sp);
        if (!q) return 0;
        if (q - 8 == next) {
            s += chunk_size(next);
            goto trim;
        }
        std::memcpy(ptr<void>(q), ptr<void>(p), s - 4);
        inner_free(h, p, sp);
        return q;
    }
trim:
    if (s - nb < MIN_CHUNK) {
        C(c).size = s | (raw & CHUNK_FLAG_MASK);
        C(c + s).size |= CHUNK_PREV_INUSE;
    } else {
        C(c).size = nb | (raw & CHUNK_FLAG_MASK);
        u32 t = c + nb;
        C(t).size = (s - nb) | CHUNK_PREV_INUSE;
        C(c + s).size |= CHUNK_PREV_INUSE;
        inner_free(h, t + 8, sp);
    }
    return p;
}

// ---- consolidation, segments, options, init ----

void consolidate(Heap& h, u32 sp) {
    if (h.fast_limit == 0 && !h.initialised) {
        init_heap(h, 0, 0, 0, 0, 0, 0, sp);
        return;
    }
    for (u32 i = 0; i < HEAP_FAST_LISTS; i++) {
        u32 c = h.fast[i];
        h.fast[i] = 0;
        while (c) {
            u32 next_in_list = C(c).bk;
            C(c).size &= ~CHUNK_FAST;
            u32 s = chunk_size(c);
            bool to_top;
            c = coalesce(h, c, s, to_top);
            place_free(h, c, s, to_top, false);
            c = next_in_list;
        }
    }
    h.fast_limit &= ~1u;
}

void choose_new_top(Heap& h) {
    u32 best = 0, best_size = 0;
    u32 hd = seg_head(h);
    for (u32 seg = S(hd).next; seg != hd; seg = S(seg).next) {
        u32 fence = seg_fence(seg);
        for (u32 c = S(seg).first_chunk; c < fence; c += chunk_size(c)) {
            if (in_use(c)) continue;
            u32 s = chunk_size(c);
            if (s > 8192 || c + s == fence) {
                best = c;
                goto found;
            }
            if (s > best_size) best = c, best_size = s;
        }
    }
    if (!best) return;
found:
    unlink_chunk(best);
    set_top(h, best, chunk_size(best));
}

u32 release_free_segments(Heap& h, u32 sp) {
    u32 total = 0;
    bool top_gone = false;
    u32 hd = seg_head(h);
    for (u32 seg = S(hd).next; seg != hd;) {
        u32 next_seg = S(seg).next;
        u32 fence = seg_fence(seg);
        if (S(seg).releasable && !(C(fence).size & CHUNK_PREV_INUSE) &&
            fence - C(fence).prev_size == S(seg).first_chunk) {
            u32 c = S(seg).first_chunk;
            bool was_top = c == h.top;
            u32 size = S(seg).size;
            unlink_chunk(c);
            unlink_segment(seg);
            if (give_back_segment(h, seg, sp)) {
                total += size;
                top_gone |= was_top;
            } else {
                S(S(seg).prev).next = seg;
                S(S(seg).next).prev = seg;
                if (was_top)
                    C(c).fd = C(c).bk = c;
                else
                    append(h, 1, c);
            }
        }
        seg = next_seg;
    }
    if (top_gone) {
        h.top = unsorted(h);
        choose_new_top(h);
    }
    return total;
}

u32 add_core(Heap& h, u32 core, u32 size, u32 releasable, u32 value, u32 cb, u32 user, u32 sp) {
    Held lk(h);
    if (!core) {
        if (!size) return 0;
        u32 fc = acquire_core(h, size, sp);
        if (!fc) return 0;
        install_top(h, fc, chunk_size(fc), true);
        return 1;
    }
    if (size <= 63) return 0;
    if (h.page_size && size % h.page_size) size -= size % h.page_size;
    size &= ~15u;
    if (size < 64) return 0;  // nothing left to build a segment on
    SegmentRecord& s = S(core);
    s.first_chunk = (core + sizeof(SegmentRecord) + 7) & ~7u;
    s.size = s.size_copy = size;
    s.mapped = 0;
    s.releasable = s.release_at_shutdown = releasable ? 1 : 0;
    s.caller_value = u8(value);
    s.release_cb = cb;
    s.release_user = user;
    insert_segment(h, core);
    u32 fc = s.first_chunk;
    u32 fence = seg_fence(core);
    u32 cs = fence - fc;
    C(fc).size = cs | CHUNK_PREV_INUSE;
    C(fence).prev_size = cs;
    C(fence).size = 8;
    C(fence + 8).size = 9;
    install_top(h, fc, cs, true);
    return 1;
}

void create_mutex(Heap& h, u32 sp) {
    u32 attr = 0;
    u32 m = gaddr(&h.mutex_rec);
    imp_pthread_mutexattr_init(gaddr(&attr), 0, 0, 0, sp);
    imp_pthread_mutexattr_settype(gaddr(&attr), MUTEX_RECURSIVE, 0, 0, sp);
    imp_pthread_mutex_init(m, gaddr(&attr), 0, 0, sp);
    imp_pthread_mutexattr_destroy(gaddr(&attr), 0, 0, 0, sp);
    h.mutex_rec.nesting = 0;
    h.mutex = m;
}

void remove_mutex(Heap& h, u32 sp) {
    u32 m = h.mutex;
    imp_pthread_mutex_lock(m, 0, 0, 0, sp);
    h.mutex = 0;
    imp_pthread_mutex_unlock(m, 0, 0, 0, sp);
    imp_pthread_mutex_destroy(m, 0, 0, 0, sp);
}

u32 pages(Heap& h, u32 v) {
    u32 ps = h.page_size ? h.page_size : 4096;
    v = round_up(v, ps);
    return v < ps ? ps : v;
}

u32 set_option(Heap& h, u32 option, u32 value, u32 sp) {
    switch (option) {
        case 1:
            if (value && !h.mutex)
                create_mutex(h, sp);
            else if (!value && h.mutex)
                remove_mutex(h, sp);
            break;
        case 3:
            h.grow_auto = value != 0;
            break;
        case 4:
            h.core_increment = value ? pages(h, value) : 0x1000000;
            break;
        case 5: {
            u32 v = value ? pages(h, value) : 0x400000;
            h.option5 = value && v > h.core_increment ? h.core_increment : v;
            break;
        }
        case 6: {
            Held lk(h);
            consolidate(h, sp);
            u32 lim = value == 0 ? 0 : value <= 5 ? 16 : value <= 80 ? ((value + 11) & ~7u) : 0x58;
            h.fast_limit = lim | (h.fast_limit & 1);
            break;
        }
        case 7:
            h.trim_threshold = value;
            break;
        case 8:
            h.top_pad = value;
            break;
        case 9:
            h.map_threshold = value;
            break;
        case 10:
            h.max_mapped = value;
            break;
        case 11:
            h.option11 = u8(value);
            break;
        case 12:
            h.map_granularity = value;
            break;
        case 13:
            h.option13 = u8(value);
            break;
        case 14:
            h.oom_retry_limit = value;
            break;
        case 15:
            h.free_to_unsorted = value != 0;
            break;
        case 16:
            h.option16 = u8(value);
            break;
        default:
            break;
    }
    return 0;
}

void notify_hooks(Heap& h, u32 what, u32 sp) {
    for (u32 rec = g_heap_init_hooks; rec; rec = ref<HeapHook>(rec).next)
        call_ind(ref<HeapHook>(rec).fn, gaddr(&h), what, ref<HeapHook>(rec).user, 0, sp);
}

void init_heap(Heap& h, u32 core, u32 size, u32 releasable, u32 value, u32 cb, u32 user, u32 sp) {
    h.initialised = 1;
    set_option(h, 1, 1, sp);
    {
        Held lk(h);
        std::memset(h.fast, 0, sizeof h.fast);
        std::memset(h.bins, 0, sizeof h.bins);
        for (u32 i = 1; i < HEAP_BINS; i++) h.bins[2 * i] = h.bins[2 * i + 1] = bin_header(h, i);
        std::memset(h.binmap, 0, sizeof h.binmap);
        h.last_remainder = 0;
        h.segments.next = h.segments.prev = seg_head(h);
        h.top = unsorted(h);
        h.fast_limit = 0x48;
        h.mapped.next = h.mapped.prev = gaddr(&h.mapped);
        h.mapped_count = 0;
        h.mapped_bytes = 0;
        h.map_threshold = 0x20000;
        h.max_mapped = 0x10000;
        h.boundary = 0;
        h.several_segments = 0;
        h.trim_threshold = 0x40000;
        h.top_pad = 0x10000;
        h.bin_area = gaddr(h.bins);
        h.page_size = load32(data_object("__page_size"));
        if (core || size) add_core(h, core, size, releasable, value, cb, user, sp);
    }
    if (!h.hooks_notified) {
        h.hooks_notified = 1;
        notify_hooks(h, 1, sp);
    }
}

void construct(Heap& h, u32 core, u32 size, u32 releasable, u32 value, u32 cb, u32 user, u32 sp) {
    std::memset(&h, 0, sizeof h);
    h.report_sep = 9;
    h.report_eol = 10;
    h.grow_auto = 1;
    h.free_to_unsorted = 1;
    h.oom_retry_limit = 256;
    const u8 fills[5] = {0xDD, 0xDE, 0xCD, 0xAB, 0xFE};
    std::memcpy(h.fill, fills, 5);
    h.core_increment = 0x1000000;
    h.option5 = 0x400000;
    h.map_granularity = 4096;
    h.page_size = 4096;
    h.lib_item1 = gaddr(&heap_lib_item1);
    h.self1 = gaddr(&h);
    h.lib_item2 = gaddr(&heap_lib_item2);
    h.self2 = gaddr(&h);
    h.delayed.fd = h.delayed.bk = gaddr(&h.delayed);
    init_heap(h, core, size, releasable, value, cb, user, sp);
}

void shutdown(Heap& h, u32 sp) {
    if (h.hooks_notified) {
        h.hooks_notified = 0;
        notify_hooks(h, 0, sp);
    }
    lock(h, sp);
    if (h.initialised) {
        h.initialised = 0;
        if (h.fast_limit & 1) consolidate(h, sp);
        u32 mh = gaddr(&h.mapped);
        while (C(mh).bk != mh) {
            u32 fence = C(mh).bk;
            free_mapped(h, fence - C(fence).prev_size, sp);
        }
        u32 hd = seg_head(h);
        while (S(hd).prev != hd) {
            u32 seg = S(hd).prev;
            unlink_segment(seg);
            if (S(seg).releasable || S(seg).release_at_shutdown) give_back_segment(h, seg, sp);
        }
        h.top = unsorted(h);
        h.several_segments = 0;
        h.boundary = 0;
    }
    if (u32 m = h.mutex) {
        h.mutex = 0;
        ref<HeapMutexRecord>(m).nesting--;
        imp_pthread_mutex_unlock(m, 0, 0, 0, sp);
        imp_pthread_mutex_destroy(m, 0, 0, 0, sp);
    }
}

}  // namespace

// ---- shared helpers ----

namespace heap {

void lock(Heap& h, u32) { take_lock(h); }
void unlock(Heap& h, u32) { drop_lock(h); }

Usage usage(Heap& h, u32 sp) {
    Locked held(h, sp);
    Usage u{u32(h.mapped_count), h.mapped_bytes};
    const u32 head = seg_head(h);
    for (u32 seg = h.segments.next; seg && seg != head; seg = S(seg).next) {
        // The chunks run from the segment's first up to its two fence posts.
        const u32 first = S(seg).first_chunk, fence = first + ((seg + S(seg).size - first - 16) & ~7u);
        for (u32 c = first; c < fence && chunk_size(c); c += chunk_size(c)) {
            if (c == h.top || (C(c).size & CHUNK_FAST) == CHUNK_FAST || !in_use(c)) continue;
            u.blocks++;
            u.bytes += chunk_size(c);
        }
    }
    return u;
}

}  // namespace heap

namespace {

// The allocation; `fast_tried` tells that the caller's in-line first step has just failed with
// these flags, so the first pass need not repeat it.
u32 alloc_steps(Heap& h, u32 r, u32 flags, bool fast_tried, u32 sp) {
    if (flags & AF_MAP) return mapped_alloc(h, r, sp);
    u32 nb;
    if (!request_to_chunk(r, nb)) return 0;
    u32 oom_calls = 0;
    for (;; fast_tried = false) {
        bool high = flags & AF_HIGH;
        if (!(flags & AF_SKIP_SMALL)) {
            if (!fast_tried)
                if (u32 p = alloc_fast(h, r, flags)) return p;
            if (nb >= 512 && (h.fast_limit & 1)) consolidate(h, sp);
        }
        if (u32 p = search_free(h, nb, high, sp)) return p;
        if (flags & AF_SKIP_SMALL) {
            flags &= ~AF_SKIP_SMALL;
            continue;
        }
        bool first = !(flags & AF_SECOND_ATTEMPT);
        bool switch_direction = first && !h.several_segments;
        if (h.grow_auto) {
            if (nb >= h.map_threshold && s64(h.mapped_count) < s64(h.max_mapped)) {
                if (u32 p = mapped_alloc(h, r, sp)) return p;
            }
            if (!switch_direction) {
                if (u32 c = grow(h, nb, sp)) {
                    C(c + chunk_size(c)).size |= CHUNK_PREV_INUSE;
                    return c + 8;
                }
            }
        }
        if (!switch_direction) {
            if (h.oom_cb && ++oom_calls < h.oom_retry_limit &&
                call_out(h, h.oom_cb, r, r + 64, h.oom_user, sp))
                continue;
            return 0;
        }
        if (high)
            flags &= ~(AF_HIGH | 0x2u);
        else
            flags |= AF_HIGH;
        flags |= AF_SECOND_ATTEMPT;
    }
}

// The free of a block that does not go on a fast list. `lock_to_release` (the caller holds no
// round trip of its own) takes the lock round the release of free segments, whose callbacks run
// under it.
void free_slow(Heap& h, u32 p, u32 sp, bool lock_to_release = false) {
    u32 c = p - 8;
    u32 raw = C(c).size;
    if (raw & CHUNK_MAPPED) {
        free_mapped(h, c, sp);
        return;
    }
    u32 s = raw & CHUNK_SIZE_MASK;
    bool to_top;
    c = coalesce(h, c, s, to_top);
    place_free(h, c, s, to_top, !h.free_to_unsorted);
    if (s >= TRIM_MIN && chunk_size(c + s) == 8 && s >= h.trim_threshold) {
        if (lock_to_release) {
            Held lk(h);
            release_free_segments(h, sp);
        } else {
            release_free_segments(h, sp);
        }
    }
}

}  // namespace

namespace heap {

u32 alloc_core(Heap& h, u32 r, u32 flags, u32 sp) { return alloc_steps(h, r, flags, false, sp); }

void free_core(Heap& h, u32 p, u32 sp) {
    if (p && !free_fast(h, p - 8)) free_slow(h, p, sp);
}

void inner_free(Heap& h, u32 p, u32 sp) {
    u32 saved = h.free_hook;
    h.free_hook = 0;
    free_core(h, p, sp);
    h.free_hook = saved;
}

u32 aligned_core(Heap& h, u32 r, u32 a, u32 o, u32 flags, u32 sp) {
    if (a <= 8 && o == 0) {
        if (!(flags & AF_FORCE_ALIGNED)) return alloc_core(h, r, flags, sp);
        a = 16;
    } else {
        if (a > 0x80000000u || o > 0xFFFFFFF0u) return 0;
        if (a < 16) a = 16;
        if (a & (a - 1)) a = 1u << (32 - __builtin_clz(a));
        o = (o + 7) & ~7u;
    }
    u32 nb;
    if (!request_to_chunk(r, nb)) return 0;
    u32 c = 0;
    bool carved = false;
    if ((flags & AF_ALIGNED_SEARCH) == AF_ALIGNED_SEARCH) {
        c = aligned_search(h, nb, a, o, flags, carved);
        if (c && !carved) return c + 8;
    }
    if (!c) {
        u64 want = u64(o) + a + nb + 16;
        if (want > 0xFFFFFFFFu) return 0;
        u32 q = alloc_core(h, u32(want), flags, sp);
        if (!q) return 0;
        c = q - 8;
        if ((q + o) & (a - 1)) {
            u32 p = ((c + 8 + o + a - 1) & ~(a - 1)) - 8 - o;
            if (p - c < MIN_CHUNK) p += a;
            u32 lead = p - c;
            if (C(c).size & CHUNK_MAPPED) {
                C(p).prev_size = C(c).prev_size + lead;
                C(p).size = (chunk_size(c) - lead) | CHUNK_MAPPED;
            } else {
                u32 s = chunk_size(c);
                C(c).size = lead | (C(c).size & CHUNK_PREV_INUSE);
                C(p).size = (s - lead) | CHUNK_PREV_INUSE;
                inner_free(h, c + 8, sp);
            }
            c = p;
        }
    }
    if (!(C(c).size & CHUNK_MAPPED) && chunk_size(c) >= nb + 16) split_aligned_tail(h, c, nb, sp);
    return c + 8;
}

}  // namespace heap

// ---- entry points ----

// construct (heap, core, size, releasable; stack: 8-bit value, release callback, user data)
GUEST_FN(f_0029dd10) {
    construct(ref<Heap>(r0), r1, r2, r3, stack_arg(sp, 0) & 0xFF, stack_arg(sp, 1), stack_arg(sp, 2), sp);
    return ret(r0);
}

// add core (heap, core or 0, size, releasable; stack: 8-bit value, release callback, user data)
GUEST_FN(f_0029d4e8) {
    return ret(
        add_core(ref<Heap>(r0), r1, r2, r3, stack_arg(sp, 0) & 0xFF, stack_arg(sp, 1), stack_arg(sp, 2), sp));
}

// Whether an entry's lock round trip can be left out where nothing sees it: while no other thread
// has ever run, the heap's mutex is free or held by this thread, and taking and dropping it
// leaves it (and the nesting count) as it was. Only code called out under the lock could tell:
// such steps keep their round trip. (The out-of-memory callback runs with every level of the
// lock dropped and taken again, so it sees the same either way.) With the trace on, every round
// trip is shown.
[[gnu::always_inline]] inline bool round_trip_unseen() { return process_single_threaded() && !trace_f; }

// allocate (heap, request, flags)
GUEST_FN(f_0029e8c0) {
    Heap& h = ref<Heap>(r0);
    if (round_trip_unseen()) {
        if (u32 p = alloc_fast(h, r1, r2)) return ret(p);
        // A heap made ready calls no hook on the way.
        if (h.initialised) return ret(alloc_steps(h, r1, r2, true, sp));
        Held lk(h);
        return ret(alloc_steps(h, r1, r2, true, sp));
    }
    Held lk(h);
    if (u32 p = alloc_fast(h, r1, r2)) return ret(p);
    return ret(alloc_steps(h, r1, r2, true, sp));
}

// free (heap, block)
GUEST_FN(f_0029ebb0) {
    Heap& h = ref<Heap>(r0);
    if (round_trip_unseen() && r1) {
        if (!free_fast(h, r1 - 8)) free_slow(h, r1, sp, true);
        return ret(r0);
    }
    Held lk(h);
    if (r1 && !free_fast(h, r1 - 8)) free_slow(h, r1, sp);
    return ret(r0);
}

// reallocate (heap, block, request, flags)
GUEST_FN(f_0029eec4) {
    Heap& h = ref<Heap>(r0);
    Held lk(h);
    return ret(realloc_core(h, r1, r2, r3, sp));
}

// aligned allocate (heap, request, alignment, offset; stack: flags)
GUEST_FN(f_0029f860) {
    Heap& h = ref<Heap>(r0);
    Held lk(h);
    return ret(aligned_core(h, r1, r2, r3, stack_arg(sp, 0), sp));
}

// set option (heap, option, value)
GUEST_FN(f_0029daa0) { return ret(set_option(ref<Heap>(r0), r1, r2, sp)); }

// shutdown (heap)
GUEST_FN(f_0029ef3c) {
    shutdown(ref<Heap>(r0), sp);
    return ret(r0);
}
GUEST_FN(f_0029f10c) {
    f_0029ef3c(r0, 0, 0, 0, sp);
    return ret(r0);
}

// usable size (heap, block)
GUEST_FN(f_0029c524) {
    Heap& h = ref<Heap>(r0);
    Held lk(h);
    if (!r1) return ret(0xFFFFFFFFu);
    u32 c = r1 - 8;
    if (C(c).size & CHUNK_MAPPED) return ret(chunk_size(c) - 8);
    return ret(in_use(c) ? chunk_size(c) - 4 : 0xFFFFFFFFu);
}

// release free segments (heap)
GUEST_FN(f_0029d320) {
    Heap& h = ref<Heap>(r0);
    Held lk(h);
    return ret(release_free_segments(h, sp));
}

// The unlocked cores and steps, as the library has them.
GUEST_FN(f_0029e074) { return ret(alloc_core(ref<Heap>(r0), r1, r2, sp)); }
GUEST_FN(f_0029e9d0) {
    free_core(ref<Heap>(r0), r1, sp);
    return ret(r0);
}
GUEST_FN(f_0029ec10) { return ret(realloc_core(ref<Heap>(r0), r1, r2, r3, sp)); }
GUEST_FN(f_0029f350) { return ret(aligned_core(ref<Heap>(r0), r1, r2, r3, stack_arg(sp, 0), sp)); }
GUEST_FN(f_0029d914) {
    consolidate(ref<Heap>(r0), sp);
    return ret(r0);
}
// split a found chunk (heap, chunk, nb) -> block
GUEST_FN(f_0029bf74) { return ret(split_found(ref<Heap>(r0), r1, r2)); }
// large-bin insertion (heap, chunk)
GUEST_FN(f_0029df1c) {
    large_insert(ref<Heap>(r0), r1);
    return ret(r0);
}
// serve an aligned request from a free chunk (heap, chunk, aligned position, nb) -> chunk
GUEST_FN(f_0029cf60) { return ret(serve_aligned(ref<Heap>(r0), r1, r2, r3)); }
// core acquisition (heap, wanted size) -> first chunk or 0
GUEST_FN(f_0029d06c) { return ret(acquire_core(ref<Heap>(r0), r1, sp)); }
// set-top (heap, chunk, size)
GUEST_FN(f_0029d1ec) {
    set_top(ref<Heap>(r0), r1, r2);
    return ret(r0);
}
// install-top (heap, chunk, size, keep old top)
GUEST_FN(f_0029d220) {
    install_top(ref<Heap>(r0), r1, r2, r3 != 0);
    return ret(r0);
}
// growth (heap, nb) -> chunk or 0
GUEST_FN(f_0029d274) { return ret(grow(ref<Heap>(r0), r1, sp)); }
// mapped allocation (heap, request) -> block or 0
GUEST_FN(f_0029bdd0) { return ret(mapped_alloc(ref<Heap>(r0), r1, sp)); }
// call with the lock released (heap, function, a1, a2; stack: a3) -> function(heap, a1, a2, a3)
GUEST_FN(f_0029bc44) { return ret(call_out(ref<Heap>(r0), r1, r2, r3, stack_arg(sp, 0), sp)); }

namespace {
const char kLogTag[] = "heap";
const char kFailureLine[] = "heap: fatal failure";
}  // namespace

// Default failure handler (failure record): logs the record's message, then a fixed line, and
// stops at a breakpoint.
GUEST_FN(f_0029c188) {
    const HeapFailure& f = ref<HeapFailure>(r0);
    if (f.message) imp___android_log_write(6, gaddr(kLogTag), f.message, 0, sp);
    imp___android_log_write(6, gaddr(kLogTag), gaddr(kFailureLine), 0, sp);
    trap_unsupported(0x29c188, "bkpt");
}

// Default trace handler (text): writes it to the platform log.
GUEST_FN(f_0029b9ac) {
    if (r0) imp___android_log_write(3, gaddr(kLogTag), r0, 0, sp);
    return ret(r0);
}
