// The heap's debug layer: typed debug records stored inside each block it allocates (or in
// separate buffers), the new-block fill, usage statistics, the one-line block report, the guard
// check and the delayed-free list.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/core/heap.h"
#include "game_clock.h"
#include "guest_data.h"
#include "protos.h"

using namespace heap;

namespace {

// ---- record areas ----

// Finds record `id` in the area [start, start + len) whose last two bytes hold the total.
// Copies up to `max` bytes into dest (when given), stores the record length (0 when absent).
u32 area_find(u32 start, u32 len, u32 id, u32 dest, u32 max, u32 len_out) {
    u32 found = 0, flen = 0;
    if (len >= 2) {
        u32 pos = start + len - 2;
        u32 total = load16(pos);
        u32 stop = total <= len - 2 ? pos - total : pos;
        for (u32 p = pos; p >= stop + 4 && p - 4 >= start;) {
            u32 rlen = load16(p - 2), rid = load16(p - 4);
            if (rlen > p - 4 - start) break;
            u32 data = p - 4 - rlen;
            if (rid == id) {
                found = data;
                flen = rlen;
                break;
            }
            p = data;
        }
    }
    if (found && dest) std::memcpy(ptr<void>(dest), ptr<void>(found), std::min(flen, max));
    if (len_out) ref<u32>(len_out) = flen;
    return found;
}

// Sets record `id` in an area, or adds it below the existing ones; answers its data address.
u32 area_set(u32 start, u32 len, u32 id, u32 src, u32 dlen) {
    if (len < 2) return 0;
    u32 pos = start + len - 2;
    u32 total = load16(pos);
    if (total > len - 2) return 0;
    u32 stop = pos - total;
    for (u32 p = pos; p >= stop + 4;) {
        u32 rlen = load16(p - 2), rid = load16(p - 4);
        if (rlen > p - 4 - start) return 0;
        u32 data = p - 4 - rlen;
        if (rid == id) {
            if (dlen > rlen) {
                std::memset(ptr<void>(data), 0, rlen);
                return 0;
            }
            if (src) std::memcpy(ptr<void>(data), ptr<void>(src), dlen);
            std::memset(ptr<void>(data + dlen), 0, rlen - dlen);
            return data;
        }
        p = data;
    }
    if (u64(dlen) + 4 > stop - start) return 0;
    u32 data = stop - 4 - dlen;
    if (src) std::memcpy(ptr<void>(data), ptr<void>(src), dlen);
    store16(stop - 2, dlen);
    store16(stop - 4, id);
    store16(pos, total + dlen + 4);
    return data;
}

// ---- separate storage ----

u32 tab_alloc(DebugTable& t, u32 size, u32 sp) {
    return t.alloc_cb ? lo32(call_ind(t.alloc_cb, size, t.user, 0, 0, sp)) : 0;
}
void tab_free(DebugTable& t, u32 block, u32 sp) {
    if (t.free_cb && block) call_ind(t.free_cb, block, t.user, 0, 0, sp);
}

u32 tab_bucket(DebugTable& t, u32 block) { return t.buckets + 4 * ((block / 8) % t.bucket_count); }

void tab_resize(DebugTable& t, u32 sp) {
    if (t.busy) return;
    t.busy = 1;
    u32 n = std::max(2 * t.bucket_count + 1, t.min_buckets);
    u32 nb = tab_alloc(t, 4 * n, sp);
    if (nb) {
        std::memset(ptr<void>(nb), 0, 4 * n);
        for (u32 i = 0; i < t.bucket_count; i++) {
            for (u32 e = ref<u32>(t.buckets + 4 * i); e;) {
                DebugTableEntry& en = ref<DebugTableEntry>(e);
                u32 next = en.next;
                u32 b = nb + 4 * ((en.block / 8) % n);
                en.next = ref<u32>(b);
                ref<u32>(b) = e;
                e = next;
            }
        }
        tab_free(t, t.buckets, sp);
        t.buckets = nb;
        t.bucket_count = n;
    }
    t.busy = 0;
}

u32 tab_find(DebugTable& t, u32 block) {
    if (!t.buckets || !t.bucket_count) return 0;
    for (u32 e = ref<u32>(tab_bucket(t, block)); e; e = ref<DebugTableEntry>(e).next)
        if (ref<DebugTableEntry>(e).block == block) return e;
    return 0;
}

u32 tab_insert(DebugTable& t, u32 block, u32 buffer, u32 sp) {
    if (4 * (t.entries + 1) >= 2 * t.bucket_count) tab_resize(t, sp);
    if (!t.buckets || !t.bucket_count) return 0;
    u32 e = tab_alloc(t, sizeof(DebugTableEntry), sp);
    if (!e) return 0;
    u32 b = tab_bucket(t, block);
    ref<DebugTableEntry>(e) = {block, buffer, ref<u32>(b)};
    ref<u32>(b) = e;
    t.entries++;
    return e;
}

Heap& debug_data_heap(Heap& h) { return h.debug_heap ? ref<Heap>(h.debug_heap) : h; }

u32 alloc_debug_buffer(Heap& h, u32 size, u32 sp) {
    Heap& dh = debug_data_heap(h);
    u32 b = alloc_core(dh, size, AF_DEBUG_DATA, sp);
    if (b) C(b - 8).size |= CHUNK_DEBUG;
    return b;
}

void free_debug_buffer(Heap& h, u32 buffer, u32 sp) {
    Heap& dh = debug_data_heap(h);
    if (&dh == &h && !h.free_debug_data) return;
    inner_free(dh, buffer, sp);
}

// A separate buffer: 16-bit own length, records, 16-bit total at its end.
u32 buffer_len(u32 buf) { return load16(buf); }

u32 write_separate(Heap& h, u32 block, u32 id, u32 src, u32 dlen, u32 sp) {
    u32 e = tab_find(h.table, block);
    if (!e) return 0;
    DebugTableEntry& en = ref<DebugTableEntry>(e);
    if (!en.buffer) {
        u32 n = dlen + 8;
        u32 b = alloc_debug_buffer(h, n, sp);
        if (!b) return 0;
        store16(b, n);
        store16(b + n - 2, 0);
        en.buffer = b;
    } else if (!area_find(en.buffer + 2, buffer_len(en.buffer) - 2, id, 0, 0, 0)) {
        u32 old = en.buffer, olen = buffer_len(old);
        u32 n = olen + dlen + 4;
        u32 b = alloc_debug_buffer(h, n, sp);
        if (!b) return 0;
        std::memset(ptr<void>(b), 0, n);
        std::memcpy(ptr<void>(b + n - (olen - 2)), ptr<void>(old + 2), olen - 2);
        store16(b, n);
        free_debug_buffer(h, old, sp);
        en.buffer = b;
    }
    return area_set(en.buffer + 2, buffer_len(en.buffer) - 2, id, src, dlen);
}

u32 location_of(Heap& h, u32 id, u32 location) {
    if (location != 2) return location;
    return id == DR_GUARD ? 0 : h.debug_location;
}

u32 write_record(Heap& h, u32 block, u32 id, u32 src, u32 dlen, u32 location, u32 sp) {
    Locked lk(h, sp);
    if (location_of(h, id, location) == 0) return area_set(block, usable_of(block - 8), id, src, dlen);
    if (!h.separate) return 0;
    return write_separate(h, block, id, src, dlen, sp);
}

u32 read_record(Heap& h, u32 block, u32 id, u32 dest, u32 max, u32 len_out, u32 location, u32 sp) {
    Locked lk(h, sp);
    if (location_of(h, id, location) == 0)
        return area_find(block, usable_of(block - 8), id, dest, max, len_out);
    u32 e = tab_find(h.table, block);
    u32 buf = e ? ref<DebugTableEntry>(e).buffer : 0;
    if (!buf) {
        if (len_out) ref<u32>(len_out) = 0;
        return 0;
    }
    return area_find(buf + 2, buffer_len(buf) - 2, id, dest, max, len_out);
}

// ---- layout, records of a new block, statistics ----

u32 guard_size(const Heap& h, u32 n) {
    float x = float(n) * h.guard_ratio;
    u32 raw;
    if (!(x > 0.0f))
        raw = 0;
    else if (x >= 4294967296.0f)
        return h.guard_max;
    else
        raw = u32(x);
    raw = std::max(raw, h.guard_min);
    return std::min(raw, h.guard_max);
}

void compute_layout(Heap& h, DebugLayout& L, u32 n, u32 flags, u32 a, u32 o) {
    std::memset(&L, 0, sizeof L);
    L.trailer = 2;
    L.size = n;
    L.flags = flags;
    L.alignment = a;
    L.offset = o;
    L.file = h.cur_file;
    L.line = h.cur_line;
    u32 f = h.debug_flags | h.call_debug_flags;
    // The totals are summed as the records are enabled (the others stay 0).
    L.inline_total = L.separate_total = 2;
    auto enable = [&](u32 id, bool on, u32 data) {
        if (!on) return;
        const u32 location = id == DR_GUARD ? 0 : h.debug_location;
        L.entries[id] = {data + 4, data, location};
        (location ? L.separate_total : L.inline_total) += data + 4;
    };
    enable(DR_HEAP, f & 0x2, 4);
    enable(DR_SIZE, f & 0x4, 4);
    enable(DR_FLAGS, (f & 0x8) && flags, 4);
    enable(DR_ALIGN, (f & 0x10) && a, o ? 8 : 4);
    enable(DR_NAME, h.cur_name != 0, h.cur_name ? u32(std::strlen(ptr<char>(h.cur_name))) + 1 : 1);
    enable(DR_PLACE, h.cur_file != 0, 8);
    enable(DR_ZERO, f & 0x100, 4);
    enable(DR_NUMBER, f & 0x200, 8);
    enable(DR_TIME, f & 0x400, 4);
    if (f & 0x800) {
        u32 g = guard_size(h, n);
        enable(DR_GUARD, g != 0, g);
    }
    enable(DR_SLACK, f & 0x1000, 4);
    enable(DR_VALUE13, f & 0x2000, 4);
}

// The processor time in whole seconds. Reading it is a system call, so the reading is kept and
// taken again only once the coarse monotonic clock has moved on (a few milliseconds): a stamp is
// never later than the processor time, and at most that much earlier. The game's clock that stands
// still within a frame is read at once (no system call): its stamps, and the delayed frees they
// time, are then the same in every run of one input.
u32 time_stamp(u32 sp) {
    if (game_clock::fixed()) return lo32(imp_clock(0, 0, 0, 0, sp)) / 1000000;
    static std::atomic<s64> read_at{-1};
    static std::atomic<u32> stamp{0};
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    const s64 tick = s64(now.tv_sec) * 1000000000 + now.tv_nsec;
    if (read_at.load(std::memory_order_acquire) != tick) {
        stamp.store(lo32(imp_clock(0, 0, 0, 0, sp)) / 1000000, std::memory_order_relaxed);
        read_at.store(tick, std::memory_order_release);
    }
    return stamp.load(std::memory_order_relaxed);
}

// Copies a record's data: the 4- and 8-byte records (every record but the name and the guard) as
// plain word moves.
[[gnu::always_inline]] inline void copy_data(u32 dst, u32 src, u32 n) {
    if (n == 4) {
        u32 v;
        std::memcpy(&v, ptr<void>(src), 4);
        std::memcpy(ptr<void>(dst), &v, 4);
    } else if (n == 8) {
        u64 v;
        std::memcpy(&v, ptr<void>(src), 8);
        std::memcpy(ptr<void>(dst), &v, 8);
    } else {
        std::memcpy(ptr<void>(dst), ptr<void>(src), n);
    }
}

// The records of a fresh area of a block (its total 0) written one below the other, as the record
// area's set adds a record it does not find: each id comes once, so none needs looking for first.
// The total is stored once at the end (or where a record does not fit); 0 on failure.
// The total is the area's 16-bit word, so the next record goes below pos - (total mod 2^16).
struct FreshArea {
    u32 start, pos, total = 0;
    FreshArea(u32 block, u32 usable) : start(block), pos(block + usable - 2) {}
    [[gnu::always_inline]] u32 append(u32 id, u32 src, u32 dlen) {
        const u32 stop = pos - total;
        if (u64(dlen) + 4 > stop - start) {
            store16(pos, u16(total));
            return 0;
        }
        const u32 data = stop - 4 - dlen;
        if (src) copy_data(data, src, dlen);
        store16(stop - 2, u16(dlen));
        store16(stop - 4, u16(id));
        total = u16(total + dlen + 4);
        return data;
    }
    void finish() const { store16(pos, u16(total)); }
};

// The guard record's data and the gap between the requested bytes and it take the guard fill; the
// gap joins the guard record.
void fill_guard(Heap& h, u32 block, u32 usable, const DebugLayout& L, u32 guard) {
    const DebugEntry& g = L.entries[DR_GUARD];
    std::memset(ptr<void>(guard), h.fill[3], g.data);
    u32 end = block + L.size;
    if (guard > end) {
        u32 gap = guard - end;
        std::memset(ptr<void>(end), h.fill[3], gap);
        u32 pos = block + usable - 2;
        store16(guard + g.data + 2, g.data + gap);  // the guard record's length word
        store16(pos, load16(pos) + gap);
    }
}

// The records of a block allocated for a layout compute_layout made, with every record inside the
// block and room for all of them (the allocation's request included them): written below one
// another from the end of the usable area in the order and with the contents the general path
// gives them, the guard record last and the total once. Answers the guard record's data (0 when
// the layout has none).
u32 write_fresh_records(Heap& h, u32 block, u32 usable, const DebugLayout& L, u32 sp) {
    const u32 pos = block + usable - 2;
    u32 top = pos;
    const auto on = [&](u32 id) { return L.entries[id].total != 0; };
    const auto head = [&](u32 id, u32 dlen) {
        store16(top - 2, u16(dlen));
        store16(top - 4, u16(id));
        top -= 4 + dlen;
        return top;
    };
    const auto word = [&](u32 id, u32 value) {
        if (on(id)) store32(head(id, 4), value);
    };
    word(DR_HEAP, gaddr(&h));
    word(DR_SIZE, L.size);
    word(DR_FLAGS, L.flags);
    if (on(DR_ALIGN)) {
        const u32 n = L.entries[DR_ALIGN].data, d = head(DR_ALIGN, n);
        store32(d, L.alignment);
        if (n == 8) store32(d + 4, L.offset);
    }
    if (on(DR_NAME)) {
        const u32 n = L.entries[DR_NAME].data;
        std::memcpy(ptr<void>(head(DR_NAME, n)), ptr<void>(h.cur_name), n);
    }
    if (on(DR_PLACE)) {
        const u32 d = head(DR_PLACE, 8);
        store32(d, h.cur_file);
        store32(d + 4, h.cur_line);
    }
    word(DR_ZERO, 0);
    if (on(DR_NUMBER)) {
        const u64 number = h.alloc_number;
        std::memcpy(ptr<void>(head(DR_NUMBER, 8)), &number, 8);
    }
    if (on(DR_TIME)) store32(head(DR_TIME, 4), time_stamp(sp));
    word(DR_SLACK, usable - L.size);
    word(DR_VALUE13, h.record13);
    const u32 guard = on(DR_GUARD) ? head(DR_GUARD, L.entries[DR_GUARD].data) : 0;
    store16(pos, u16(pos - top));
    return guard;
}

// Writes the records of a freshly allocated block; 0 on failure. The caller holds the lock.
// `own_layout`: the layout is the one compute_layout made for this block's allocation.
u32 write_new_records_held(Heap& h, u32 block, const DebugLayout& L, bool fill, u32 sp, bool own_layout) {
    u32 usable = usable_of(block - 8);
    if (fill && h.fill[2] != 1) std::memset(ptr<void>(block), h.fill[2], usable);
    store16(block + usable - 2, 0);
    if (h.separate && !tab_insert(h.table, block, 0, sp)) return 0;
    if (L.inline_total <= 2 && L.separate_total <= 2) return 1;
    const DebugEntry& g = L.entries[DR_GUARD];
    u32 guard = 0;
    // The records fit, and their running total stays within its 16-bit word.
    if (own_layout && h.debug_location == 0 && L.inline_total <= usable && L.inline_total - 2 <= 0xFFFF) {
        guard = write_fresh_records(h, block, usable, L, sp);
        if (g.total) fill_guard(h, block, usable, L, guard);
        return 1;
    }

    const char empty = 0;
    u32 name = h.cur_name ? h.cur_name : gaddr(&empty);
    u32 place[2] = {h.cur_file, h.cur_line};
    u32 align[2] = {L.alignment, L.offset};
    u64 number = h.alloc_number;
    u32 words[14] = {};
    words[DR_HEAP] = gaddr(&h);
    words[DR_SIZE] = L.size;
    words[DR_FLAGS] = L.flags;
    words[DR_TIME] = L.entries[DR_TIME].total ? time_stamp(sp) : 0;
    words[DR_SLACK] = usable - L.size;
    words[DR_VALUE13] = h.record13;
    static const u32 order[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13};
    auto source = [&](u32 id) {
        return id == DR_ALIGN    ? gaddr(align)
               : id == DR_NAME   ? name
               : id == DR_PLACE  ? gaddr(place)
               : id == DR_NUMBER ? gaddr(&number)
                                 : gaddr(&words[id]);
    };
    if (h.debug_location == 0) {
        // Every record inside the block, the guard record last.
        FreshArea area(block, usable);
        for (u32 id : order) {
            const DebugEntry& e = L.entries[id];
            if (e.total && !area.append(id, source(id), e.data)) return 0;
        }
        if (g.total && !(guard = area.append(DR_GUARD, 0, g.data))) return 0;
        area.finish();
    } else {
        for (u32 id : order) {
            const DebugEntry& e = L.entries[id];
            if (e.total && !write_record(h, block, id, source(id), e.data, 2, sp)) return 0;
        }
        if (g.total && !(guard = write_record(h, block, DR_GUARD, 0, g.data, 0, sp))) return 0;
    }
    if (g.total) fill_guard(h, block, usable, L, guard);
    return 1;
}

u32 write_new_records(Heap& h, u32 block, const DebugLayout& L, bool fill, u32 sp) {
    Locked lk(h, sp);
    return write_new_records_held(h, block, L, fill, sp, false);
}

// Per-block quantities of the statistics.
void update_stats(Heap& h, u32 c, bool allocation, u32 sp) {
    if (allocation) h.alloc_number++;
    if (!h.stats_enabled) return;
    u32 raw = C(c).size;
    u32 lead = (raw & CHUNK_MAPPED) ? C(c).prev_size : 0;
    u32 block = c + 8;
    u32 usable = usable_of(c);
    u32 debug = load16(block + usable - 2) + 2;
    u64 q[4] = {u64(chunk_size(c)) + lead, 8u + u64(lead), debug, u64(usable) - debug};
    u64(&s)[4][8] = h.stats;
    if (allocation) {
        s[0][STAT_CUR_BLOCKS]++;
        s[0][STAT_ALLOCS]++;
        s[0][STAT_PEAK_BLOCKS] = std::max(s[0][STAT_PEAK_BLOCKS], s[0][STAT_CUR_BLOCKS]);
        for (u32 g = 0; g < 4; g++) {
            s[g][STAT_CUR_BYTES] += q[g];
            s[g][STAT_ALLOC_BYTES] += q[g];
        }
        s[0][STAT_PEAK_BYTES] = std::max(s[0][STAT_PEAK_BYTES], s[0][STAT_CUR_BYTES]);
    } else {
        s[0][STAT_CUR_BLOCKS]--;
        s[0][STAT_FREES]++;
        for (u32 g = 0; g < 4; g++) {
            s[g][STAT_CUR_BYTES] -= q[g];
            s[g][STAT_FREED_BYTES] += q[g];
        }
    }
}

u32 fill_check(u32 start, u32 len, u32 byte) {
    const u8* p = ptr<u8>(start);
    for (u32 i = 0; i < len; i++)
        if (p[i] != u8(byte)) return 0;
    return 1;
}

u32 guard_check(Heap& h, u32 c, bool after_links, bool force, u32 sp) {
    if (!force && !(h.debug_flags & 0x800)) return 1;
    u32 len = 0;
    u32 data = read_record(h, c + 8, DR_GUARD, 0, 0, gaddr(&len), 2, sp);
    if (!data) return 1;
    u32 start = data, n = std::min(len, 64u);
    if (after_links && start < c + 16) {
        u32 skip = c + 16 - start;
        n = n > skip ? n - skip : 0;
        start = c + 16;
    }
    return fill_check(start, n, h.fill[3]);
}

// Walks the delayed-free list from its last entry; answers the number of blocks freed.
u32 flush_delayed(Heap& h, u32 mode, u32 limit, u32 sp) {
    Locked lk(h, sp);
    h.flush_depth++;
    u32 hd = gaddr(&h.delayed);
    u32 now = mode == 3 ? time_stamp(sp) : 0;
    u32 freed = 0;
    while (C(hd).bk != hd) {
        u32 c = C(hd).bk;
        u32 block = c + 8;
        if (mode == 1 && h.delayed_count <= limit) break;
        if (mode == 2 && h.delayed_bytes <= limit) break;
        if (mode == 3) {
            // The stamp is the word after the two list links.
            u32 stamp = ref<u32>(block + 8);
            if (!stamp || u64(stamp) + limit > now) break;
        }
        guard_check(h, c, true, false, sp);
        u32 usable = usable_of(c);
        u32 from = h.check_mode == 3 ? 12 : 8;
        u32 to = std::min(usable, 256u);
        if (to > from) fill_check(block + from, to - from, h.fill[1]);
        C(C(c).fd).bk = C(c).bk;
        C(C(c).bk).fd = C(c).fd;
        h.delayed_count--;
        h.delayed_bytes -= chunk_size(c);
        update_stats(h, c, false, sp);
        free_core(h, block, sp);
        freed++;
    }
    h.flush_depth--;
    return freed;
}

// ---- debug allocation ----

u32 allocate_with_flush(Heap& h, u32 total, u32 flags, const DebugLayout& L, u32 sp, bool aligned) {
    for (;;) {
        u32 b = aligned ? aligned_core(h, total, L.alignment, L.offset, flags, sp)
                        : alloc_core(h, total, flags, sp);
        if (b || C(gaddr(&h.delayed)).bk == gaddr(&h.delayed)) return b;
        flush_delayed(h, 0, 0, sp);
    }
}

// A debug allocation; the caller holds the lock.
u32 debug_alloc_held(Heap& h, u32 n, u32 flags, u32 a, u32 o, bool aligned, u32 sp) {
    DebugLayout L;
    compute_layout(h, L, n, flags, a, o);
    u64 total = u64(n) + L.inline_total + ((flags & AF_DEBUG_DATA) ? 2 : 0);
    if (total > 0xFFFFFFFFu) return 0;
    u32 b = allocate_with_flush(h, u32(total), flags, L, sp, aligned);
    if (!b) return 0;
    if (!write_new_records_held(h, b, L, true, sp, true)) {
        free_core(h, b, sp);
        return 0;
    }
    update_stats(h, b - 8, true, sp);
    return b;
}

u32 debug_alloc(Heap& h, u32 n, u32 flags, u32 a, u32 o, bool aligned, u32 sp) {
    Locked lk(h, sp);
    return debug_alloc_held(h, n, flags, a, o, aligned, sp);
}

// Runs a debug allocation with the per-call fields set.
u32 with_call_fields(Heap& h, u32 call_flags, u32 name, u32 file, u32 line, u32 sp, u32 n, u32 flags, u32 a,
                     u32 o, bool aligned) {
    Locked lk(h, sp);
    h.call_debug_flags = call_flags;
    h.cur_name = name;
    h.cur_file = file;
    h.cur_line = line;
    u32 b = debug_alloc_held(h, n, flags, a, o, aligned, sp);
    h.call_debug_flags = 0;
    h.cur_name = h.cur_file = h.cur_line = 0;
    return b;
}

// ---- text helpers ----

constexpr char HEX[] = "0123456789abcdef";

u32 hex_dump(u32 bytes, u32 count, u32 buf8, u32 buf16, u32 L) {
    u32 n = L >= 2 ? std::min(count, (L - 2) / 4) : 0;
    const u8* b = ptr<u8>(bytes);
    char* t8 = buf8 ? ptr<char>(buf8) : nullptr;
    u16* t16 = buf16 ? ptr<u16>(buf16) : nullptr;
    auto put = [&](u32 pos, u32 c8, u32 c16) {
        if (t8) t8[pos] = char(c8);
        if (t16) t16[pos] = u16(c16);
    };
    if (L == 0) return 0;
    for (u32 i = 0; i + 1 < L; i++) put(i, ' ', ' ');
    put(L - 1, 0, 0);
    for (u32 i = 0; i < n; i++) {
        put(3 * i, HEX[b[i] >> 4], HEX[b[i] >> 4]);
        put(3 * i + 1, HEX[b[i] & 15], HEX[b[i] & 15]);
        u32 ch = b[i];
        bool plain = ch >= 32 && ch <= 126 && ch != '"' && ch != '\'';
        put(3 * n + i, plain ? ch : '.', plain || ch == 127 ? ch : '.');
    }
    if (n) put(3 * n - 1, '\t', '\t');
    return n;
}

u32 word_list(u32 words, u32 count, u32 buf, u32 size) {
    if (!count || size <= 19) return 0;
    char* out = ptr<char>(buf);
    u32 len = 0;
    for (u32 i = 0; i < count; i++) {
        u32 need = (i ? 1 : 0) + 10;
        if (len + need + 1 > size) break;
        if (i) out[len++] = ' ';
        std::snprintf(out + len, 11, "0x%08x", load32(words + 4 * i));
        len += 10;
    }
    out[len] = 0;
    return len;
}

// Appends text to a report line while the buffer has room for it (and the terminator).
struct Line {
    char* buf;
    u32 size, len = 0;
    u32 room() const { return size - len; }
    bool put(const char* text, u32 n) {
        if (n + 1 > room()) return false;
        std::memcpy(buf + len, text, n);
        len += n;
        buf[len] = 0;
        return true;
    }
    bool put(const char* text) { return put(text, u32(std::strlen(text))); }
    void sep(char c) { put(&c, 1); }
};

const char kWordDebug[] = "debug", kWordBlock[] = "block", kWordMapped[] = "mapped", kWordHeap[] = "heap";
const char kWordFree[] = "free";
const char kFlagsLabel[] = "flags:", kFlagHigh[] = "high ", kFlagAligned[] = "aligned ";
const char kStackLabel[] = "stack: ";

u32 summary(Heap& h, u32 c, u32 buf, u32 size) {
    Line ln{ptr<char>(buf), size};
    char tmp[32];
    u32 block = c + 8;
    if (ln.room() > 19) {
        std::snprintf(tmp, sizeof tmp, "0x%08x", block);
        ln.put(tmp);
        ln.sep(char(h.report_sep));
    }
    if (ln.room() > 30) {
        std::snprintf(tmp, sizeof tmp, "%u", chunk_size(c) - 8);
        ln.put(tmp);
        ln.sep(char(h.report_sep));
    }
    if (ln.room() > 265) {
        hex_dump(block, chunk_size(c) - 8, buf + ln.len, 0, 256);
        ln.len += 255;
        ln.sep(char(h.report_sep));
    }
    u32 raw = C(c).size;
    if ((raw & (CHUNK_MAPPED | CHUNK_DEBUG)) && ln.room() > 24) {
        ln.put((raw & CHUNK_DEBUG) ? kWordDebug : kWordBlock);
        ln.sep(char(h.report_sep));
        ln.put((raw & CHUNK_MAPPED) ? kWordMapped : kWordHeap);
        ln.sep(char(h.report_sep));
    }
    if (!(raw & CHUNK_MAPPED) && !in_use(c) && ln.room() > 10) {
        ln.put(kWordFree);
        ln.sep(char(h.report_sep));
    }
    return ln.len;
}

u32 block_report(Heap& h, u32 c, u32 buf, u32 size, u32 sp) {
    Locked lk(h, sp);
    if (!size) return 0;
    ref<char>(buf) = 0;
    Line ln{ptr<char>(buf), size};
    ln.len = summary(h, c, buf, size);
    u32 block = c + 8;
    char sep = char(h.report_sep);
    u32 flags = 0, len = 0;
    if (read_record(h, block, DR_FLAGS, gaddr(&flags), 4, gaddr(&len), 2, sp) && flags && ln.room() > 23) {
        ln.put(kFlagsLabel);
        if (flags & AF_HIGH) ln.put(kFlagHigh);
        if (flags & 0x2) ln.put(kFlagAligned);
        ln.sep(sep);
    }
    char name[513] = {};
    if (read_record(h, block, DR_NAME, gaddr(name), 512, gaddr(&len), 2, sp)) {
        ln.put(name, u32(strnlen(name, 512)));
        ln.sep(sep);
    }
    u32 place[2] = {};
    if (read_record(h, block, DR_PLACE, gaddr(place), 8, gaddr(&len), 2, sp)) {
        char tmp[16];
        std::snprintf(tmp, sizeof tmp, ":%u", place[1]);
        std::string text = std::string(place[0] ? ptr<char>(place[0]) : "") + tmp;
        ln.put(text.c_str());
        ln.sep(sep);
    }
    u32 stack[24] = {};
    if (read_record(h, block, DR_STACK, gaddr(stack), sizeof stack, gaddr(&len), 2, sp) &&
        ln.put(kStackLabel)) {
        ln.len += word_list(gaddr(stack), std::min(len, u32(sizeof stack)) / 4, buf + ln.len, ln.room());
        ln.sep(sep);
    }
    ln.sep(char(h.report_eol));
    return ln.len;
}

// Library record set up by the unit's static initialiser (words 3 and 5 point at the item).
u32 g_debug_unit_record[6];
u32 g_debug_unit_item;

}  // namespace

