// Measuring and drawing a 1,000-character paragraph with a font handle over DejaVu Sans at 16
// pixels (the string's width, then the string drawn into an 8-bit Image2D), against FreeType
// rendering the same characters and copying their bitmaps into a buffer of the same size.
// Microseconds per paragraph of each give the ratio.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/core/heap.h"
#include "game/fonts/scaler_types.h"
#include "game/text/types.h"
#include "host.h"
#include "protos.h"

// Two benchmarks share one generated string. On the guest side, the Paragraph constructor installs
// allocation hooks and a settings provider, loads the font file into a registry, gets a face for
// the handle, then builds the text and an image sized from its measured width. Its destructor
// undoes the global settings, so it has to run before other benchmarks use them. The FreeType side
// opens the same file itself and touches none of that state.
extern u32 vt_FontHandle[16];

namespace {

using namespace textengine;

const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr float kSize = 16.0f;
constexpr s32 kHeight = 24;

std::u16string paragraph() {
    const std::u16string words[] = {u"Quick", u"brown", u"foxes", u"jump",  u"over",  u"lazy",
                                    u"dogs,", u"while", u"Ωμέγα", u"λόγος", u"and",   u"Жизнь",
                                    u"ёлка",  u"wait.", u"Text",  u"flows", u"along", u"lines"};
    std::u16string p;
    // Whole words are added until the length reaches 1000, then the resize cuts the last one, so
    // the result is exactly the 1000 characters both benchmarks report as items.
    for (size_t i = 0; p.size() < 1000; i++) {
        if (!p.empty()) p += u' ';
        p += words[i % std::size(words)];
    }
    p.resize(1000);
    return p;
}

// A zero size becomes 1 because malloc(0) may return null, which a caller could take for a failed
// allocation.
u64 host_alloc(u32 size, u32, u32, u32, u32) { return gaddr(std::malloc(size ? size : 1)); }
u64 host_free(u32 p, u32, u32, u32, u32) {
    std::free(ptr<void>(p));
    return 0;
}
// realloc with size 0 may free the block; asking for 1 byte keeps it a live allocation.
u64 host_realloc(u32 p, u32 size, u32, u32, u32) {
    return gaddr(std::realloc(ptr<void>(p), size ? size : 1));
}

// The settings provider the handle asks: metric scale 1, no double-size mode.
u64 provider_slot(u32, u32, u32, u32, u32) { return 0; }
u64 provider_scale(u32, u32, u32, u32, u32) { return fbits(1.0f); }

// An image holder: its slot 2 answers the address of the word that holds the Image2D.
u64 holder_image(u32 self, u32, u32, u32, u32) { return self + 4; }

struct Paragraph {
    std::vector<u8> bytes;
    // The 8 spare bytes leave room to round the start up to a multiple of 8: an address ending in
    // 4 moves up by 4, one ending in 1 by 7.
    std::vector<u8> registry = std::vector<u8>(sizeof(FontRegistry) + 8);
    u32 reg = 0;
    u32 provider_table[11] = {};
    u32 provider[1] = {};
    u32 holder_table[3] = {};
    u32 holder[2] = {};
    FontHandle h{};
    WString text{};
    u32 image = 0;
    s32 width = 0;
    // What another benchmark of the run may have set, put back at the end.
    ScalerRawHooks hooks_before = g_scaler_raw_hooks;
    // Read in the constructor body just before the provider is replaced, whereas hooks_before is
    // copied by its initializer, before the body changes the hooks.
    u32 provider_before = 0;

