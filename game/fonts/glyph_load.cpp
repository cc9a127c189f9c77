// The glyph loading pipeline: one glyph of a font into a glyph outline element with its advance
// width and height in font units. Type 1, CFF, PFR and the stroke-based sfnt glyphs go to their
// back-ends; ordinary TrueType glyphs are parsed here from 'glyf' (simple outlines and composite
// component records) with their four phantom points. Also the glyph-offset index of the
// stroke-based glyph table.
//
// A glyph's bytes are read once from its range of 'glyf' and parsed in memory; every byte the
// parse needs must lie inside that range (10025 otherwise). Point counts above 32767 and
// instruction lengths of 32768 or more are refused as malformed data.
#include <emmintrin.h>

#include <cstring>

#include "game/fonts/glyph_path.h"

namespace {

constexpr u32 TAG_GLYF = sfnt_tag('g', 'l', 'y', 'f');
constexpr s32 FIRST_COMPONENT_WORDS = 1024;

GlyphElement& el(u32 e) { return ref<GlyphElement>(e); }

// The glyph's bytes in memory; reads past their end raise through the handler.
struct GlyphBytes {
    u32 data;
    u32 length;
    u32 pos;
    u32 memory;
    u32 sp;
    void need(u32 n) {
        if (pos > length || length - pos < n) scaler::raise(memory, SCALER_READ_PAST_END, sp);
    }
    u8 byte() {
        need(1);
        return ref<u8>(data + pos++);
    }
    u16 u16be() {
        need(2);
        const u16 v = u16(ref<u8>(data + pos) << 8 | ref<u8>(data + pos + 1));
        pos += 2;
        return v;
    }
    s16 s16be() { return s16(u16be()); }
};

// The element cleared with vector stores, written out (the string instruction a plain memset or a
// loop becomes here costs more to start than the whole clear).
void zero_element(GlyphElement& g) {
    static_assert(sizeof(GlyphElement) == 120);
    __m128i* p = reinterpret_cast<__m128i*>(&g);
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(p + 0, zero);
    _mm_storeu_si128(p + 1, zero);
    _mm_storeu_si128(p + 2, zero);
    _mm_storeu_si128(p + 3, zero);
    _mm_storeu_si128(p + 4, zero);
    _mm_storeu_si128(p + 5, zero);
    _mm_storeu_si128(p + 6, zero);
    _mm_storel_epi64(p + 7, zero);
}

u32 empty_element(u32 memory, s16 lsb, u16 advance, s16 tsb, u16 height, u32 sp) {
    StackArgs a(sp, {u32(height)});
    return lo32(f_003fd630(memory, u32(s32(lsb)), advance, u32(s32(tsb)), a.sp));
}

// Instructions of `length` bytes at the cursor: with hint they go to work block 3 and the element,
// otherwise they are skipped. Lengths of 32768 or more are malformed.
void take_instructions(u32 e, GlyphBytes& in, u16 length, u32 hint) {
    if (length >= 0x8000) scaler::raise(in.memory, SCALER_BAD_FONT_DATA, in.sp);
    in.need(length);
    if (hint && length > 0) {
        const u32 code = lo32(f_003f164c(in.memory, length, WORK_INSTRUCTIONS, 0, in.sp));
        std::memcpy(ptr<void>(code), ptr<u8>(in.data + in.pos), length);
        el(e).instructions = code;
        el(e).instructionLength = length;
    }
    in.pos += length;
}

void read_composite(u32 e, GlyphBytes& in, u32 hint) {
    const u32 memory = in.memory, sp = in.sp;
    s32 capacity = FIRST_COMPONENT_WORDS, used = 0;
    u32 words = scaler::tracked_alloc(memory, 2 * u32(capacity), sp);
    el(e).componentWords = words;
    el(e).componentWordCapacity = capacity;
    u16 flags = 0;
    do {
        if (capacity - used < 10) {
            capacity += capacity / 2;
            words = lo32(f_003f16c0(memory, words, 2 * u32(capacity), 0, sp));
            el(e).componentWords = words;
            el(e).componentWordCapacity = capacity;
        }
        auto word = [&]() {
            const u16 v = in.u16be();
            ref<u16>(words + 2 * u32(used++)) = v;
            return v;
        };
        flags = word();
        word();  // glyph index
        word();
        if (flags & 0x0001) word();
        const int transform = (flags & 0x0008) ? 1 : (flags & 0x0040) ? 2 : (flags & 0x0080) ? 4 : 0;
        for (int k = 0; k < transform; k++) word();
    } while (flags & 0x0020);
    el(e).componentWordCount = used;
    if (flags & 0x0100) take_instructions(e, in, in.u16be(), hint);
    f_003fc688(e, 0, 0, 0, sp);
    el(e).pointCount = 0;
}

u32 read_points(GlyphBytes in, u8* on, s16* ux, s16* uy, s32 n);

void read_simple(u32 e, GlyphBytes& in, s16 contours, u32 hint) {
    const u32 memory = in.memory, sp = in.sp;
    u32 first, last;
    if (contours <= 8) {
        first = e + offsetof(GlyphElement, inlineContours);
        last = first + 16;
    } else {
        first = scaler::tracked_alloc(memory, 4 * u32(contours), sp);
        last = first + 2 * u32(contours);
    }
    el(e).contourFirst = first;
    el(e).contourLast = last;
    el(e).contourCapacity = contours;
    s32 start = 0, end = -1;
    for (s32 k = 0; k < contours; k++) {
        end = in.u16be();
        ref<s16>(first + 2 * u32(k)) = s16(start);
        ref<s16>(last + 2 * u32(k)) = s16(end);
        start = end + 1;
    }
    const s32 n = end + 1;
    if (n > 0x7FFF) scaler::raise(memory, SCALER_BAD_FONT_DATA, sp);
    take_instructions(e, in, in.u16be(), hint);
    f_003fc688(e, u32(n), 0, 0, sp);
    GlyphElement& g = el(e);
    g.pointCount = s16(n);
    g.contourCount = contours;
    u8* on = ptr<u8>(g.pointFlags);
    in.pos = read_points(in, on, ptr<s16>(g.unitX), ptr<s16>(g.unitY), n);
}

// The flags, then the x and the y coordinates of n points; returns the cursor past them. The
// cursor is a copy, kept in registers: the stores to the points could otherwise alias the
// caller's and make every read load and store it again.
u32 read_points(GlyphBytes in, u8* on, s16* ux, s16* uy, s32 n) {
    // The flags first: kept whole while the coordinates are read, then reduced to bit 0.
    for (s32 k = 0; k < n;) {
        const u8 f = in.byte();
        on[k++] = f;
        if (f & 8) {
            u32 repeat = in.byte();
            while (repeat-- && k < n) on[k++] = f;
        }
    }
    s16 v = 0;
    for (s32 k = 0; k < n; k++) {
        const u8 f = on[k];
        if (f & 0x02) {
            const u8 d = in.byte();
            v = s16((f & 0x10) ? v + d : v - d);
        } else if (!(f & 0x10)) {
            v = s16(v + in.s16be());
        }
        ux[k] = v;
    }
    v = 0;
    for (s32 k = 0; k < n; k++) {
        const u8 f = on[k];
        if (f & 0x04) {
            const u8 d = in.byte();
            v = s16((f & 0x20) ? v + d : v - d);
        } else if (!(f & 0x20)) {
            v = s16(v + in.s16be());
        }
        uy[k] = v;
        on[k] = f & 1;
    }
    return in.pos;
}

u32 load_truetype(u32 font, u32 glyph, u32 hint, u16& advance_out, u16& height_out, u32 sp) {
    const ScalerFont& f = ref<ScalerFont>(font);
    const u32 memory = f.memory;
    const u32 entry = scaler::find_table(font, TAG_GLYF, sp);
    if (!entry || !f.loca || (!f.horizontalMetrics && !f.verticalMetrics) || glyph >= f.glyphCount)
        return empty_element(memory, 0, 0, 0, 0, sp);
    const LocaRecord& loca = ref<LocaRecord>(f.loca);
    if (s32(glyph) + 1 >= loca.count) return empty_element(memory, 0, 0, 0, 0, sp);
    const u32 start = ref<u32>(loca.offsets + 4 * glyph), next = ref<u32>(loca.offsets + 4 * (glyph + 1));

    s16 lsb = 0;
    u16 advance = u16(f.unitsPerEmCache);
    if (f.horizontalMetrics) {
        const GlyphMetrics& m = ref<GlyphMetrics>(f.horizontalMetrics);
        if (s32(glyph) < m.glyphCount) {
            lsb = ref<s16>(m.sideBearings + 2 * glyph);
            advance = ref<u16>(m.advances + 2 * glyph);
        }
    }
    s16 tsb = 0;
    u16 height = 0;
    if (f.verticalMetrics) {
        const GlyphMetrics& m = ref<GlyphMetrics>(f.verticalMetrics);
        if (s32(glyph) < m.glyphCount) {
            tsb = ref<s16>(m.sideBearings + 2 * glyph);
            height = ref<u16>(m.advances + 2 * glyph);
        }
    } else if (f.horizontalHeader) {
        const MetricsHeader& h = ref<MetricsHeader>(f.horizontalHeader);
        height = u16(h.ascender - h.descender + h.lineGap);
        tsb = s16(height / 10);
    }
    advance_out = advance;
    height_out = height;
    if (next <= start) return empty_element(memory, lsb, advance, tsb, height, sp);

    const SfntTableEntry& t = ref<SfntTableEntry>(entry);
    const u32 length = next - start;
    StackArgs a(sp, {1, 0});
    const u32 sub = lo32(f_003eb934(memory, f.stream, t.offset + start, length, a.sp));
    const ScalerFont& hf = ref<ScalerFont>(font);
    if (ref<HeadRecord>(hf.head).glyphDataFormat == 2000) {
        StackArgs b(sp, {u32(advance), u32(s32(tsb)), u32(height), hf.reserved2});
        const u32 e = lo32(f_003fd9d0(memory, sub, hint, u32(s32(lsb)), b.sp));
        scaler::close_stream(sub, sp);
        return e;
    }
    const u32 bytes = scaler::tracked_alloc(memory, length, sp);
    scaler::read_bytes(sub, bytes, s32(length), sp);
    GlyphBytes in{bytes, length, 0, memory, sp};

    const u32 e = lo32(f_003f164c(memory, sizeof(GlyphElement), WORK_ELEMENT, 0, sp));
    {
        GlyphElement& g = el(e);
        zero_element(g);
        g.memory = memory;
        g.curveOrder = 2;
    }
    const s16 contours = in.s16be();
    {
        GlyphElement& g = el(e);
        g.contourCount = contours;
        g.boundsXMin = in.s16be();
        g.boundsYMin = in.s16be();
        g.boundsXMax = in.s16be();
        g.boundsYMax = in.s16be();
    }
    if (contours == 0) {
        f_003fc5ec(e, 0, 0, 0, sp);
        scaler::tracked_free(memory, bytes, sp);
        scaler::close_stream(sub, sp);
        return empty_element(memory, lsb, advance, tsb, height, sp);
    }
    if (contours < 0)
        read_composite(e, in, hint);
    else
        read_simple(e, in, contours, hint);
    scaler::tracked_free(memory, bytes, sp);

    GlyphElement& g = el(e);
    const u32 n = u32(g.pointCount < 0 ? 0 : g.pointCount);
    s16* ux = ptr<s16>(g.unitX);
    s16* uy = ptr<s16>(g.unitY);
    const s16 x0 = s16(g.boundsXMin - lsb);
    const s16 x1 = s16(x0 + advance);
    const s16 x2 = s16((s32(x0) + s32(x1)) >> 1);
    const s16 y2 = s16(g.boundsYMax + tsb);
    ux[n] = x0, uy[n] = 0;
    ux[n + 1] = x1, uy[n + 1] = 0;
    ux[n + 2] = x2, uy[n + 2] = y2;
    ux[n + 3] = x2, uy[n + 3] = s16(y2 - s16(height));
    scaler::close_stream(sub, sp);
    return e;
}

}  // namespace

