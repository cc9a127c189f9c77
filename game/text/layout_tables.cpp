// OpenType layout tables of scaler faces: the sfnt table directory, 'head', the glyph definition
// table (glyph classes, attachment points, mark attachment classes) and the glyph substitution
// table (scripts, features, lookups and the subtables of every lookup type), read from the face's
// game Stream into arena records. Every count and offset is checked against the file: a table
// that leaves it, or a read that comes up short, marks the record damaged and stops the reading
// with what was read so far; no count is kept without its array.
#include "game/text/layout_tables.h"

#include <vector>

#include "game/text/text_internal.h"

using namespace textengine;

namespace {

// Passed as the byte order argument to the stream's 16-bit read helpers; every multi-byte field
// read through Reader uses it.
constexpr u32 BIG_ENDIAN_ORDER = 0;

LayoutTables& lt_at(u32 t) { return ref<LayoutTables>(t); }

// Reading over the record's Stream; once damaged, every read fails.
struct Reader {
    // Guest address of the LayoutTables record and the guest stack pointer for calls. The damaged
    // flag and the stream position live outside the Reader, so all Readers over one record share
    // them.
    u32 t, sp;
    LayoutTables& lt() const { return lt_at(t); }
    bool ok() const { return !lt().damaged; }
    // Returns false so that a caller can flag the damage and leave in one expression; functions
    // that answer an address use "fail(), 0" for the same purpose.
    bool fail() const {
        lt().damaged = 1;
        return false;
    }
    u32 stream() const { return lt().stream; }
    u32 tell() const { return lo32(vcall(stream(), 10, 0, 0, 0, sp)); }
    // Clamped to 0 when the position is at or past the end, since the unsigned subtraction would
    // otherwise wrap to a huge remainder and let any count through.
    u32 left() const {
        const u32 at = tell();
        return at < lt().fileSize ? lt().fileSize - at : 0;
    }
    // Takes 64 bits so that a table position plus 16-bit offsets cannot wrap before it is compared
    // with the file size. A position equal to the size is accepted; the next read then fails.
    bool seek(u64 pos) const {
        if (!ok()) return false;
        if (pos > lt().fileSize || !lo32(vcall(stream(), 11, u32(pos), 0, 0, sp))) return fail();
        return true;
    }
    bool read16(u16& v) const {
        if (!ok()) return false;
        // Read into a local first, so v keeps its old value when the read fails.
        u16 value = 0;
        if (!lo32(f_0026c6bc(stream(), gaddr(&value), BIG_ENDIAN_ORDER, 0, sp))) return fail();
        v = value;
        return true;
    }
    bool read16(u32& v) const {
        u16 value;
        if (!read16(value)) return false;
        v = value;
        return true;
    }
    bool read32(u32& v) const {
        u16 hi, lo;
        // The high half comes first in the file: 0x4753 followed by 0x5542 gives 0x47535542.
        if (!read16(hi) || !read16(lo)) return false;
        v = u32(hi) << 16 | lo;
        return true;
    }
    // `count` 16-bit values into a host vector.
    bool values(u32 count, std::vector<u16>& out) const {
        if (!ok()) return false;
        // Checked before the vector is sized, so a count the file cannot back never leads to an
        // allocation. The product is 64-bit and cannot wrap.
        if (u64(count) * 2 > left()) return fail();
        out.assign(count, 0);
        if (count && !lo32(f_0026c708(stream(), gaddr(out.data()), count, BIG_ENDIAN_ORDER, sp)))
            return fail();
        return true;
    }
    // A counted arena array holding `count` 16-bit values read from the file (0 for none).
    u32 array16(u32 count) const {
        // 0 means either an empty array or a failure. Callers tell them apart with "address ||
        // !count" and store the count only then, which is how a non-zero count is kept from
        // standing beside a null array.
        if (!ok() || !count) return 0;
        if (u64(count) * 2 > left()) return fail(), 0;
        const u32 a = lo32(f_0039c724(t + offsetof(LayoutTables, arena), count, 0, 0, sp));
        if (!a) return fail(), 0;
        if (!lo32(f_0026c708(stream(), a, count, BIG_ENDIAN_ORDER, sp))) return fail(), 0;
        return a;
    }
    // Zeroed arena records: `count` of `size` bytes (0 for none). `fileBytes` is what the file
    // must still hold for them.
    u32 records(u32 count, u32 size, u32 fileBytes) const {
        if (!ok() || !count) return 0;
        // fileBytes is 6 where each entry is still to be read as a 4-byte tag and a 2-byte offset,
        // and 0 where the offsets are already in a host vector. Every caller's count comes from a
        // 16-bit field and the largest record is 56 bytes, so count * size stays below 4 MB.
        if (u64(count) * fileBytes > left()) return fail(), 0;
        const u32 a = lo32(f_0038fba8(t + offsetof(LayoutTables, arena), count * size, 0, 0, sp));
        if (!a) return fail(), 0;
        // The arena does not clear its blocks. Callers rely on the zeros: a record whose reading
        // stops early still has count 0 and address 0.
        std::memset(ptr<void>(a), 0, count * size);
        return a;
    }
};

u32 gdef_addr(u32 t) { return t + offsetof(LayoutTables, gdef); }
u32 gsub_addr(u32 t) { return t + offsetof(LayoutTables, gsub); }
// The directory reader clears all entries first, so offset 0 means the file has no such table.
u32 table_offset(u32 t, u32 index) { return lt_at(t).tables[index].offset; }

// A ClassDef at `pos` into a record, or an empty record for offset 0.
void classdef_at(u32 t, u32 record, u32 base, u16 offset, u32 sp) {
    if (!offset) {
        std::memset(ptr<void>(record), 0, sizeof(ClassDefRecord));
        return;
    }
    // This moves the stream to the ClassDef. Callers must have read everything they need at the
    // current position before calling.
    f_0039c8bc(t, record, base + offset, 0, sp);
}

// Reads {count, offsets} at the current position into an array of 8-byte {offset, count, records}.
u32 offset_records(const Reader& r, u32& count) {
    std::vector<u16> offsets;
    u16 n = 0;
    // The offsets are read as one block before anything seeks away. An empty list and a failure
    // both answer 0 with count 0; only the damaged flag distinguishes them.
    if (!r.read16(n) || !r.values(n, offsets)) return count = 0, 0;
    const u32 a = r.records(n, sizeof(OffsetCountRecord), 0);
    if (!a) return count = 0, 0;
    for (u32 i = 0; i < n; i++) ref<OffsetCountRecord>(a + 8 * i).offset = offsets[i];
    count = n;
    return a;
}

// Type 2: sequences of substitute glyphs.
void read_sequences(const Reader& r, u32 pos, SubtableRecord& s) {
    u32 count = 0;
    const u32 seqs = offset_records(r, count);
    // The body starts with the count and then the array address at +4. Both are stored before the
    // sequences are read, which holds because the records are zeroed and each gets its own count
    // only once its glyphs are in place.
    ref<u32>(gaddr(s.body)) = count;
    ref<u32>(gaddr(s.body) + 4) = seqs;
    for (u32 i = 0; i < count && r.ok(); i++) {
        OffsetCountRecord& q = ref<OffsetCountRecord>(seqs + 8 * i);
        // Offsets count from the start of the subtable. Offset 0 leaves an empty entry and goes
        // on; a failed seek also reaches continue, but the damaged flag then ends the loop.
        if (!q.offset || !r.seek(u64(pos) + q.offset)) continue;
        u16 n = 0;
        if (!r.read16(n)) break;
        q.records = r.array16(n);
        if (q.records || !n) q.count = n;
    }
}

// Type 4: ligature sets.
void read_ligatures(const Reader& r, u32 pos, SubtableRecord& s) {
    u32 count = 0;
    const u32 sets = offset_records(r, count);
    ref<u32>(gaddr(s.body)) = count;
    ref<u32>(gaddr(s.body) + 4) = sets;
    for (u32 i = 0; i < count && r.ok(); i++) {
        OffsetCountRecord& set = ref<OffsetCountRecord>(sets + 8 * i);
        if (!set.offset || !r.seek(u64(pos) + set.offset)) continue;
        // Ligature offsets count from their set, not from the subtable. With the subtable at 1000,
        // a set offset of 40 and a ligature offset of 6, the ligature is read at 1046.
        const u64 set_pos = u64(pos) + set.offset;
        std::vector<u16> offsets;
        u16 n = 0;
        if (!r.read16(n) || !r.values(n, offsets)) break;
        const u32 ligs = r.records(n, sizeof(LigatureRecord), 0);
        // A set with n of 0 has no array either and is valid, so only a missing array for a
        // non-zero n stops the reading.
        if (n && !ligs) break;
        set.records = ligs;
        set.count = n;
        for (u32 k = 0; k < n && r.ok(); k++) {
            LigatureRecord& lig = ref<LigatureRecord>(ligs + 12 * k);
            lig.offset = offsets[k];
            if (!r.seek(set_pos + lig.offset)) break;
            u16 glyph = 0, components = 0;
            if (!r.read16(glyph) || !r.read16(components)) break;
            lig.glyph = glyph;
            // The component count includes the first glyph, which the coverage supplies and the
            // file does not repeat here. A count of 3 is followed by 2 glyphs; componentCount
            // keeps the 3, so the array is one shorter than the count says. Counts 0 and 1 have no
            // array.
            const u32 rest = components > 1 ? components - 1u : 0u;
            lig.components = r.array16(rest);
            if (lig.components || !rest) lig.componentCount = components;
        }
    }
}

// Substitution records: `count` pairs of 16-bit values.
bool read_substs(const Reader& r, u32& count_out, u32& pairs_out) {
    u16 n = 0;
    if (!r.read16(n)) return false;
    // Each record is two 16-bit values, so 3 records are read as an array of 6. The count handed
    // out stays in records, not values.
    pairs_out = r.array16(2u * n);
    if (pairs_out || !n) count_out = n;
    return r.ok();
}

// Type 5 format 2: a ClassDef and class sets of class rules.
void read_context_classes(u32 t, const Reader& r, u32 pos, SubtableRecord& s, u32 sp) {
    u16 classdef = 0;
    if (!r.read16(classdef)) return;
    u32 count = 0;
    const u32 sets = offset_records(r, count);
    ref<u32>(gaddr(s.body) + 12) = count;
    ref<u32>(gaddr(s.body) + 16) = sets;
    // Done only after offset_records, because it seeks away from the offset list. The ClassDef
    // fills the first 12 bytes of the body, ahead of the set count at +12 and the set array at
    // +16.
    classdef_at(t, gaddr(s.body), pos, classdef, sp);
    for (u32 i = 0; i < count && r.ok(); i++) {
        OffsetCountRecord& set = ref<OffsetCountRecord>(sets + 8 * i);
        if (!set.offset || !r.seek(u64(pos) + set.offset)) continue;
        const u64 set_pos = u64(pos) + set.offset;
        std::vector<u16> offsets;
        u16 n = 0;
        if (!r.read16(n) || !r.values(n, offsets)) break;
        const u32 rules = r.records(n, sizeof(ClassRuleRecord), 0);
        if (n && !rules) break;
        set.records = rules;
        set.count = n;
        for (u32 k = 0; k < n && r.ok(); k++) {
            ClassRuleRecord& rule = ref<ClassRuleRecord>(rules + 16 * k);
            rule.offset = offsets[k];
            if (!r.seek(set_pos + rule.offset)) break;
            u16 glyphs = 0, substs = 0;
            if (!r.read16(glyphs) || !r.read16(substs)) break;
            // As with ligatures, the count includes the first glyph: 4 glyphs are followed by 3
            // classes.
            const u32 rest = glyphs > 1 ? glyphs - 1u : 0u;
            rule.classes = r.array16(rest);
            if (!r.ok()) break;
            rule.glyphCount = glyphs;
            // Both counts precede both arrays in this rule, so the substitution pairs are read
            // straight after the classes, without another count in between.
            rule.substs = r.array16(2u * substs);
            if (rule.substs || !substs) rule.substCount = substs;
        }
    }
}

// Type 6 format 2: three ClassDefs and class sets of chaining rules.
void read_chain_classes(u32 t, const Reader& r, u32 pos, SubtableRecord& s, u32 sp) {
    u16 back = 0, input = 0, ahead = 0;
    if (!r.read16(back) || !r.read16(input) || !r.read16(ahead)) return;
    u32 count = 0;
    const u32 sets = offset_records(r, count);
    // Three ClassDefs of 12 bytes each come first, at +0, +12 and +24, which puts the set count at
    // +36 and the set array at +40.
    ref<u32>(gaddr(s.body) + 36) = count;
    ref<u32>(gaddr(s.body) + 40) = sets;
    classdef_at(t, gaddr(s.body), pos, back, sp);
    classdef_at(t, gaddr(s.body) + 12, pos, input, sp);
    classdef_at(t, gaddr(s.body) + 24, pos, ahead, sp);
    for (u32 i = 0; i < count && r.ok(); i++) {
        OffsetCountRecord& set = ref<OffsetCountRecord>(sets + 8 * i);
        if (!set.offset || !r.seek(u64(pos) + set.offset)) continue;
        const u64 set_pos = u64(pos) + set.offset;
        std::vector<u16> offsets;
        u16 n = 0;
        if (!r.read16(n) || !r.values(n, offsets)) break;
        const u32 rules = r.records(n, sizeof(ChainRuleRecord), 0);
        if (n && !rules) break;
        set.records = rules;
        set.count = n;
        for (u32 k = 0; k < n && r.ok(); k++) {
            ChainRuleRecord& rule = ref<ChainRuleRecord>(rules + 32 * k);
            rule.offset = offsets[k];
            if (!r.seek(set_pos + rule.offset)) break;
            u16 nb = 0, ni = 0, na = 0;
            // Here each count stands directly before its own array, so the reads must alternate in
            // this exact order. For counts 1, 3 and 2 the arrays hold 1, 2 and 2 values, since the
            // input count includes the first glyph.
            if (!r.read16(nb)) break;
            rule.backtrack = r.array16(nb);
            if (!r.read16(ni)) break;
            const u32 rest = ni > 1 ? ni - 1u : 0u;
            rule.input = r.array16(rest);
            if (!r.read16(na)) break;
            rule.lookahead = r.array16(na);
            if (!r.ok()) break;
            // The three counts are stored together, only after all three arrays have been read. A
            // rule cut short keeps counts of 0 even if some of its addresses are already set.
            rule.backtrackCount = nb;
            rule.inputCount = ni;
            rule.lookaheadCount = na;
            read_substs(r, rule.substCount, rule.substs);
        }
    }
}

}  // namespace