// ---- entry points ----

// debug allocate (heap, size, flags, per-call debug flags; stack: name, file, line)
GUEST_FN(f_002a1230) {
    return ret(with_call_fields(ref<Heap>(r0), r3, stack_arg(sp, 0), stack_arg(sp, 1), stack_arg(sp, 2), sp,
                                r1, r2, 8, 0, false));
}

// debug aligned allocate (heap, size, alignment, offset; stack: flags, per-call debug flags, name,
// file, line)
GUEST_FN(f_002a0f70) {
    return ret(with_call_fields(ref<Heap>(r0), stack_arg(sp, 1), stack_arg(sp, 2), stack_arg(sp, 3),
                                stack_arg(sp, 4), sp, r1, stack_arg(sp, 0), r2, r3, true));
}

// the allocation cores (heap, size, flags) and (heap, size, alignment, offset; stack: flags)
GUEST_FN(f_002a105c) { return ret(debug_alloc(ref<Heap>(r0), r1, r2, 8, 0, false, sp)); }
GUEST_FN(f_002a0e10) { return ret(debug_alloc(ref<Heap>(r0), r1, stack_arg(sp, 0), r2, r3, true, sp)); }

// layout (heap, layout out, size, flags; stack: alignment, offset)
GUEST_FN(f_0029c28c) {
    compute_layout(ref<Heap>(r0), ref<DebugLayout>(r1), r2, r3, stack_arg(sp, 0), stack_arg(sp, 1));
    return ret(r1);
}