// Load a glyph: font, glyph index, hint; [sp] advance width out, [sp+4] advance height out (16-bit
// font units). Returns the element.
GUEST_FN(f_003ed71c) {
    const u32 font = r0, glyph = r1, hint = r2;
    const u32 width_out = r3, height_out = stack_arg(sp, 0);
    ref<u16>(width_out) = 0;
    ref<u16>(height_out) = 0;
    const ScalerFont& f = ref<ScalerFont>(font);
    u32 e = 0;
    if (f.type1) {
        const bool sized = f.ppemX != -1 && f.ppemY != -1;
        const s32 word = hint ? (sized ? (f.ppemX < f.ppemY ? f.ppemX : f.ppemY) : 0) : -1;
        StackArgs a(sp, {hint ? f.stemHinter : 0, u32(word)});
        e = lo32(f_0040cc64(f.type1, glyph, width_out, height_out, a.sp));
        if (el(e).pointCount <= 0) f_003f2450(ref<ScalerFont>(font).stemHinter, 0, 0, 0, sp);
    } else if (f.cff) {
        e = lo32(f_00408418(f.cff, glyph, width_out, height_out, sp));
    } else if (f.pfr) {
        StackArgs a(sp, {hint ? f.stemHinter : 0});
        e = lo32(f_00402350(f.pfr, glyph, width_out, height_out, a.sp));
        if (el(e).pointCount <= 0) f_003f2450(ref<ScalerFont>(font).stemHinter, 0, 0, 0, sp);
    } else if (f.head && ref<HeadRecord>(f.head).glyphDataFormat == 2002) {
        StackArgs a(sp, {height_out, 0, 0});
        e = lo32(f_00413f14(font, 0, glyph, width_out, a.sp));
    } else {
        u16 advance = 0, height = 0;
        e = load_truetype(font, glyph, hint, advance, height, sp);
        ref<u16>(width_out) = advance;
        ref<u16>(height_out) = height;
    }
    el(e).glyphIndex = u16(glyph);
    return ret(e);
}