// Constructor: an empty record whose arena has no chunk yet.
GUEST_FN(f_0038fc70) {
    // Zeroing also leaves loaded at 0 and the allocator unset, which the loader tests on its first
    // call.
    std::memset(ptr<void>(r0), 0, sizeof(LayoutTables));
    f_0029b168(r0 + offsetof(LayoutTables, arena), 0, 0xFFFFFFFFu, 0, StackArgs(sp, {0, 0}).sp);
    return ret(r0);
}

// Arena allocation: arena (that of a layout record, whose memory budget it keeps), size. A block of
// size rounded up to 8, or 0 when the arena cannot grow or the record's budget is spent.
GUEST_FN(f_0038fba8) {
    // The owning record is found by stepping back from the arena's address, so this may only be
    // called with the arena embedded in a LayoutTables.
    const u32 owner = r0 - offsetof(LayoutTables, arena);
    ChunkArena& a = ref<ChunkArena>(r0);
    LayoutTables& t = lt_at(owner);
    // The size is compared on its own first, so that a huge request cannot wrap the sum in the
    // second test.
    if (r1 > layout::ARENA_LIMIT || t.arenaBytes + r1 > layout::ARENA_LIMIT) return ret(0);
    // Rounds up to a multiple of 8: 10 becomes 16, and 16 stays 16.
    const u32 n = (r1 + 7) & ~7u;
    // The block plus 32 more bytes must fit before chunk_end; otherwise the arena is asked to
    // grow. The 64-bit sum keeps an address near the top of memory from wrapping.
    if (u64(a.object_start) + n + 32 > a.chunk_end && !lo32(f_0029b5b0(r0, n, 0, 0, sp))) return ret(0);
    // Read after the growth call, which may have moved object_start to another chunk.
    const u32 p = a.object_start;
    a.object_start += n;
    a.object_end += n;
    t.arenaBytes += n;
    return ret(p);
}

