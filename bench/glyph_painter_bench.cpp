// Painted glyphs (glow and drop shadow composed by the glyph painter in the shared work canvases)
// against the same face's plain glyphs, handed out through lock-and-render and released, for the
// printable ASCII glyphs of DejaVu Sans at 16 and 48 pixels. The plain glyph is the reference: the
// ratio of glyphs per second says what an effect costs on top of rendering.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "game/fonts/scaler_types.h"
#include "game/text/types.h"
#include "host.h"
#include "protos.h"

using namespace textengine;

namespace {

const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

u64 raw_alloc(u32 size, u32, u32, u32, u32) { return gaddr(std::malloc(size ? size : 1)); }
u64 raw_free(u32 p, u32, u32, u32, u32) {
    std::free(ptr<void>(p));
    return 0;
}
u64 raw_realloc(u32 p, u32 size, u32, u32, u32) { return gaddr(std::realloc(ptr<void>(p), size ? size : 1)); }

// An Allocator over the host heap.
u64 alloc_nothing(u32 self, u32, u32, u32, u32) { return self; }
u64 alloc_allocate(u32, u32 size, u32, u32, u32) { return gaddr(std::calloc(1, size ? size : 1)); }
u64 alloc_free(u32, u32 block, u32, u32, u32) {
    std::free(ptr<void>(block));
    return 0;
}
struct HostAllocator {
    u32 vtable;
    u32 table[5];
    HostAllocator() {
        table[0] = table[1] = table[3] = make_stub("bench_painter_nothing", &alloc_nothing);
        table[2] = make_stub("bench_painter_allocate", &alloc_allocate);
        table[4] = make_stub("bench_painter_free", &alloc_free);
        vtable = gaddr(table);
    }
};

// The registry's font keeps the scaler memory it took through the host-heap hooks: it is only
// used with those hooks in place, and whatever hooks another benchmark of the run set are put
// back after each use (a font of another benchmark took its memory through those).
struct Fonts {
    std::vector<u8> bytes;
    HostAllocator allocator;
    ScalerRawHooks host_hooks{};
    alignas(8) u8 registry[sizeof(FontRegistry)];
    u32 face(float size, u32 kind) {
        TextStyle s;
        f_00398a34(gaddr(&s), 0, 0, 0, g_sp0);
        const char16_t family[] = u"DejaVu Sans";
        for (u32 i = 0; family[i]; i++) s.names[0][i] = u16(family[i]);
        s.size = size;
        s.rendering = 1;
        const u32 f =
            lo32(f_00399c40(gaddr(registry), gaddr(&s), 0, 0, StackArgs(g_sp0, {0xFFFF, u32(-1), 0}).sp));
        if (!f) std::abort();
        if (kind)
            vcall(f, 28, kind, fbits(2.0f), fbits(2.0f), StackArgs(g_sp0, {0xFFFFFFFF, 0xFF000000, 0}).sp);
        return f;
    }
    Fonts() {
        std::ifstream in(kFont, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        const u32 sp = g_sp0;
        const ScalerRawHooks before = g_scaler_raw_hooks;
        f_003f2134(make_stub("bench_painter_raw_alloc", &raw_alloc),
                   make_stub("bench_painter_raw_free", &raw_free),
                   make_stub("bench_painter_raw_realloc", &raw_realloc), 0, sp);
        host_hooks = g_scaler_raw_hooks;
        f_00398b78(gaddr(registry), gaddr(&allocator), 0, 0, sp);
        const u32 stream = lo32(f_0027e8e8(52, 0, 0, 0, sp));
        f_00279bd0(stream, gaddr(bytes.data()), u32(bytes.size()), 1, StackArgs(sp, {0, 0, 0}).sp);
        vcall(stream, 2, 0, 0, 0, sp);
        if (lo32(f_003a6714(gaddr(registry), stream, KIND_SCALER, 0, sp)) == 0) std::abort();
        vcall(stream, 3, 0, 0, 0, sp);
        g_scaler_raw_hooks = before;
    }
};
Fonts& fonts() {
    static Fonts* f = new Fonts;
    return *f;
}

std::vector<u16> glyphs_of(u32 face) {
    std::vector<u16> units, glyphs(95 + 4);
    for (u16 c = 0x21; c < 0x7F; c++) units.push_back(c);
    vcall(face, 15, gaddr(units.data()), u32(units.size()), gaddr(glyphs.data()),
          StackArgs(g_sp0, {1, 2, 0}).sp);
    glyphs.resize(units.size());
    return glyphs;
}

void paint(benchmark::State& state, u32 kind) {
    Fonts& f = fonts();
    const ScalerRawHooks before = g_scaler_raw_hooks;
    g_scaler_raw_hooks = f.host_hooks;
    const u32 face = f.face(float(state.range(0)), kind);
    const std::vector<u16> glyphs = glyphs_of(face);
    for (auto _ : state)
        for (u16 g : glyphs) {
            u32 bitmap = 0;
            if (!lo32(vcall(face, 22, gaddr(&bitmap), g, 0, StackArgs(g_sp0, {0, 0}).sp))) std::abort();
            benchmark::DoNotOptimize(ref<GlyphBitmap>(bitmap).pixels);
            vcall(face, 23, 0, 0, 0, g_sp0);
        }
    state.SetItemsProcessed(state.iterations() * s64(glyphs.size()));
    vcall(face, 4, 0, 0, 0, g_sp0);
    g_scaler_raw_hooks = before;
}

void BM_GlyphPlain(benchmark::State& state) { paint(state, 0); }
void BM_GlyphGlow(benchmark::State& state) { paint(state, 1); }
void BM_GlyphDropShadow(benchmark::State& state) { paint(state, 2); }
BENCHMARK(BM_GlyphPlain)->Arg(16)->Arg(48);
BENCHMARK(BM_GlyphGlow)->Arg(16)->Arg(48);
BENCHMARK(BM_GlyphDropShadow)->Arg(16)->Arg(48);

}  // namespace
