// Glyph rendering through the font scaler's render entry (the text engine's flags: by glyph index,
// bitmap, rounded, hinted or not; grey output) against FreeType rendering the same glyphs of DejaVu
// Sans at the same sizes, hinted with its full TrueType interpreter or unhinted, at 12, 24 and 48
// pixels. Glyphs per second of each give the ratio.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "game/fonts/scaler_types.h"
#include "host.h"
#include "protos.h"
#include "ratios.h"

namespace {

// The scaler gets this file as bytes in memory and FreeType opens it by path, so both render the
// same outlines.
const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A request for 0 bytes becomes 1, because malloc(0) may return null, which would look like a
// failed allocation.
u64 host_alloc(u32 size, u32, u32, u32, u32) { return gaddr(std::malloc(size ? size : 1)); }
u64 host_free(u32 p, u32, u32, u32, u32) {
    std::free(ptr<void>(p));
    return 0;
}
// realloc with size 0 may free the block and return null; asking for 1 byte keeps a live block.
u64 host_realloc(u32 p, u32 size, u32, u32, u32) {
    return gaddr(std::realloc(ptr<void>(p), size ? size : 1));
}

// Owns one font opened at one size. The file's bytes are a member because the stream is made over
// their address, and members are destroyed only after the destructor body has closed the stream.
struct Scaler {
    std::vector<u8> bytes;
    u32 source = 0, memory = 0, stream = 0, font = 0, instance = 0;
    // Initialised before the constructor body runs, so it holds the hooks as they were before
    // f_003f2134 installs the host ones.
    ScalerRawHooks hooks_before = g_scaler_raw_hooks;  // another benchmark's, put back at the end
    explicit Scaler(s32 ppem) {
        std::ifstream in(kFont, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        const u32 sp = g_sp0;
        f_003f2134(make_stub("bench_font_alloc", &host_alloc), make_stub("bench_font_free", &host_free),
                   make_stub("bench_font_realloc", &host_realloc), 0, sp);
        s32 e = 0;
        source = lo32(f_003f11a0(gaddr(&e), 16, 0, 0, sp));
        stream = lo32(f_003eb47c(source, gaddr(bytes.data()), u32(bytes.size()), gaddr(&e), sp));
        memory = lo32(f_003f11a0(gaddr(&e), 96, 0, 0, sp));
        // Each step feeds the next: the format comes from the stream, the font from format and
        // stream, and the instance from the font.
        const u32 format = lo32(f_003def60(stream, gaddr(&e), 0, 0, sp));
        StackArgs a(sp, {0, 0, gaddr(&e)});
        font = lo32(f_003f0604(memory, format, 0, stream, a.sp));
        instance = lo32(f_003df5f4(memory, font, gaddr(&e), 0, sp));
        // Set before any render, so that the output is grey like FreeType's.
        ref<ScalerInstance>(instance).greyLevels8 = 1;
        // A 2x2 matrix in 16.16 fixed point, where 0x10000 is 1.0: the glyphs are neither scaled
        // nor slanted beyond the pixel size.
        static const s32 identity[4] = {0x10000, 0, 0, 0x10000};
        StackArgs s(sp, {gaddr(identity), 1, gaddr(&e)});
        f_003e1c78(instance, 1, u32(ppem), u32(ppem), s.sp);
        if (e) std::abort();
    }
    // Takes things down in reverse: the instance, its font, the stream, then the two blocks they
    // were built with. The hooks go back last, because this memory came from the host hooks and
    // must be released through them.
    ~Scaler() {
        const u32 sp = g_sp0;
        s32 e = 0;
        f_003df1ec(instance, gaddr(&e), 0, 0, sp);
        f_003f03a8(font, gaddr(&e), 0, 0, sp);
        f_003eb298(stream, gaddr(&e), 0, 0, sp);
        f_003f1468(source, 0, 0, 0, sp);
        f_003f1468(memory, 0, 0, 0, sp);
        g_scaler_raw_hooks = hooks_before;
    }
    // The text engine's flags (by glyph index, bitmap, rounded), with or without hinting.
    void render(u32 glyph, bool hinted) {
        s32 e = 0;
        // The two flag words differ in one bit: 11 is 8+2+1, and 139 adds 128, which turns hinting
        // on.
        StackArgs a(g_sp0, {3, hinted ? 139u : 11u, gaddr(&e)});
        f_003e157c(instance, glyph, 0, 0, a.sp);
        if (e) std::abort();
        benchmark::DoNotOptimize(ref<ScalerInstance>(instance).bitmap);
        f_003df308(instance, 1, gaddr(&e), 0, g_sp0);
    }
};

// The printable ASCII glyphs.
std::vector<u32> glyph_set(FT_Face face) {
    std::vector<u32> glyphs;
    // 94 characters, from 0x21 to 0x7E; the space is left out as it has no outline to draw.
    for (u32 c = 0x21; c < 0x7F; c++) glyphs.push_back(FT_Get_Char_Index(face, c));
    return glyphs;
}

void BM_GlyphRenderScaler(benchmark::State& state) {
    const s32 ppem = s32(state.range(0));
    const bool hinted = state.range(1) != 0;
    // Opening and sizing the font happens outside the timed loop.
    Scaler scaler(ppem);
    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_Face face;
    FT_New_Face(lib, kFont, 0, &face);
    // FreeType serves here only to turn characters into glyph indices, so that both benchmarks
    // render the same list.
    const std::vector<u32> glyphs = glyph_set(face);
    for (auto _ : state)
        for (u32 g : glyphs) scaler.render(g, hinted);
    // One item is one glyph, so the reported rate is glyphs per second.
    state.SetItemsProcessed(state.iterations() * s64(glyphs.size()));
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}
// Gives six runs, named by size and hinting, such as BM_GlyphRenderScaler/12/0. The ratios below
// look runs up by these names, so a changed argument list needs changed ratios.
BENCHMARK(BM_GlyphRenderScaler)->ArgsProduct({{12, 24, 48}, {0, 1}});

void BM_GlyphRenderFreeType(benchmark::State& state) {
    FT_Library lib;
    FT_Init_FreeType(&lib);
    // Version 35 carries out the font's instructions in both directions, while version 40 ignores
    // most horizontal ones and would do different work.
    FT_UInt version = TT_INTERPRETER_VERSION_35;
    FT_Property_Set(lib, "truetype", "interpreter-version", &version);
    FT_Face face;
    FT_New_Face(lib, kFont, 0, &face);
    // A width of 0 means the same as the height.
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(state.range(0)));
    // With hinting on, the auto-hinter is kept out so that the font's own instructions do the
    // work.
    const FT_Int32 hinting = state.range(1) ? FT_LOAD_NO_AUTOHINT : FT_LOAD_NO_HINTING;
    const std::vector<u32> glyphs = glyph_set(face);
    for (auto _ : state)
        for (u32 g : glyphs) {
            // Embedded bitmaps are ignored, so the outline is rendered each time. The glyph slot
            // belongs to the face and is reused by the next load, so nothing is freed here.
            if (FT_Load_Glyph(face, g, FT_LOAD_RENDER | FT_LOAD_NO_BITMAP | hinting)) std::abort();
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    state.SetItemsProcessed(state.iterations() * s64(glyphs.size()));
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}
BENCHMARK(BM_GlyphRenderFreeType)->ArgsProduct({{12, 24, 48}, {0, 1}});

// Each ratio pairs runs of equal size and hinting; the last part of the name is 0 for unhinted and
// 1 for hinted.
BENCH_RATIO("scaler / FreeType glyphs per second: 12 px unhinted", "BM_GlyphRenderScaler/12/0",
            "BM_GlyphRenderFreeType/12/0", true, 1.0);
BENCH_RATIO("scaler / FreeType glyphs per second: 24 px unhinted", "BM_GlyphRenderScaler/24/0",
            "BM_GlyphRenderFreeType/24/0", true, 1.0);
BENCH_RATIO("scaler / FreeType glyphs per second: 48 px unhinted", "BM_GlyphRenderScaler/48/0",
            "BM_GlyphRenderFreeType/48/0", true, 1.0);
BENCH_RATIO("scaler / FreeType glyphs per second: 12 px hinted", "BM_GlyphRenderScaler/12/1",
            "BM_GlyphRenderFreeType/12/1", true, 1.0);
BENCH_RATIO("scaler / FreeType glyphs per second: 24 px hinted", "BM_GlyphRenderScaler/24/1",
            "BM_GlyphRenderFreeType/24/1", true, 1.0);
BENCH_RATIO("scaler / FreeType glyphs per second: 48 px hinted", "BM_GlyphRenderScaler/48/1",
            "BM_GlyphRenderFreeType/48/1", true, 1.0);

}  // namespace