// Counted 16-bit array: arena, count. The address of the elements, or 0.
GUEST_FN(f_0039c724) {
    if (r1 > layout::ARENA_LIMIT / 2) return ret(0);
    const u32 block = lo32(f_0038fba8(r0, 4 + 2 * r1, 0, 0, sp));
    if (!block) return ret(0);
    // The count sits in the 4 bytes before the elements. Five values need 14 bytes, are charged as
    // 16, and the caller gets the address 4 bytes into the block.
    ref<u32>(block) = r1;
    return ret(block + 4);
}

// Table directory.
GUEST_FN(f_00398da0) {
    LayoutTables& t = lt_at(r0);
    const Reader r{r0, sp};
    if (!lo32(vcall(t.stream, 11, 0, 0, 0, sp))) return ret(0);
    u8 header[12] = {};
    // The header is read directly rather than through Reader, so a failure here answers 0 without
    // setting the damaged flag.
    if (lo32(vcall(t.stream, 13, gaddr(header), 12, 0, sp)) != 12) return ret(0);
    const u32 version = u32(header[0]) << 24 | u32(header[1]) << 16 | u32(header[2]) << 8 | header[3];
    // Only the TrueType-outline signature, bytes 00 01 00 00, is accepted; a font starting with
    // OTTO is turned away here.
    if (version != 0x00010000u) return ret(0);
    std::memcpy(t.header, header, 12);
    ref<u32>(r0) = version;
    const u16 count = u16(header[4] << 8 | header[5]);
    ref<u16>(r0 + 4) = count;
    std::memset(t.tables, 0, sizeof t.tables);
    for (u32 i = 0; i < count; i++) {
        TableRecord rec{};
        // no
        if (!r.read32(rec.tag) || !r.read32(rec.checksum) || !r.read32(rec.offset) || !r.read32(rec.length))
            break;
        // The position in WANTED_TAGS is also the index used by table_offset, so the two orders
        // must agree. If a tag occurs twice, the later entry wins.
        for (u32 k = 0; k < 5; k++)
            if (rec.tag == layout::WANTED_TAGS[k]) t.tables[k] = rec;
    }
    // A directory that ends early still answers 1, but the damaged flag is set by then and makes
    // the loader answer 0.
    return ret(1);
}

