// The compressed sound header and its seek table: finding the block to start decoding from for
// a wanted sample position, with the samples to skip and the pre-roll to decode and discard,
// and the copy of that position into a voice's decoding records.
#include <cstring>

#include "game/audio/codecs/seek_position.h"
#include "guest.h"
#include "protos.h"

using audio::SeekPosition;

namespace {

u32 be16(const u8* p) { return (u32(p[0]) << 8) | p[1]; }
u32 be32(const u8* p) { return (be16(p) << 16) | be16(p + 2); }

struct Record {
    s32 a, b, c, d;
};

// The lookup over records given by next(); 0 found, 1 refused.
template <class Next>
u32 lookup(SeekPosition& sp, s32 pos, Next next) {
    const s32 p = s32(sp.preroll_max);
    const s32 target = pos - p > 0 ? pos - p : 0;
    const u32 base = sp.block_data;
    s32 s = 0, sum_a = 0;
    u32 sum_b = 0;
    while (true) {
        const Record r = next();
        if (r.c < 0) return 1;
        if ((target >= s && target - s < r.c) || r.d == 1) {
            sp.block_start = s;
            sp.sum_a = sum_a;
            sp.block_data = r.b ? base + sum_b : 0;
            const s32 into = pos - s;
            sp.preroll = p < into ? p : into;
            sp.skip = into - sp.preroll;
            sp.last = r.d == 1;
            // A position past the last block ends at the last block.
            if (pos - s < r.c || r.d == 1) return 0;
        } else if (pos - s < r.c) {
            return 0;
        }
        s += r.c;
        sum_a += r.a;
        sum_b += u32(r.b);
    }
}

// Header fields common to both kinds; returns the table format.
u32 parse_common(SeekPosition& sp, const u8* h) {
    sp.nibble = h[1] & 15;
    sp.preroll_max = be16(h + 2);
    return h[1] >> 4;
}

u32 run_format(u32 record, u32 table, u32 pos, u32 format, u32 sp) {
    if (format == 0) return lo32(f_002bb7c0(record, table, pos, 0, sp));
    if (format == 1) return lo32(f_002bb604(record, table, pos, 0, sp));
    return 0;
}

}  // namespace

// Plain table lookup: r0 record, r1 table, r2 wanted position.
GUEST_FN(f_002bb7c0) {
    u32 at = r1;
    return ret(lookup(ref<SeekPosition>(r0), s32(r2), [&] {
        const u8* q = ptr<u8>(at);
        at += 16;
        return Record{s32(be32(q)), s32(be32(q + 4)), s32(be32(q + 8)), s32(be32(q + 12))};
    }));
}

// Compact table lookup: four delta-run columns interleaved in one byte stream.
GUEST_FN(f_002bb604) {
    u32 bytes = r1;
    struct Cursor {
        u32 pointer;
        s32 total, left;
        u32 repeat;
    } columns[4];
    for (auto& col : columns) col = {gaddr(&bytes), 0, 0, 0};
    return ret(lookup(ref<SeekPosition>(r0), s32(r2), [&] {
        Record r;
        r.a = s32(lo32(f_002ae818(gaddr(&columns[0]), 0, 0, 0, sp)));
        r.b = s32(lo32(f_002ae818(gaddr(&columns[1]), 0, 0, 0, sp)));
        r.c = s32(lo32(f_002ae818(gaddr(&columns[2]), 0, 0, 0, sp)));
        r.d = s32(lo32(f_002ae818(gaddr(&columns[3]), 0, 0, 0, sp)));
        return r;
    }));
}

// Kind 0 header: the data base at 4-7, the table at 8.
GUEST_FN(f_002bb968) {
    auto& rec = ref<SeekPosition>(r0);
    const u8* h = ptr<u8>(r1);
    const u32 format = parse_common(rec, h);
    rec.payload = 0;
    const u32 base = be32(h + 4);
    rec.block_data = base ? r1 + base : 0;
    return ret(run_format(r0, r1 + 8, r2, format, sp));
}

// Kind 1 header: the table offset at 4-7, the data base at 8-11, the payload at 12.
GUEST_FN(f_002bba0c) {
    auto& rec = ref<SeekPosition>(r0);
    const u8* h = ptr<u8>(r1);
    const u32 format = parse_common(rec, h);
    rec.payload = r1 + 12;
    const u32 base = be32(h + 8);
    rec.block_data = base ? r1 + base : 0;
    return ret(run_format(r0, r1 + be32(h + 4), r2, format, sp));
}

// Lookup by the header's kind: r0 record, r1 header, r2 wanted position. 0 on success.
GUEST_FN(f_002bbacc) {
    const u32 kind = ref<u8>(r1);
    u32 result = 1;
    if (kind == 0) result = lo32(f_002bb968(r0, r1, r2, 0, sp));
    if (kind == 1) result = lo32(f_002bba0c(r0, r1, r2, 0, sp));
    if (result != 0) {
        auto& rec = ref<SeekPosition>(r0);
        rec.payload = rec.block_data = 0;
        rec.block_start = rec.skip = rec.sum_a = 0;
        rec.nibble = 0;
    }
    return ret(result);
}

// Start position of voice r0's sub-record r1 from header r2 (or null) and position r3.
GUEST_FN(f_002e01e0) {
    const u32 rec80 = load32(r0 + 108) + 80 * r1;
    const u32 rec48 = r0 + ref<u16>(r0 + 480) + 48 * r1;
    if (r2 == 0 || s32(r3) <= 0) {
        store32(rec48 + 32, 0);
        store32(rec48 + 36, 0);
        store32(rec48 + 28, 0);
        ref<u8>(rec80 + 77) = 1;
        store32(rec80 + 60, 0);
        store32(rec80 + 64, 0);
        store32(rec80 + 56, 0);
        return ret(r0);
    }
    // The pre-roll and last flag keep defined values when the lookup fails.
    SeekPosition pos = {};
    pos.last = 1;
    f_002bbacc(gaddr(&pos), r2, r3, 0, sp);
    store32(rec48 + 32, u32(pos.sum_a));
    store32(rec48 + 36, u32(pos.block_start));
    store32(rec48 + 28, 0);
    store32(rec80 + 60, u32(pos.preroll));
    store32(rec80 + 64, u32(pos.sum_a));
    store32(rec80 + 56, pos.block_data);
    store32(rec80 + 68, pos.nibble);
    ref<u8>(rec80 + 77) = pos.last;
    store32(rec80 + 20, u32(pos.block_start));
    return ret(r0);
}
