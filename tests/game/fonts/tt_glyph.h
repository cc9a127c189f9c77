// A simple TrueType glyph read straight from a font file's 'glyf' table (composites are not read),
// laid out as a glyph outline element over host arrays with its four phantom points, scaled by a
// hinting state's own scale function, ready for the state's glyph program run.
#pragma once

#include <vector>

#include "font_test_util.h"

namespace ftest {

// Holds byte offsets of the tables within the font and a borrowed pointer to its bytes, which must
// outlive this object.
struct SfntTables {
    const Bytes* b = nullptr;
    u32 glyf = 0, loca = 0, hmtx = 0, hhea = 0, head = 0;
    bool long_loca = false;
    u16 metrics = 0;
    explicit SfntTables(const Bytes& bytes) : b(&bytes) {
        glyf = table_offset(bytes, 0, "glyf");
        loca = table_offset(bytes, 0, "loca");
        hmtx = table_offset(bytes, 0, "hmtx");
        hhea = table_offset(bytes, 0, "hhea");
        head = table_offset(bytes, 0, "head");
        long_loca = be16(&bytes[head + 50]) != 0;
        metrics = be16(&bytes[hhea + 34]);
    }
    u32 glyph_offset(u32 g) const {
        const Bytes& d = *b;
        // The short format stores half the offset: an entry of 100 means byte 200.
        return long_loca ? be32(&d[loca + 4 * g]) : 2u * be16(&d[loca + 2 * g]);
    }
    // Reads entry g + 1 as well; the loca table has one more entry than there are glyphs, so the
    // last glyph has a length too.
    u32 glyph_length(u32 g) const { return glyph_offset(g + 1) - glyph_offset(g); }
};

// Use a new object for each glyph, because read() appends to the vectors without clearing them.
// lay_out() may run again for another size, since it rebuilds the scaled arrays from the unscaled
// ones. The element holds addresses into these vectors, so the object must stay in place while the
// element is in use.
struct SimpleGlyph {
    s16 contours = 0, xmin = 0, ymax = 0;
    std::vector<s16> ux, uy, ends, starts;
    std::vector<u8> flags;
    Bytes code;
    std::vector<s32> sx, sy;
    GlyphElement e{};

    // False for empty and composite glyphs.
    bool read(const SfntTables& t, u32 g) {
        const Bytes& d = *t.b;
        if (t.glyph_length(g) < 10) return false;
        u32 p = t.glyf + t.glyph_offset(g);
        contours = s16(be16(&d[p]));
        if (contours <= 0) return false;
        xmin = s16(be16(&d[p + 2]));
        ymax = s16(be16(&d[p + 8]));
        p += 10;
        for (s16 k = 0; k < contours; k++, p += 2) ends.push_back(s16(be16(&d[p])));
        const u32 n = u32(ends.back()) + 1;
        const u16 length = be16(&d[p]);
        p += 2;
        code.assign(d.begin() + p, d.begin() + p + length);
        p += length;
        while (flags.size() < n) {
            const u8 f = d[p++];
            flags.push_back(f);
            if (f & 8)
                for (u8 r = d[p++]; r > 0; r--) flags.push_back(f);
        }
        // Cuts off repeats that run past the last point, so that flags stay parallel to the
        // coordinates.
        flags.resize(n);
        s32 v = 0;
        for (u32 k = 0; k < n; k++) {
            const u8 f = flags[k];
            // With bit 2 set the delta is one byte and bit 16 gives its sign, set meaning
            // positive. Without bit 2, a set bit 16 means no change, and a clear one means that a
            // signed two-byte delta follows. A byte 5 under flag 2 alone moves x by -5.
            if (f & 2) {
                v += (f & 16) ? d[p] : -s32(d[p]);
                p++;
            } else if (!(f & 16)) {
                v += s16(be16(&d[p]));
                p += 2;
            }
            ux.push_back(s16(v));
        }
        v = 0;
        for (u32 k = 0; k < n; k++) {
            const u8 f = flags[k];
            if (f & 4) {
                v += (f & 32) ? d[p] : -s32(d[p]);
                p++;
            } else if (!(f & 32)) {
                v += s16(be16(&d[p]));
                p += 2;
            }
            uy.push_back(s16(v));
        }
        // Keeps the on-curve bit. This has to wait until here because both coordinate loops need
        // the other bits.
        for (u8& f : flags) f &= 1;
        // Phantom points: origin and advance, then the vertical ones from the line metrics.
        const u32 m = g < t.metrics ? g : t.metrics - 1u;
        const u16 advance = be16(&d[t.hmtx + 4 * m]);
        // Glyphs past the metrics count share the last advance and have only a bearing, stored
        // after the full entries. With 3 metrics, glyph 5 finds its bearing at byte 4 * 3 + 2 * (5
        // - 3) = 16.
        const s16 lsb = g < t.metrics ? s16(be16(&d[t.hmtx + 4 * m + 2]))
                                      : s16(be16(&d[t.hmtx + 4 * t.metrics + 2 * (g - t.metrics)]));
        const s16 ascender = s16(be16(&d[t.hhea + 4])), descender = s16(be16(&d[t.hhea + 6]));
        const s16 origin = s16(xmin - lsb);
        for (const auto& [x, y] :
             {std::pair<s16, s16>{origin, 0}, {s16(origin + advance), 0}, {0, ascender}, {0, descender}}) {
            ux.push_back(x);
            uy.push_back(y);
            flags.push_back(0);
        }
        s16 s = 0;
        for (s16 end : ends) {
            starts.push_back(s);
            s = s16(end + 1);
        }
        return true;
    }

    // Scales by the state's scale function and fills the element.
    void lay_out(u32 state) {
        const HintingState& h = ref<HintingState>(state);
        const u32 global = state + offsetof(HintingState, stack);
        sx.clear();
        sy.clear();
        for (size_t k = 0; k < ux.size(); k++) {
            sx.push_back(s32(lo32(call_ind(h.scaleFunction, global, u32(s32(ux[k]))))));
            sy.push_back(s32(lo32(call_ind(h.scaleFunction, global, u32(s32(uy[k]))))));
        }
        e = GlyphElement{};
        e.contourCount = contours;
        // The four phantom points are left out of the count, though the arrays hold them right
        // after the real points.
        e.pointCount = s16(ux.size() - 4);
        e.contourFirst = gaddr(starts.data());
        e.contourLast = gaddr(ends.data());
        e.unitX = gaddr(ux.data());
        e.unitY = gaddr(uy.data());
        e.pointFlags = gaddr(flags.data());
        e.scaledX = gaddr(sx.data());
        e.scaledY = gaddr(sy.data());
        e.instructions = code.empty() ? 0 : gaddr(code.data());
        e.instructionLength = s32(code.size());
    }
};

}  // namespace ftest