// 'head': its first 64 bytes; non-zero when the magic matches.
GUEST_FN(f_00391fe8) {
    LayoutTables& t = lt_at(r0);
    const u32 offset = t.tables[layout::HEAD].offset;
    // If the 64 bytes do not fit in the file, t.head keeps its earlier content. After construction
    // that is zero, which does not match the magic.
    if (offset && u64(offset) + 64 <= t.fileSize && lo32(vcall(t.stream, 11, offset, 0, 0, sp)))
        vcall(t.stream, 13, gaddr(t.head), 64, 0, sp);
    // Only the magic at byte 12 is turned into host order; the other fields keep the byte order of
    // the file.
    ref<u32>(gaddr(t.head) + 12) = __builtin_bswap32(ref<u32>(gaddr(t.head) + 12));
    return ret(ref<u32>(gaddr(t.head) + 12) == layout::HEAD_MAGIC ? 1 : 0);
}

// Coverage: record, file position.
GUEST_FN(f_0039c794) {
    const Reader r{r0, sp};
    CoverageRecord& c = ref<CoverageRecord>(r1);
    // Cleared first, so every early return leaves an empty record. The answer is 1 in all cases;
    // failure shows only in the damaged flag.
    c = {};
    u16 format = 0, count = 0;
    if (!r.seek(r2) || !r.read16(format) || !r.read16(count)) return ret(1);
    c.format = format;
    if (format == 1 || format == 2) {
        // Format 1 lists single glyphs, format 2 ranges of three values (first glyph, last glyph,
        // starting coverage index). Four ranges are thus 12 values, while count keeps the 4. Any
        // other format is recorded with no data.
        const u32 values = format == 1 ? count : 3u * count;
        c.data = r.array16(values);
        if (c.data || !values) c.count = count;
    }
    return ret(1);
}