    Paragraph() {
        const u32 sp = g_sp0;
        std::ifstream in(kFont, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // Must come before the registry is set up, which is handed g_default_allocator.
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp);
        f_003f2134(make_stub("bench_text_alloc", &host_alloc), make_stub("bench_text_free", &host_free),
                   make_stub("bench_text_realloc", &host_realloc), 0, sp);
        for (u32& slot : provider_table) slot = make_stub("bench_text_provider", &provider_slot);
        // Overrides one slot after the loop has pointed them all at the stub that answers 0, so
        // the order matters.
        provider_table[4] = make_stub("bench_text_scale", &provider_scale);
        provider[0] = gaddr(provider_table);
        provider_before = lo32(f_00348200(0, 0, 0, 0, sp));
        f_003481ec(gaddr(provider), 0, 0, 0, sp);
        for (u32& slot : holder_table) slot = make_stub("bench_text_holder", &holder_image);
        holder[0] = gaddr(holder_table);

        reg = (gaddr(registry.data()) + 7) & ~7u;
        f_00398b78(reg, g_default_allocator, 0, 0, sp);
        f_0038e690(reg, 0, 0, 0, sp);
        const u32 stream = lo32(f_0027e8e8(52, 0, 0, 0, sp));
        f_00279bd0(stream, gaddr(bytes.data()), u32(bytes.size()), 1, StackArgs(sp, {0, 0, 0}).sp);
        vcall(stream, 2, 0, 0, 0, sp);
        f_003a6714(reg, stream, KIND_SCALER, 0, sp);
        vcall(stream, 3, 0, 0, 0, sp);

        TextStyle style;
        f_00398a34(gaddr(&style), 0, 0, 0, sp);
        const char16_t family[] = u"DejaVu Sans";
        for (u32 i = 0; family[i]; i++) style.names[0][i] = u16(family[i]);
        style.size = kSize;
        style.rendering = 1;
        h.vtable = gaddr(vt_FontHandle);
        h.face = lo32(f_00399c40(reg, gaddr(&style), 0, 0, StackArgs(sp, {0xFFFF, u32(-1), 0}).sp));
        // The next call goes through the face's vtable, so a zero face ends the run here.
        if (!h.face) std::abort();
        vcall(h.face, 13, gaddr(h.metrics), 0, 0, sp);

        const std::u16string p = paragraph();
        f_00348210(gaddr(&text.alloc), 0, 0, 0, sp);
        // The end address counts bytes, two per UTF-16 unit: 1000 characters end 2000 bytes after
        // the start.
        f_0003dbb0(gaddr(&text), gaddr(p.data()), gaddr(p.data()) + 2 * u32(p.size()), 0, sp);
        // Needs the face, metrics and text already in place; the fraction is dropped and 8 pixels
        // of room added.
        width = s32(measure()) + 8;
        image = lo32(f_003632e8(0, 0, 0, 0, sp));
        vcall(image, 3, 0, 0, 0, sp);
        f_00363704(image, 96, u32(width), u32(kHeight), sp);
        // holder_image answers self + 4, the address of this word, so it must be set before the
        // first draw.
        holder[1] = image;
        // The figure means something only when the paragraph has a width and leaves ink.
        draw();
        const u8* px = ptr<u8>(lo32(f_0036300c(image, 0, 0, 0, sp)));
        s32 ink = 0;
        // Treats the pixels as one byte each with no padding between rows.
        for (s32 i = 0; i < width * kHeight; i++) ink += px[i] != 0;
        if (width < 1000 || ink < 1000) std::abort();
    }
    ~Paragraph() {
        const u32 sp = g_sp0;
        f_00048dc4(gaddr(&text), 0, 0, 0, sp);
        // The face is let go while its registry still exists; the registry is torn down two calls
        // later.
        vcall(h.face, 4, 0, 0, 0, sp);
        f_0038e690(0, 0, 0, 0, sp);
        f_0039dda4(reg, 0, 0, 0, sp);
        f_003481ec(provider_before, 0, 0, 0, sp);
        g_scaler_raw_hooks = hooks_before;
    }
    // The width comes back as float bits in the low 32 bits of the result, hence asf rather than a
    // numeric conversion.
    float measure() { return asf(lo32(vcall(gaddr(&h), 7, gaddr(&text), 0, 0, g_sp0))); }
    void draw() {
        f_0038aa30(gaddr(&h), gaddr(holder), gaddr(&text), fbits(0.0f), StackArgs(g_sp0, {fbits(6.0f)}).sp);
    }
};

void BM_TextParagraphMeasureDraw(benchmark::State& state) {
    // Built and destroyed outside the timed loop; the library may call this function several times
    // while choosing an iteration count, and each call sets up and restores afresh.
    Paragraph p;
    for (auto _ : state) {
        benchmark::DoNotOptimize(p.measure());
        p.draw();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_TextParagraphMeasureDraw)->Unit(benchmark::kMicrosecond);

// FreeType: every character's advance summed, then every character rendered and its bitmap copied.
void BM_TextParagraphFreeType(benchmark::State& state) {
    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_UInt version = TT_INTERPRETER_VERSION_35;
    // Set before the face is opened, so its glyphs are hinted with this interpreter version from
    // the start.
    FT_Property_Set(lib, "truetype", "interpreter-version", &version);
    FT_Face face;
    FT_New_Face(lib, kFont, 0, &face);
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(kSize));
    const std::u16string text = paragraph();
    // A fixed width of 12000 allows an average of 12 pixels per character.
    std::vector<u8> canvas(size_t(12000) * kHeight);
    for (auto _ : state) {
        long width = 0;
        for (char16_t c : text) {
            if (FT_Load_Char(face, c, FT_LOAD_DEFAULT | FT_LOAD_NO_AUTOHINT)) std::abort();
            width += face->glyph->advance.x;
        }
        benchmark::DoNotOptimize(width);
        long pen = 0;
        for (char16_t c : text) {
            if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT)) std::abort();
            const FT_Bitmap& b = face->glyph->bitmap;
            // Advances are in 1/64 pixel: a pen of 650 gives 10, and a bitmap_left of 1 puts the
            // glyph at column 11.
            const long x0 = (pen >> 6) + face->glyph->bitmap_left;
            for (unsigned r = 0; r < b.rows && r < unsigned(kHeight); r++)
                for (unsigned col = 0; col < b.width; col++) {
                    const long x = x0 + long(col);
                    // bitmap_left can be negative, so the left edge needs checking as well as the
                    // right.
                    if (x >= 0 && x < 12000)
                        canvas[size_t(r) * 12000 + size_t(x)] = b.buffer[r * unsigned(b.pitch) + col];
                }
            // Each FT_Load_Char overwrites the face's single glyph slot, so the advance is taken
            // before the next load.
            pen += face->glyph->advance.x;
        }
        benchmark::DoNotOptimize(canvas.data());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}
BENCHMARK(BM_TextParagraphFreeType)->Unit(benchmark::kMicrosecond);

}  // namespace
