// Helpers of the glyph path tests: rendering one glyph through the public render entry, reading
// the glyph result back as host data, the same glyph from FreeType, coverage comparison of two
// bitmaps placed by their bearings, and a small PNG writer for contact sheets.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_BBOX_H

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "font_test_util.h"
#include "game/fonts/glyph_path.h"

namespace ftest {

// A rendered glyph: metrics in whole pixels (advance in 16.16), and its inked pixels.
struct Glyph {
    // When this is non-zero, width, rows and advance are still zero and value is empty.
    // FreeType::render may already have filled the box, since it measures the outline before it
    // rasterises.
    s32 error = 0;
    // Top is measured upwards from the baseline, so bitmap row y lies at height top - y; overlap
    // relies on this.
    s32 left = 0, top = 0;  // pixels
    s32 width = 0, rows = 0;
    s32 advance = 0;  // 16.16
    // The box of the exact outline rounded out to whole pixels (FreeType's glyphs), else the
    // bitmap's own box.
    s32 box_left = 0, box_top = 0, box_width = 0, box_rows = 0;
    // Rows are packed top row first without padding, whatever row stride the source bitmap had.
    std::vector<u8> value;  // width x rows, 0..255 (mono: 0 or 255)
    // Ink means at least half coverage. The position is not checked, so x and y must lie inside
    // width and rows.
    bool ink(s32 x, s32 y) const { return value[size_t(y) * size_t(width) + size_t(x)] >= 128; }
};

inline void set_size(Face& face, s32 ppem, u32 hinting = 1) {
    s32 e = 0;
    static const s32 identity[4] = {0x10000, 0, 0, 0x10000};
    StackArgs a(sp(), {gaddr(identity), 1, gaddr(&e)});
    f_003e1c78(face.instance, hinting, u32(ppem), u32(ppem), a.sp);
    EXPECT_EQ(e, 0);
}

// Renders through the render entry (the offsets in 26.6, y as its low byte) and copies the
// result out, then releases the glyph.
inline Glyph render_ours(Face& face, u32 glyph, u8 mode, u32 flags, s32 off_x = 0, s32 off_y = 0) {
    Glyph g;
    StackArgs a(sp(), {mode, flags, gaddr(&g.error)});
    f_003e157c(face.instance, glyph, u32(off_x), u32(off_y) & 0xFF, a.sp);
    if (g.error) return g;
    const ScalerInstance& i = face.inst();
    // The shift turns 26.6 into whole pixels and rounds down, also below zero: -65 becomes -2.
    g.left = i.left >> 6;
    g.top = i.top >> 6;
    g.width = s32(i.width);
    g.rows = s32(i.rows);
    g.advance = i.advance.x;
    // A glyph without a bitmap, or with an empty one, keeps its advance and bearings but gets zero
    // width and rows, so value always holds exactly width * rows bytes.
    if (i.bitmap && g.width > 0 && g.rows > 0) {
        g.value.resize(size_t(g.width) * size_t(g.rows));
        const u8* b = ptr<u8>(i.bitmap);
        for (s32 y = 0; y < g.rows; y++)
            for (s32 x = 0; x < g.width; x++) {
                const u8* row = b + size_t(y) * i.rowBytes;
                // Mode 0 packs eight pixels to a byte, leftmost in the highest bit: x = 10 tests
                // byte 1 with mask 0x20.
                g.value[size_t(y) * size_t(g.width) + size_t(x)] =
                    mode == 0 ? ((row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0) : row[x];
            }
    } else {
        g.width = g.rows = 0;
    }
    g.box_left = g.left, g.box_top = g.top, g.box_width = g.width, g.box_rows = g.rows;
    s32 e = 0;
    f_003df308(face.instance, 1, gaddr(&e), 0, sp());
    return g;
}

// Owns one library and one face opened from it; copying is deleted because the destructor frees
// both.
struct FreeType {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    // v35: the full TrueType interpreter.
    explicit FreeType(const std::string& path, bool classic = true) {
        FT_Init_FreeType(&lib);
        if (classic) {
            FT_UInt version = TT_INTERPRETER_VERSION_35;
            FT_Property_Set(lib, "truetype", "interpreter-version", &version);
        }
        FT_New_Face(lib, path.c_str(), 0, &face);
    }
    ~FreeType() {
        // The face has to go first, because FT_Done_FreeType also destroys whatever the library
        // still owns.
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
    FreeType(const FreeType&) = delete;
    FreeType& operator=(const FreeType&) = delete;

    Glyph render(u32 glyph, s32 ppem, bool hinted, bool mono) {
        Glyph g;
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(ppem));
        // Embedded bitmaps are ignored so that there is an outline to measure, and the autohinter
        // is off so that only the font's own hinting can move points.
        FT_Int32 flags = FT_LOAD_NO_BITMAP | FT_LOAD_NO_AUTOHINT;
        flags |= hinted ? 0 : FT_LOAD_NO_HINTING;
        if (mono) flags |= FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME;
        g.error = FT_Load_Glyph(face, glyph, flags);
        if (g.error) return g;
        const FT_GlyphSlot s = face->glyph;
        FT_BBox box{};
        // This measures the curves themselves, not their control points, and runs while the slot
        // is still in outline form; FT_Render_Glyph below turns it into a bitmap.
        FT_Outline_Get_BBox(&s->outline, &box);
        // Minimums round down and maximums round up: xMin -10 and xMax 130 give left -1, right 3
        // and width 4.
        g.box_left = s32(box.xMin >> 6);
        g.box_top = s32((box.yMax + 63) >> 6);
        g.box_width = s32((box.xMax + 63) >> 6) - g.box_left;
        g.box_rows = g.box_top - s32(box.yMin >> 6);
        if (s->outline.n_points == 0) g.box_left = g.box_top = g.box_width = g.box_rows = 0;
        g.error = FT_Render_Glyph(s, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL);
        if (g.error) return g;
        g.left = s->bitmap_left;
        g.top = s->bitmap_top;
        g.width = s32(s->bitmap.width);
        g.rows = s32(s->bitmap.rows);
        // From 26.6 to 16.16 is a factor of 1024: 640 (ten pixels) becomes 655360, or 10 << 16.
        g.advance = s32(s->advance.x) * 1024;
        g.value.resize(size_t(g.width) * size_t(g.rows));
        for (s32 y = 0; y < g.rows; y++) {
            const u8* row = s->bitmap.buffer + s32(y) * s->bitmap.pitch;
            for (s32 x = 0; x < g.width; x++)
                g.value[size_t(y) * size_t(g.width) + size_t(x)] =
                    mono ? ((row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0) : row[x];
        }
        return g;
    }
};

// Inked pixels of both glyphs placed by their bearings: (intersection, union).
inline std::pair<u32, u32> overlap(const Glyph& a, const Glyph& b) {
    // Keys are pixel positions relative to the glyph origin, y upwards. Bit 1 marks ink of a and
    // bit 2 ink of b, so 3 means both, and the number of cells is the union. Two blank glyphs give
    // (0, 0), which matters to a caller forming a ratio.
    std::map<std::pair<s32, s32>, int> cells;
    for (s32 y = 0; y < a.rows; y++)
        for (s32 x = 0; x < a.width; x++)
            if (a.ink(x, y)) cells[{a.left + x, a.top - y}] |= 1;
    for (s32 y = 0; y < b.rows; y++)
        for (s32 x = 0; x < b.width; x++)
            if (b.ink(x, y)) cells[{b.left + x, b.top - y}] |= 2;
    u32 both = 0;
    for (const auto& c : cells)
        if (c.second == 3) both++;
    return {both, u32(cells.size())};
}

// A grey image written as an 8-bit greyscale PNG (stored deflate blocks, no compression).
struct GreyImage {
    s32 width, height;
    std::vector<u8> pixels;
    GreyImage(s32 w, s32 h) : width(w), height(h), pixels(size_t(w) * size_t(h), 255) {}
    // The point (x0, y0) is where the bitmap's top left pixel goes; the bearings are not applied.
    // Pixels outside the image are dropped.
    void put(s32 x0, s32 y0, const Glyph& g) {
        for (s32 y = 0; y < g.rows; y++)
            for (s32 x = 0; x < g.width; x++) {
                const s32 px = x0 + x, py = y0 + y;
                if (px < 0 || py < 0 || px >= width || py >= height) continue;
                u8& p = pixels[size_t(py) * size_t(width) + size_t(px)];
                const u8 v = u8(255 - g.value[size_t(y) * size_t(g.width) + size_t(x)]);
                // The darker value wins, so overlapping glyphs don't erase each other: coverage
                // 200 gives 55, which replaces white but not black.
                if (v < p) p = v;
            }
    }
    bool write(const std::string& path) const {
        auto crc = [](const std::vector<u8>& d) {
            u32 c = 0xFFFFFFFFu;
            for (u8 b : d) {
                c ^= b;
                // The subtraction yields all ones when the low bit is set and zero otherwise, so
                // the polynomial is applied without a branch.
                for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
            }
            return ~c;
        };
        auto be = [](std::vector<u8>& o, u32 v) {
            for (int s = 24; s >= 0; s -= 8) o.push_back(u8(v >> s));
        };
        auto chunk = [&](std::vector<u8>& out, const char* tag, const std::vector<u8>& data) {
            // The length counts the data alone, while the checksum covers the tag and the data.
            be(out, u32(data.size()));
            std::vector<u8> body(tag, tag + 4);
            body.insert(body.end(), data.begin(), data.end());
            out.insert(out.end(), body.begin(), body.end());
            be(out, crc(body));
        };
        std::vector<u8> raw;
        for (s32 y = 0; y < height; y++) {
            // Each scanline starts with its filter type; 0 means the pixels are stored unfiltered.
            raw.push_back(0);
            raw.insert(raw.end(), pixels.begin() + y * width, pixels.begin() + (y + 1) * width);
        }
        std::vector<u8> z{0x78, 0x01};
        // A stored block holds at most 65535 bytes, and only the last one carries the final flag:
        // 70000 bytes become blocks of 65535 and 4465. The test for at == 0 lets empty input still
        // produce one final block.
        for (size_t at = 0; at < raw.size() || at == 0;) {
            const size_t n = std::min<size_t>(65535, raw.size() - at);
            z.push_back(at + n >= raw.size() ? 1 : 0);
            // Length and its complement go low byte first, unlike the big-endian PNG fields.
            z.push_back(u8(n)), z.push_back(u8(n >> 8)), z.push_back(u8(~n)), z.push_back(u8(~n >> 8));
            z.insert(z.end(), raw.begin() + s32(at), raw.begin() + s32(at + n));
            at += n;
            if (n == 0) break;
        }
        u32 a = 1, b = 0;
        // Adler-32 of the uncompressed bytes, as zlib requires; b must add the already updated a.
        for (u8 v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
        be(z, b << 16 | a);
        std::vector<u8> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        std::vector<u8> header;
        be(header, u32(width));
        be(header, u32(height));
        // Bit depth 8 and colour type 0 (greyscale), then the default compression and filter
        // methods and no interlacing.
        header.insert(header.end(), {8, 0, 0, 0, 0});
        chunk(png, "IHDR", header);
        chunk(png, "IDAT", z);
        chunk(png, "IEND", {});
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
        // Closing comes first in the expression so that it happens even after a short write, and a
        // failed final flush also counts as failure.
        return std::fclose(f) == 0 && ok;
    }
};

}  // namespace ftest