// ClassDef: record, file position.
GUEST_FN(f_0039c8bc) {
    const Reader r{r0, sp};
    ClassDefRecord& c = ref<ClassDefRecord>(r1);
    c = {};
    u16 format = 0;
    if (!r.seek(r2) || !r.read16(format)) return ret(1);
    c.format = format;
    if (format == 1) {
        u16 first = 0, count = 0;
        if (!r.read16(first) || !r.read16(count)) return ret(1);
        // One class value per glyph from first onward: first 10 with count 3 covers glyphs 10 to
        // 12.
        c.first = first;
        c.data = r.array16(count);
        if (c.data || !count) c.count = count;
    } else if (format == 2) {
        u16 ranges = 0;
        if (!r.read16(ranges)) return ret(1);
        c.data = r.array16(3u * ranges);
        // For format 2 the number of ranges is kept in first, and count stays 0. Code using the
        // record must look at format before it reads either field. Each range is three values:
        // first glyph, last glyph, class.
        if (c.data || !ranges) c.first = ranges;
    }
    return ret(1);
}

// FeatureList: list record, file position.
GUEST_FN(f_0039cd28) {
    const Reader r{r0, sp};
    ListRecord& list = ref<ListRecord>(r1);
    list.count = 0;
    list.records = 0;
    u16 count = 0;
    if (!r.seek(r2) || !r.read16(count)) return ret(1);
    const u32 recs = r.records(count, sizeof(FeatureRecord), 6);
    if (!recs) return ret(1);
    for (u32 i = 0; i < count; i++) {
        FeatureRecord& f = ref<FeatureRecord>(recs + 16 * i);
        u16 offset = 0;
        // All tags and offsets are read in this first pass, because they lie side by side and the
        // second pass seeks away. Leaving here keeps the list empty, as it is filled in only after
        // the loop.
        if (!r.read32(f.tag) || !r.read16(offset)) return ret(1);
        f.offset = offset;
    }
    list.records = recs;
    list.count = count;
    for (u32 i = 0; i < count && r.ok(); i++) {
        FeatureRecord& f = ref<FeatureRecord>(recs + 16 * i);
        u16 params = 0, n = 0;
        // Feature offsets count from the start of the FeatureList. The params value is stored as
        // read and is not followed.
        if (!r.seek(u64(r2) + f.offset) || !r.read16(params) || !r.read16(n)) break;
        f.params = params;
        f.lookups = r.array16(n);
        if (f.lookups || !n) f.lookupCount = n;
    }
    return ret(1);
}