// guard size (heap, request)
GUEST_FN(f_0029c1ec) { return ret(guard_size(ref<Heap>(r0), r1)); }

// records of a new block (heap, block, layout, fill flag) -> 1, or 0 on failure
GUEST_FN(f_002a0974) { return ret(write_new_records(ref<Heap>(r0), r1, ref<DebugLayout>(r2), r3 != 0, sp)); }

// write record (heap, block, id, source or 0; stack: data length, location)
GUEST_FN(f_002a062c) {
    return ret(write_record(ref<Heap>(r0), r1, r2, r3, stack_arg(sp, 0), stack_arg(sp, 1), sp));
}

// read record (heap, block, id, destination or 0; stack: maximum, pointer to the length, location)
GUEST_FN(f_0029ca70) {
    return ret(
        read_record(ref<Heap>(r0), r1, r2, r3, stack_arg(sp, 0), stack_arg(sp, 1), stack_arg(sp, 2), sp));
}

// set or add a record in an area (area start, area length, id, source or 0; stack: data length)
GUEST_FN(f_0029b700) { return ret(area_set(r0, r1, r2, r3, stack_arg(sp, 0))); }

// find a record in an area (area start, area length, id, destination or 0; stack: maximum,
// pointer to the length or 0)
GUEST_FN(f_0029b88c) { return ret(area_find(r0, r1, r2, r3, stack_arg(sp, 0), stack_arg(sp, 1))); }