// Data offset of a stroke-based glyph: SubtableIndex, stream, glyph. A segment whose glyph span
// gives a divisor of 0 is malformed.
GUEST_FN(f_003ee858) {
    const SubtableIndex& t = ref<SubtableIndex>(r0);
    const u32 stream = r1;
    const s32 glyph = s32(r2);
    s32 c = 255;
    const u32 at = t.correctionStart + u32(glyph);
    if (at < lo32(f_003eb234(stream, 0, 0, 0, sp))) {
        scaler::seek(stream, at, sp);
        u8 b = 0;
        scaler::read_bytes(stream, gaddr(&b), 1, sp);
        c = b;
    }
    const SubtableSegment* seg = ptr<SubtableSegment>(t.segments);
    s32 first, divisor, mid = 0;
    if (t.segmentCount < 2) {
        first = 0;
        divisor = 65535;
    } else {
        s32 low = 0, high = s32(t.segmentCount) - 2;
        while (low <= high) {
            mid = (low + high + 1) / 2;
            if (glyph < seg[mid].firstGlyph)
                high = mid - 1;
            else if (glyph < seg[mid + 1].firstGlyph)
                break;
            else
                low = mid + 1;
        }
        first = seg[mid].firstGlyph;
        divisor = s32(u16(seg[mid + 1].firstGlyph - 1)) - first;
    }
    if (t.segmentCount == 0) scaler::raise(t.memory, SCALER_BAD_FONT_DATA, sp);
    if (divisor == 0) scaler::raise(t.memory, SCALER_BAD_FONT_DATA, sp);
    const s32 span = seg[mid].span;
    const s32 result = gpath::div(s32(u32(glyph - first) * u32(span)), divisor) + seg[mid].base - c;
    return ret(u32(result));
}