// ScriptList: list record, file position.
GUEST_FN(f_0039cf3c) {
    const Reader r{r0, sp};
    ListRecord& list = ref<ListRecord>(r1);
    list.count = 0;
    list.records = 0;
    u16 count = 0;
    if (!r.seek(r2) || !r.read16(count)) return ret(1);
    const u32 recs = r.records(count, sizeof(ScriptRecord), 6);
    if (!recs) return ret(1);
    for (u32 i = 0; i < count; i++) {
        ScriptRecord& s = ref<ScriptRecord>(recs + 28 * i);
        u16 offset = 0;
        if (!r.read32(s.tag) || !r.read16(offset)) return ret(1);
        s.offset = offset;
    }
    list.records = recs;
    list.count = count;
    // A LangSys table: lookup order, required feature, feature indices.
    auto lang_sys = [&](u64 pos, u16& order, u16& required, u32& featureCount, u32& features) {
        u16 o = 0, q = 0, n = 0;
        // The outputs are written only once all three values are in, so a short read leaves the
        // record's zeros untouched.
        if (!r.seek(pos) || !r.read16(o) || !r.read16(q) || !r.read16(n)) return;
        order = o;
        required = q;
        features = r.array16(n);
        if (features || !n) featureCount = n;
    };
    for (u32 i = 0; i < count && r.ok(); i++) {
        ScriptRecord& s = ref<ScriptRecord>(recs + 28 * i);
        const u64 script = u64(r2) + s.offset;
        u16 def = 0, n = 0;
        if (!r.seek(script) || !r.read16(def) || !r.read16(n)) break;
        s.defaultOffset = def;
        const u32 langs = r.records(n, sizeof(LangSysRecord), 6);
        if (n && !langs) break;
        for (u32 k = 0; k < n; k++) {
            LangSysRecord& l = ref<LangSysRecord>(langs + 20 * k);
            u16 offset = 0;
            // This leaves only the inner loop; the check after it stops the script loop before a
            // partly read array is attached to the script.
            if (!r.read32(l.tag) || !r.read16(offset)) break;
            l.offset = offset;
        }
        if (!r.ok()) break;
        s.langSys = langs;
        s.langSysCount = n;
        // LangSys offsets count from the script table, not from the ScriptList. A default offset
        // of 0 means the script has none, and its fields stay zero.
        if (def) lang_sys(script + def, s.lookupOrder, s.required, s.featureCount, s.features);
        for (u32 k = 0; k < n && r.ok(); k++) {
            LangSysRecord& l = ref<LangSysRecord>(langs + 20 * k);
            lang_sys(script + l.offset, l.lookupOrder, l.required, l.featureCount, l.features);
        }
    }
    return ret(1);
}

// Subtable body: record, subtable position, lookup type, format; stack: subtable record.
GUEST_FN(f_0039f0fc) {
    // The stream must stand just behind the subtable's format and coverage fields, as the GSUB
    // reader leaves it. Offsets inside the body count from pos.
    const Reader r{r0, sp};
    const u32 pos = r1, type = r2, format = r3;
    SubtableRecord& s = ref<SubtableRecord>(stack_arg(sp, 0));
    const u32 body = gaddr(s.body);
    // The position is counted from the start of the subtable record, whose body begins at byte 12;
    // clear(32, 4) therefore zeroes body bytes 20 to 23.
    auto clear = [&](u32 at, u32 bytes) { std::memset(ptr<void>(body + at - 12), 0, bytes); };
    switch (type) {
        case 1:
            if (format == 1) {
                u16 delta = 0;
                // The delta is signed: 0xFFFF is stored as -1.
                if (r.read16(delta)) ref<s16>(body) = s16(delta);
            } else if (format == 2) {
                u16 n = 0;
                if (!r.read16(n)) break;
                const u32 glyphs = r.array16(n);
                if (glyphs || !n) {
                    ref<u32>(body) = n;
                    ref<u32>(body + 4) = glyphs;
                }
            }
            break;
        case 2:
            if (format == 1) read_sequences(r, pos, s);
            break;
        case 3:
            clear(12, 8);
            break;
        case 4:
            if (format == 1) read_ligatures(r, pos, s);
            break;
        case 5:
            if (format == 2)
                read_context_classes(r0, r, pos, s, sp);
            else if (format == 1)
                clear(12, 8);
            else
                clear(12, 16);
            break;
        case 6:
            if (format == 2)
                read_chain_classes(r0, r, pos, s, sp);
            else if (format == 1)
                clear(12, 8);
            else
                clear(12, 32);
            break;
        case 7:
            clear(12, 8);
            break;
        case 8:
            clear(12, 20);
            clear(32, 4);
            break;
        default:
            break;
    }
    return ret(1);
}