// record area (heap, block, pointer for the start of the records or 0) -> total + 2
GUEST_FN(f_0029c61c) {
    Heap& h = ref<Heap>(r0);
    Locked lk(h, sp);
    u32 end = r1 + usable_of(r1 - 8) - 2;
    u32 total = load16(end);
    if (r2) ref<u32>(r2) = end - total;
    return ret(total + 2);
}

// block report (heap, chunk, text buffer, buffer size) -> length
GUEST_FN(f_0029cbc8) { return ret(block_report(ref<Heap>(r0), r1, r2, r3, sp)); }
// report summary (heap, chunk, text buffer, buffer size) -> length
GUEST_FN(f_0029b9f4) { return ret(r3 ? summary(ref<Heap>(r0), r1, r2, r3) : 0); }

// guard check (heap, chunk, start after the links, force)
GUEST_FN(f_0029f228) { return ret(guard_check(ref<Heap>(r0), r1, r2 != 0, r3 != 0, sp)); }

// flush delayed frees (heap, mode, limit)
GUEST_FN(f_0029fad4) { return ret(flush_delayed(ref<Heap>(r0), r1, r2, sp)); }

// statistics (heap, chunk, allocation flag)
GUEST_FN(f_0029c6a4) {
    update_stats(ref<Heap>(r0), r1, r2 != 0, sp);
    return ret(r0);
}