// GDEF: 0 when the file has none.
GUEST_FN(f_003a25ec) {
    const u32 base = table_offset(r0, layout::GDEF);
    if (!base) return ret(0);
    const Reader r{r0, sp};
    GdefRecord& g = ref<GdefRecord>(gdef_addr(r0));
    // A failed read below still answers 1, so callers must look at the damaged flag; 0 only says
    // that there is no table.
    std::memset(&g, 0, sizeof g);
    u16 classdef = 0, attach = 0, lig = 0, mark = 0;
    if (!r.seek(base) || !r.read32(g.version) || !r.read16(classdef) || !r.read16(attach) || !r.read16(lig) ||
        !r.read16(mark))
        return ret(1);
    g.classDefOffset = classdef;
    g.attachOffset = attach;
    g.ligCaretOffset = lig;
    g.markClassOffset = mark;
    if (classdef) f_0039c8bc(r0, gdef_addr(r0) + offsetof(GdefRecord, glyphClasses), base + classdef, 0, sp);
    if (attach && r.ok()) {
        const u64 list = u64(base) + attach;
        u16 coverage = 0, count = 0;
        std::vector<u16> offsets;
        // The point offsets go into a host vector at once, since reading each attachment point
        // moves the stream.
        if (r.seek(list) && r.read16(coverage) && r.read16(count) && r.values(count, offsets)) {
            g.attachCoverageOffset = coverage;
            const u32 points = r.records(count, sizeof(AttachPointRecord), 0);
            // If the allocation failed, the damaged flag keeps the loop below from running with a
            // null array.
            if (points || !count) {
                g.attachPoints = points;
                g.attachCount = count;
            }
            for (u32 i = 0; i < count && r.ok(); i++) {
                AttachPointRecord& p = ref<AttachPointRecord>(points + 8 * i);
                u16 n = 0;
                if (!r.seek(list + offsets[i]) || !r.read16(n)) break;
                p.points = r.array16(n);
                if (p.points || !n) p.count = n;
            }
            // Its offset counts from the attachment list. It is read last because it seeks, and
            // every position used before it is absolute or already fetched.
            if (coverage && r.ok())
                f_0039c794(r0, gdef_addr(r0) + offsetof(GdefRecord, attachCoverage), u32(list + coverage), 0,
                           sp);
        }
    }
    if (lig) std::memset(g.ligCaret, 0, sizeof g.ligCaret);
    if (mark && r.ok()) f_0039c8bc(r0, gdef_addr(r0) + offsetof(GdefRecord, markClasses), base + mark, 0, sp);
    return ret(1);
}

// GSUB: 0 when the file has none.
GUEST_FN(f_0039ff00) {
    const u32 base = table_offset(r0, layout::GSUB);
    if (!base) return ret(0);
    const Reader r{r0, sp};
    GsubRecord& g = ref<GsubRecord>(gsub_addr(r0));
    std::memset(&g, 0, sizeof g);
    u16 scripts = 0, features = 0, lookups = 0;
    if (!r.seek(base) || !r.read32(g.version) || !r.read16(scripts) || !r.read16(features) ||
        !r.read16(lookups))
        return ret(1);
    g.scriptOffset = scripts;
    g.featureOffset = features;
    g.lookupOffset = lookups;
    if (scripts) f_0039cf3c(r0, gsub_addr(r0) + offsetof(GsubRecord, scripts), base + scripts, 0, sp);
    if (features && r.ok())
        f_0039cd28(r0, gsub_addr(r0) + offsetof(GsubRecord, features), base + features, 0, sp);
    if (!lookups || !r.ok()) return ret(1);
    const u64 list = u64(base) + lookups;
    u16 count = 0;
    std::vector<u16> offsets;
    if (!r.seek(list) || !r.read16(count) || !r.values(count, offsets)) return ret(1);
    const u32 recs = r.records(count, sizeof(LookupRecord), 0);
    if (!recs) return ret(1);
    // The count is stored before the lookups are filled in. This holds because the records are
    // zeroed: a lookup not reached has no subtables to visit.
    g.lookups = recs;
    g.lookupCount = count;
    for (u32 i = 0; i < count && r.ok(); i++) {
        LookupRecord& l = ref<LookupRecord>(recs + 16 * i);
        l.offset = offsets[i];
        u16 type = 0, flag = 0, n = 0;
        if (!r.seek(list + l.offset) || !r.read16(type) || !r.read16(flag) || !r.read16(n)) break;
        l.type = type;
        l.flag = flag;
        const u32 subs = r.array16(n);
        const u32 bodies = r.records(n, sizeof(SubtableRecord), 0);
        // One check covers both arrays. With n of 0 both addresses are 0 without any damage, so
        // testing the addresses would wrongly reject an empty lookup.
        if (!r.ok()) break;
        l.subtableOffsets = subs;
        l.subtables = bodies;
        l.subtableCount = n;
    }
    for (u32 i = 0; i < count && r.ok(); i++) {
        const LookupRecord& l = ref<LookupRecord>(recs + 16 * i);
        // Positions add up level by level: GSUB at 1000 with list offset 50, lookup offset 20 and
        // subtable offset 8 gives a subtable at 1078.
        const u64 lookup = list + l.offset;
        for (u32 k = 0; k < l.subtableCount && r.ok(); k++) {
            SubtableRecord& s = ref<SubtableRecord>(l.subtables + 56 * k);
            const u64 pos = lookup + ref<u16>(l.subtableOffsets + 2 * k);
            u16 format = 0, coverage = 0;
            if (!r.seek(pos) || !r.read16(format) || !r.read16(coverage)) break;
            s.format = format;
            s.coverageOffset = coverage;
            // The subtable record's address travels as the fifth argument, on the guest stack,
            // where f_0039f0fc fetches it with stack_arg.
            f_0039f0fc(r0, u32(pos), l.type, format, StackArgs(sp, {gaddr(&s)}).sp);
        }
        // Coverages are read in a pass of their own, since each one seeks away. The pass is
        // skipped if a body marked the record damaged.
        for (u32 k = 0; k < l.subtableCount && r.ok(); k++) {
            SubtableRecord& s = ref<SubtableRecord>(l.subtables + 56 * k);
            const u64 pos = lookup + ref<u16>(l.subtableOffsets + 2 * k);
            f_0039c794(r0, l.subtables + 56 * k + offsetof(SubtableRecord, coverage),
                       u32(pos + s.coverageOffset), 0, sp);
        }
    }
    return ret(1);
}

// Load the layout tables: record, Stream. 0 when already loaded, when the file is not a
// TrueType-outline sfnt or when its tables are damaged; else 1.
GUEST_FN(f_003a28f8) {
    LayoutTables& t = lt_at(r0);
    if (t.loaded) return ret(0);
    // Set before any work, so a failed load is not tried again: a later call answers 0 just as it
    // does after a successful one.
    t.loaded = 1;
    if (!t.allocator) t.allocator = default_allocator(sp);
    // The arena gets its chunk callbacks and allocator before any table is read, because every
    // array and record is drawn from it.
    f_0029b0a0(r0 + offsetof(LayoutTables, arena), 0, layout::ARENA_CHUNK, img(0x0038df9c),
               StackArgs(sp, {img(0x0038dfd4), t.allocator}).sp);
    stream_retain(r1, sp);
    t.stream = r1;
    t.damaged = 0;
    // The size must be known before the directory is read, since Reader measures every seek and
    // count against it. The damaged flag is cleared first for the same reason: while set, it makes
    // every read fail.
    t.fileSize = lo32(vcall(r1, 8, 0, 0, 0, sp));
    if (!lo32(f_00398da0(r0, 0, 0, 0, sp))) return ret(0);
    // The answer is not used, so a font without a matching 'head' still loads.
    f_00391fe8(r0, 0, 0, 0, sp);
    f_003a25ec(r0, 0, 0, 0, sp);
    if (!t.damaged) f_0039ff00(r0, 0, 0, 0, sp);
    return ret(t.damaged ? 0 : 1);
}