// time stamp: processor time in whole seconds
GUEST_FN(f_0029b9d4) { return ret(time_stamp(sp)); }

// hex dump (bytes, count, 8-bit buffer or 0, 16-bit buffer or 0; stack: buffer length)
GUEST_FN(f_0029b370) { return ret(hex_dump(r0, r1, r2, r3, stack_arg(sp, 0))); }

// word list (words, count, text buffer, buffer size) -> length
GUEST_FN(f_0029b2e8) { return ret(word_list(r0, r1, r2, r3)); }

// fill check (start, length, byte)
GUEST_FN(f_0029b214) { return ret(fill_check(r0, r1, r2)); }

// separate-storage table: insert (table, block, buffer), find (table, block), resize (table)
GUEST_FN(f_0029c0ec) { return ret(tab_insert(ref<DebugTable>(r0), r1, r2, sp)); }
GUEST_FN(f_0029c5b4) { return ret(tab_find(ref<DebugTable>(r0), r1)); }
GUEST_FN(f_0029bfec) {
    tab_resize(ref<DebugTable>(r0), sp);
    return ret(r0);
}

// The unit's static initialiser.
GUEST_FN(f_0029b2bc) {
    g_debug_unit_record[3] = g_debug_unit_record[5] = gaddr(&g_debug_unit_item);
    g_debug_unit_record[4] = 0;
    return 0;
}
GUEST_INIT(f_0029b2bc);
